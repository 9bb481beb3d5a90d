#pragma once
// The "ロビー" page: the server's greeting line, the room list, the lobby chat
// with its input line, and the right dock with the user list, the login
// information panel and the black-list panel.
//
// The frame builds the controls with their designed look; the lobby's
// behaviour (users, chat, status, black list, rooms) is filled in here and in
// the main window's client handlers.
#include <QMainWindow>

class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QToolButton;
class QTreeWidget;
class TMainForm;
class TRKRichEdit;

class TLobbyPage : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int RightDockWidth = 163;
    static constexpr int ChatAreaHeight = 158;

    TLobbyPage(TMainForm *mainForm, QWidget *parent = nullptr);

    TMainForm *MainForm;

    // Centre of the page.
    TRKRichEdit *REditSvrMsg;     // greeting line across the top
    QWidget *RoomListHost;        // the room list (lvRooms) goes in here
    QSplitter *Splitter;          // room list above, chat area below
    QWidget *ChatArea;
    TRKRichEdit *REditChat;       // lobby chat
    QLabel *lbChat;               // "ﾁｬｯﾄ"
    QLineEdit *edComment;
    QToolButton *btnCommentCheck;

    // Dock panels (right dock).
    QDockWidget *TBXDockablePanel1;   // "ユーザー一覧"
    QTreeWidget *lvUser;
    QDockWidget *DPnlLoginInfo;       // caption: the user count text
    QLabel *lbStat;                   // "状態"
    QComboBox *cmbStat;
    QDockWidget *DPnlBlackList;       // "ブラックリスト", hidden at first
    QListWidget *lbBlackList;

    QList<QDockWidget *> dockPanels() const;

Q_SIGNALS:
    // The page was shown for the first time (dock sizes can be applied).
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
