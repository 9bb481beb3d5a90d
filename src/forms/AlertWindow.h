#pragma once
// The pop-up alert window: a small window at the bottom right of the screen
// that shows one of its messages at a time, with buttons for the next and
// previous message, closing and deleting, and the position "%d of %d".
// It hides itself DisplayTime milliseconds after it was shown.
//
// Messages may use <b>...</b> and <br>; every other character is shown as
// typed, so text from other users cannot change the window.
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

class TAlertWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 300;
    static constexpr int DefaultHeight = 100;
    static constexpr int DefaultDisplayTime = 12000;

    explicit TAlertWindow(QWidget *parent = nullptr);

    void ClearMessages();
    void AddMessage(const QString &message);
    // Shows the window at the bottom right with the last added message and
    // starts the display time.
    void ShowAlert();

    void Next();
    void Previous();
    // Removes the message shown; the window hides when none is left.
    void DeleteCurrent();

    int MessageCount() const { return int(m_messages.size()); }
    int CurrentIndex() const { return m_current; }
    QString PositionText() const;
    const QStringList &Messages() const { return m_messages; }

    int DisplayTime() const { return m_displayTime; }
    void setDisplayTime(int ms);

    // The message as rich text: "<b>", "</b>" and "<br>" kept, CR LF as line
    // breaks, everything else escaped.
    static QString toRichText(const QString &message);

    QLabel *lbMessage;
    QLabel *lbPosition;
    QToolButton *btnPrevious;
    QToolButton *btnNext;
    QToolButton *btnDelete;
    QToolButton *btnClose;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showCurrent();
    void placeAtBottomRight();

    QStringList m_messages;
    int m_current = -1;
    int m_displayTime = DefaultDisplayTime;
    QTimer *m_hideTimer;
    QWidget *m_caption;
};
