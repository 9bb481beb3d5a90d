#pragma once
// The room settings dialog "部屋の設定": room name (with the history of recent
// names kept in RoomNames.ini), explanation, greeting message, maximum members
// and an optional password. One instance lives from program start to end and
// is shown modally by the lobby (opening a room) and by the room window (the
// leader changing the settings). It sends nothing; its callers read the values.
#include "RoomNames.h"

#include <QComboBox>
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The name box: remembers whether the last activation came from its drop-down list.
class TRoomNameBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
    bool choosingFromList() const { return m_choosing; }

private:
    bool m_popupShown = false;
    bool m_choosing = false;
};

class TConfigRoomForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxMembersLimit = 16;
    static constexpr int DefaultMaxMembers = 8;
    static constexpr int ExplanationLength = 50;
    static constexpr int MessageLength = 255;
    static constexpr int PasswordLength = 10;

    // historyPath: the name history file, read here (when it exists) and
    // written when the dialog is destroyed. Empty: no file.
    explicit TConfigRoomForm(const QString &historyPath = QString(), QWidget *parent = nullptr);
    ~TConfigRoomForm() override;

    TRoomNameBox *cmbRoomName;
    QLineEdit *edExplanation;
    QLineEdit *edMessage;
    QSpinBox *edMaxEnter;
    QGroupBox *GBoxPass;
    QLineEdit *edPassword;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The values, as the callers read them after the dialog has closed.
    QString RoomName() const;
    QString Explanation() const;
    QString Message() const;
    int MaxMembers() const;
    QString Password() const;
    bool PasswordOn() const;

    // Fills the fields (change mode of the room window): the password box is
    // ticked exactly when the password is not empty.
    void SetValues(const QString &name, const QString &explanation, const QString &message, int maxMembers,
                   const QString &password);

    // Name history: after a result of OK, before the values are read.
    void UpdateHistory();
    QStringList HistoryNames() const { return m_history.names(); }
    // Replaces the history (and the list of the name box).
    void SetHistoryNames(const QStringList &names);
    // Writes the history to its file now (also done at destruction).
    bool SaveHistory() const;

    // OK: refused with a warning while the name is empty.
    void accept() override;
    // Cancel, Escape, the close box: the fields go back to what they showed
    // when the dialog was opened.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Snapshot {
        QString name, explanation, message, password;
        int maxMembers = DefaultMaxMembers;
        bool passwordOn = false;
    };
    void TakeSnapshot();
    void RestoreSnapshot();
    void FillNameList(const QString &text);
    void NameChosen(int index);

    QString m_historyPath;
    TRoomNameHistory m_history;
    Snapshot m_snapshot;
};
