#pragma once
// The profile window in its two uses: the view window (one instance, shown
// again and again with the answer to the last request) and the editor of the
// own profile (a new instance each time, shown modally).
//
// Profiles travel as one line with every line break written as "<br>"; the
// answer carries the requester's ID and "<>" too and must fit one message
// payload, so the editor refuses input beyond that and says so.
#include <QByteArray>
#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TRKRichEdit;

class TProfileForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 425;
    static constexpr int ClientHeight = 342;
    static constexpr int TopPanelHeight = 81;
    static constexpr int MaxChars = 2048;
    // A profile answer is: requester ID (at most 22 bytes), "<>", the profile
    // in wire form; the whole must fit one 2048-byte payload.
    static constexpr int MaxWireBytes = 2048 - 22 - 2;

    explicit TProfileForm(QWidget *parent = nullptr);

    QFrame *TopPanel;
    QLabel *lbID;
    QLineEdit *edID;
    QLabel *lbNickname;
    QLineEdit *edNickname;
    QLabel *lbTime;
    QLineEdit *edTime;
    QLabel *txEditing;
    TRKRichEdit *edProfile;
    QLabel *lbLimit;        // shown when an edit was refused for length
    QPushButton *btnOK;
    QMenu *PopupMenu;

    bool EditMode() const { return m_editMode; }

    // Editor: hides the three fields, shows the instruction, makes the text
    // editable and fills it with the profile (line breaks as "<br>" or CR LF).
    void SetEditMode(const QString &profile);
    // The edited text with CR LF line breaks.
    QString ProfileText() const;

    // View window: the fields of a request, the profile text emptied.
    void SetRequest(const QString &id, const QString &nick, const QString &loginTime);
    // View window: the answer (wire form) as the profile text.
    void SetAnswer(const QString &wireProfile);

    // Wire form and back: CR LF (or a lone line break) <-> "<br>".
    static QString ToWire(const QString &text);
    static QString FromWire(const QString &wire);
    // Whether a profile text fits one answer.
    static bool Fits(const QString &text);

    void btnOKClick();

private:
    bool m_editMode = false;
};
