#pragma once
// The window of one private conversation: the history (read-only, links
// clickable) above, the input box below, "送信(&S)", "送信後、この画面を閉じる"
// and "閉じる(&C)". Closing only hides it; an orphaned window (its
// conversation ended while it was showing) is freed when it closes.
#include "PrvMsg.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TOption;
class TRKRichEdit;
class TZWClient;

class TPrvMsgForm : public QDialog, public TPrvMsgView {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 411;
    static constexpr int DesignedHeight = 374;
    static constexpr int MaxWidth = 600;
    static constexpr int MaxHeight = 450;
    static constexpr int MaxMessageBytes = 2000;

    // option: read for EnterSend each time the window is shown (may be null).
    TPrvMsgForm(TZWClient *client, const QByteArray &peerID, const TOption *option, QWidget *parent = nullptr);

    TZWClient *Client;
    QByteArray PeerID;
    bool Orphaned = false;

    TRKRichEdit *View;
    QLabel *lbMsg;
    QPlainTextEdit *edMsg;
    QPushButton *btnSend;
    QCheckBox *chkCloseDialog;
    QPushButton *btnClose;
    QMenu *PopupMenu;
    QAction *actCopy;

    // Whether Enter in the input box sends (EnterSend on) or breaks the line.
    bool EnterSends() const { return m_enterSends; }

    void btnSendClick();
    void btnCloseClick();

    // TPrvMsgView
    void AppendLines(const QStringList &lines) override;
    void ShowConversation() override;
    bool IsShowing() const override;
    void Orphan() override;
    void Release() override;

    // The history as plain lines.
    QStringList HistoryLines() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void FormShow();
    void PopupMenuPopup();

    const TOption *m_option;
    bool m_enterSends = false;
};
