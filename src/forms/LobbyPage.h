#pragma once
// The "ロビー" page: the server's greeting line, the room list, the lobby chat
// with its input line, and the right dock with the user list, the login
// information panel (with the own status) and the black-list panel.
//
// The page keeps the user rows (one per logged-in user, in arrival order) and
// shows them in lvUser with the status icons, the "所在" column, hints and
// the sorting by a header click. The main window's lobby handlers
// (MainFormLobby.cpp) change the rows and ask for a repaint.
#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>

class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMainForm;
class TRKRichEdit;

// One logged-in user as the lobby shows it.
struct TUserRow {
    QByteArray ID;
    QByteArray Nick;
    qint32 Room = 0;        // 0: the lobby
    quint8 Stat = 0;        // the status byte (icon index)
    QByteArray LoginTime;   // the server's text

    QString IDText() const;
    QString NickText() const;
    // The room number in decimal, or "ロビー" for 0.
    QString RoomText() const;
    // "[ＩＤ] ..." hint of the row.
    QString Hint() const;
};

class TLobbyPage : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int RightDockWidth = 163;
    static constexpr int ChatAreaHeight = 158;
    static constexpr int ChatMaxBytes = 255;
    static constexpr int HintTime = 7000;

    TLobbyPage(TMainForm *mainForm, QWidget *parent = nullptr);

    TMainForm *MainForm;

    // Centre of the page.
    TRKRichEdit *REditSvrMsg;     // greeting line across the top
    QWidget *RoomListHost;        // ---- rooms: the room list (lvRooms) goes in here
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
    QTreeWidget *lvBlackList;         // one column "ID"

    QList<QDockWidget *> dockPanels() const;

    // ---- user rows
    const QList<TUserRow> &UserRows() const { return m_rows; }
    TUserRow *FindUserRow(const QByteArray &id);
    const TUserRow *FindUserRow(const QByteArray &id) const;
    void AddUserRow(const TUserRow &row);
    // Removes the row with that ID from the rows and the list; false when none.
    bool RemoveUserRow(const QByteArray &id);
    void ClearUserRows();
    // Shows the rows' current nicknames, rooms and statuses (kept in order
    // when the list is sorted).
    void RepaintUsers();
    // The ID of the user list's selected row; empty when none.
    QByteArray SelectedUserID() const;
    // The IDs in the order the list shows them.
    QList<QByteArray> ShownUserIDs() const;

    // ---- sorting ("ユーザー" by nickname, "所在" by the room number as text)
    // Sorts by the column in the current direction, marks it, and reverses
    // the direction for the next click.
    void lvUserHeaderClick(int column);
    int SortColumn() const { return m_sortColumn; }
    // < 0, 0, > 0 as row a sorts before, with or after row b in that column.
    static int lvUserCompareNodes(const TUserRow &a, const TUserRow &b, int column);

    // ---- black list view
    void SetBlackList(const QStringList &ids);
    int SelectedBlackListRow() const;

Q_SIGNALS:
    // The page was shown for the first time (dock sizes can be applied).
    void firstShown();
    // A left press on the greeting line.
    void svrMsgPressed();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *itemOf(const QByteArray &id) const;
    void fillItem(QTreeWidgetItem *item, const TUserRow &row) const;
    void sortUsers();

    bool m_shown = false;
    QList<TUserRow> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortedOrder = Qt::AscendingOrder;   // of the present sort
    Qt::SortOrder m_nextOrder = Qt::AscendingOrder;     // for the next click
};
