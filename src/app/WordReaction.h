#pragma once
// Word reaction: watches chat texts for chosen words and, on the first match,
// plays a sound, brings the application's window forward (optionally with the
// matching text in a message box) or flashes it. Its outputs go through the
// Platform and Dialogs seams.
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

enum TWordReactionWay {
    wrPlaySound = 0,        // "音を鳴らす"
    wrBringToFront = 1,     // "ロビーを前面に出す"
    wrFrontAndDialog = 2,   // "ロビー前面＋ダイアログ表示"
    wrFlash = 3,            // "タイトルバー点滅"
};

class TWordReaction {
public:
    // window: the application's window the reaction acts on.
    explicit TWordReaction(QWidget *window);

    // Keeps the words text and rebuilds the word list from it.
    void configure(bool on, const QString &words, bool reactOnActive, int way);
    void setSoundPath(const QString &path) { m_soundPath = path; }

    // Checks one chat message (the text only, not the sender). True when it
    // reacted.
    bool check(const QString &text);

    bool isOn() const { return m_on; }
    bool reactOnActive() const { return m_reactOnActive; }
    QString wordsText() const { return m_wordsText; }
    int way() const { return m_way; }
    QString soundPath() const { return m_soundPath; }
    QStringList words() const { return m_words; }

    // The words of a words text: split at half-width spaces, each piece
    // trimmed, empty pieces dropped.
    static QStringList splitWords(const QString &text);

private:
    bool m_on = false;
    bool m_reactOnActive = false;
    QString m_wordsText;
    int m_way = wrPlaySound;
    QPointer<QWidget> m_window;
    QString m_soundPath;
    QStringList m_words;
};
