/*
 * Builds the lobby tab as a QMainWindow embedded in the tab widget. The centre holds a one-line
 * greeting view and a vertical splitter, with the room-list host above the chat area. Three docks
 * sit on the right. User data lives in m_rows, and each lvUser item carries its user's raw ID
 * under kIdRole. Every tooltip, repaint, lookup and sort goes from an item to its row through that
 * ID. Sorting is done here by hand on header clicks, so later additions and repaints are re-sorted
 * only once a column has been chosen.
 */
#include "LobbyPage.h"

#include "ByteLimitValidator.h"
#include "RKRichEdit.h"
#include "Sjis.h"
#include "UserStatIcons.h"

#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Gives a widget the same text as tooltip and status-bar tip, and keeps the tooltip up for 7000
// ms.
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
    w->setToolTipDuration(7000);
}

// Role under which column 0 of each lvUser item stores the user's ID bytes; it is the only link
// between a tree item and its TUserRow.
constexpr int kIdRole = Qt::UserRole;
}  // namespace

// ---------------------------------------------------------------------------
// User rows

QString TUserRow::IDText() const
{
    // The raw ID bytes become display text through Sjis::decode; the stored QByteArray stays the
    // key for all comparisons.
    return Sjis::decode(ID);
}

QString TUserRow::NickText() const
{
    return Sjis::decode(Nick);
}

QString TUserRow::RoomText() const
{
    // For example, Room 0 gives "ロビー" and Room 12 gives "12".
    return Room == 0 ? QStringLiteral("ロビー") : QString::number(Room);
}

QString TUserRow::Hint() const
{
    // Lines are joined with CR LF and a blank line comes before the login text; eventFilter turns
    // CR LF into LF before showing it.
    return QStringLiteral("[ＩＤ] ") + IDText() + QStringLiteral("\r\n") + QStringLiteral("[所在] ") + RoomText()
        + QStringLiteral("\r\n") + QStringLiteral("[状態] ") + UserStatText(Stat) + QStringLiteral("\r\n\r\n")
        + Sjis::decode(LoginTime) + QStringLiteral("ログイン");
}

TLobbyPage::TLobbyPage(TMainForm *mainForm, QWidget *parent)
    : QMainWindow(parent)
    , MainForm(mainForm)
{
    setObjectName(QStringLiteral("LobbyPage"));
    // Qt::Widget lets this QMainWindow sit inside a tab as an ordinary child while still hosting
    // its own docks.
    setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    // ---- centre: greeting line, room list, chat
    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(2, 2, 2, 2);
    centreLayout->setSpacing(2);

    REditSvrMsg = new TRKRichEdit(centre);
    REditSvrMsg->setObjectName(QStringLiteral("REditSvrMsg"));
    // Exactly one 20-pixel text line plus the frame on both sides; with scroll bars off and no
    // wrapping, the greeting never grows past one line.
    REditSvrMsg->setFixedHeight(20 + 2 * REditSvrMsg->frameWidth());
    REditSvrMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    REditSvrMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    REditSvrMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    REditSvrMsg->setLineWrapMode(QTextEdit::NoWrap);
    REditSvrMsg->document()->setDocumentMargin(1);
    REditSvrMsg->viewport()->setCursor(Qt::PointingHandCursor);
    REditSvrMsg->setURLLink(true);
    REditSvrMsg->setReadOnly(true);
    // The viewport, not the edit, receives the mouse presses, so the filter goes there;
    // eventFilter turns a left press into svrMsgPressed.
    REditSvrMsg->viewport()->installEventFilter(this);
    centreLayout->addWidget(REditSvrMsg);

    Splitter = new QSplitter(Qt::Vertical, centre);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // With collapsing off and the 80-pixel minimum heights below, the splitter handle can never
    // hide either the room list or the chat.
    Splitter->setChildrenCollapsible(false);
    centreLayout->addWidget(Splitter, 1);

    // ---- rooms: the room list (lvRooms) is put into RoomListHost by the rooms area.
    RoomListHost = new QWidget(Splitter);
    RoomListHost->setObjectName(QStringLiteral("RoomListHost"));
    RoomListHost->setMinimumHeight(80);
    auto *roomLayout = new QVBoxLayout(RoomListHost);
    roomLayout->setContentsMargins(0, 0, 0, 0);

    ChatArea = new QWidget(Splitter);
    ChatArea->setObjectName(QStringLiteral("ChatArea"));
    ChatArea->setMinimumHeight(80);
    auto *chatLayout = new QVBoxLayout(ChatArea);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(2);

    REditChat = new TRKRichEdit(ChatArea);
    REditChat->setObjectName(QStringLiteral("REditChat"));
    REditChat->setReadOnly(true);
    REditChat->setURLLink(true);
    REditChat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chatLayout->addWidget(REditChat, 1);

    auto *inputLine = new QHBoxLayout;
    inputLine->setSpacing(2);
    lbChat = new QLabel(QStringLiteral("ﾁｬｯﾄ"), ChatArea);
    lbChat->setObjectName(QStringLiteral("lbChat"));
    lbChat->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lbChat->setAlignment(Qt::AlignCenter);
    lbChat->setFixedHeight(22);
    lbChat->setContentsMargins(3, 0, 3, 0);
    edComment = new QLineEdit(ChatArea);
    edComment->setObjectName(QStringLiteral("edComment"));
    edComment->setFixedHeight(22);
    // Input is limited by byte count (ChatMaxBytes, 255) rather than by character count.
    edComment->setValidator(new TByteLimitValidator(ChatMaxBytes, edComment));
    edComment->setText(QStringLiteral("ここに発言を入れてください"));
    // The edit starts disabled, holding the prompt as real text rather than as placeholder text.
    edComment->setEnabled(false);
    setHint(edComment, QStringLiteral("ココに発言したい内容を入力します"));
    btnCommentCheck = new QToolButton(ChatArea);
    btnCommentCheck->setObjectName(QStringLiteral("btnCommentCheck"));
    btnCommentCheck->setCheckable(true);
    btnCommentCheck->setFixedSize(23, 24);
    btnCommentCheck->setText(QStringLiteral("!"));
    setHint(btnCommentCheck, QStringLiteral("発言お知らせをします。発言があるとバーが点滅します"));
    inputLine->addWidget(lbChat);
    inputLine->addWidget(edComment, 1);
    inputLine->addWidget(btnCommentCheck);
    chatLayout->addLayout(inputLine);

    Splitter->addWidget(RoomListHost);
    Splitter->addWidget(ChatArea);
    // On resize the room list takes all extra height and the chat area keeps its size; setSizes
    // only gives the starting split.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({240, ChatAreaHeight});
    setCentralWidget(centre);

    // ---- right dock
    auto makeDock = [this](const QString &name, const QString &title) {
        // Every dock made here can be closed, moved or floated, but docks only on the left or
        // right side.
        auto *dock = new QDockWidget(title, this);
        dock->setObjectName(name);
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                          | QDockWidget::DockWidgetFloatable);
        return dock;
    };

    TBXDockablePanel1 = makeDock(QStringLiteral("TBXDockablePanel1"), QStringLiteral("ユーザー一覧"));
    lvUser = new QTreeWidget(TBXDockablePanel1);
    lvUser->setObjectName(QStringLiteral("lvUser"));
    lvUser->setHeaderLabels({QStringLiteral("ユーザー"), QStringLiteral("所在")});
    lvUser->setRootIsDecorated(false);
    lvUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvUser->header()->setStretchLastSection(false);
    // The nickname column takes the spare width, and the "所在" column keeps its 55 pixels.
    lvUser->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvUser->header()->resizeSection(0, 100);
    lvUser->header()->resizeSection(1, 55);
    lvUser->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(21,21,21); color: aqua; }"));
    lvUser->setMinimumWidth(120);
    lvUser->setIconSize(QSize(kUserStatIconSize, kUserStatIconSize));
    lvUser->setAllColumnsShowFocus(true);
    // Built-in sorting stays off because the rows are ordered by sortUsers on header clicks,
    // through the sectionClicked connection below.
    lvUser->setSortingEnabled(false);
    lvUser->header()->setSectionsClickable(true);
    // The arrow stays hidden until the first header click; lvUserHeaderClick turns it on.
    lvUser->header()->setSortIndicatorShown(false);
    lvUser->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tooltip events on the viewport are taken over by eventFilter to show the per-row hint.
    lvUser->viewport()->installEventFilter(this);
    connect(lvUser->header(), &QHeaderView::sectionClicked, this, &TLobbyPage::lvUserHeaderClick);
    TBXDockablePanel1->setWidget(lvUser);
    addDockWidget(Qt::RightDockWidgetArea, TBXDockablePanel1, Qt::Vertical);

    // The caption is the user count text while logged in, empty otherwise.
    DPnlLoginInfo = makeDock(QStringLiteral("DPnlLoginInfo"), QString());
    auto *info = new QWidget(DPnlLoginInfo);
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(4, 4, 4, 4);
    lbStat = new QLabel(QStringLiteral("状態"), info);
    lbStat->setObjectName(QStringLiteral("lbStat"));
    cmbStat = new QComboBox(info);
    cmbStat->setObjectName(QStringLiteral("cmbStat"));
    cmbStat->addItems({QStringLiteral("使用中"), QStringLiteral("ゲーム中"), QStringLiteral("休憩中"),
                       QStringLiteral("また～り中"), QStringLiteral("退席中")});
    // The icon index matches the item index, so the combo box order must stay in step with
    // UserStatIcon.
    for (int i = 0; i < kUserStatCount; ++i)
        cmbStat->setItemIcon(i, UserStatIcon(i));
    cmbStat->setIconSize(QSize(kUserStatIconSize, kUserStatIconSize));
    // Index -1 shows no status until one is set.
    cmbStat->setCurrentIndex(-1);
    cmbStat->setStyleSheet(QStringLiteral("QComboBox { background: rgb(43,43,43); color: yellow; }"));
    cmbStat->setEnabled(false);
    setHint(cmbStat, QStringLiteral("自分の状態を設定します"));
    infoLayout->addWidget(lbStat);
    infoLayout->addWidget(cmbStat, 1);
    info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DPnlLoginInfo->setWidget(info);
    addDockWidget(Qt::RightDockWidgetArea, DPnlLoginInfo, Qt::Vertical);

    DPnlBlackList = makeDock(QStringLiteral("DPnlBlackList"), QStringLiteral("ブラックリスト"));
    lvBlackList = new QTreeWidget(DPnlBlackList);
    lvBlackList->setObjectName(QStringLiteral("lvBlackList"));
    lvBlackList->setHeaderLabels({QStringLiteral("ID")});
    lvBlackList->setRootIsDecorated(false);
    lvBlackList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvBlackList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvBlackList->header()->setStretchLastSection(true);
    lvBlackList->setFocusPolicy(Qt::ClickFocus);
    lvBlackList->setStyleSheet(QStringLiteral("QTreeWidget { background: black; color: aqua; }"));
    lvBlackList->setContextMenuPolicy(Qt::CustomContextMenu);
    DPnlBlackList->setWidget(lvBlackList);
    addDockWidget(Qt::RightDockWidgetArea, DPnlBlackList, Qt::Vertical);
    // The black-list dock starts hidden; its toggle action in the main window's view menu shows
    // it.
    DPnlBlackList->hide();
    DPnlBlackList->resize(128, 128);

    // Dock widths set before the window is shown may not take effect, so showEvent sets the same
    // width again on the first show.
    resizeDocks({TBXDockablePanel1}, {RightDockWidth}, Qt::Horizontal);
}

QList<QDockWidget *> TLobbyPage::dockPanels() const
{
    // The order here is the order the main window uses when it styles the docks and saves or loads
    // the layout.
    return {TBXDockablePanel1, DPnlLoginInfo, DPnlBlackList};
}

void TLobbyPage::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The base class runs first, so firstShown fires with the page already visible; it fires only
    // once per page.
    if (!m_shown) {
        m_shown = true;
        resizeDocks({TBXDockablePanel1}, {RightDockWidth}, Qt::Horizontal);
        Q_EMIT firstShown();
    }
}

bool TLobbyPage::eventFilter(QObject *watched, QEvent *event)
{
    // The hint is looked up through the hovered item's ID, and there is no tooltip when the item
    // has no matching row.
    if (watched == lvUser->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QTreeWidgetItem *item = lvUser->itemAt(help->pos());
        const TUserRow *row = item ? FindUserRow(item->data(0, kIdRole).toByteArray()) : nullptr;
        if (row) {
            QString hint = row->Hint();
            hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QRect rect = lvUser->visualItemRect(item);
            // The tooltip area spans the whole row width, so the tip closes once the mouse leaves
            // that row, and it stays for HintTime ms.
            rect.setLeft(0);
            rect.setRight(lvUser->viewport()->width());
            QToolTip::showText(help->globalPos(), hint, lvUser->viewport(), rect, HintTime);
        } else {
            QToolTip::hideText();
        }
        // Returning true consumes every viewport tooltip event, so the default item tooltip never
        // appears.
        return true;
    }
    // The press is only reported, not consumed: it still falls through to the base filter and on
    // to the viewport.
    if (watched == REditSvrMsg->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Q_EMIT svrMsgPressed();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// User rows and the user list

TUserRow *TLobbyPage::FindUserRow(const QByteArray &id)
{
    // A linear search that returns the first row with that ID. The pointer points into m_rows, so
    // adding or removing rows can move it; do not keep it across such calls.
    for (TUserRow &row : m_rows)
        if (row.ID == id)
            return &row;
    return nullptr;
}

const TUserRow *TLobbyPage::FindUserRow(const QByteArray &id) const
{
    for (const TUserRow &row : m_rows)
        if (row.ID == id)
            return &row;
    return nullptr;
}

QTreeWidgetItem *TLobbyPage::itemOf(const QByteArray &id) const
{
    // A linear scan of the top-level items by their stored ID, returning the first match.
    for (int i = 0; i < lvUser->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvUser->topLevelItem(i);
        if (item->data(0, kIdRole).toByteArray() == id)
            return item;
    }
    return nullptr;
}

// Column 0 shows the decoded nickname with the status icon, and column 1 shows RoomText.
void TLobbyPage::fillItem(QTreeWidgetItem *item, const TUserRow &row) const
{
    item->setText(0, row.NickText());
    item->setIcon(0, UserStatIcon(row.Stat));
    item->setText(1, row.RoomText());
}

void TLobbyPage::AddUserRow(const TUserRow &row)
{
    // Duplicate IDs are not checked, and lookups then find only the first row with that ID.
    m_rows.append(row);
    auto *item = new QTreeWidgetItem;
    item->setData(0, kIdRole, row.ID);
    fillItem(item, row);
    lvUser->addTopLevelItem(item);
    // Before any header click the new item goes last, in arrival order; after one it is moved into
    // its sorted place.
    if (m_sortColumn >= 0)
        sortUsers();
}

bool TLobbyPage::RemoveUserRow(const QByteArray &id)
{
    bool found = false;
    // Removes only the first matching row. The result reports the row alone, while a matching item
    // is deleted even when no row was found.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).ID == id) {
            m_rows.removeAt(i);
            found = true;
            break;
        }
    }
    if (QTreeWidgetItem *item = itemOf(id))
        delete item;
    return found;
}

void TLobbyPage::ClearUserRows()
{
    m_rows.clear();
    lvUser->clear();
}

void TLobbyPage::RepaintUsers()
{
    // Refreshes each item's text from its row, and leaves items without a row as they are.
    for (int i = 0; i < lvUser->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvUser->topLevelItem(i);
        if (const TUserRow *row = FindUserRow(item->data(0, kIdRole).toByteArray()))
            fillItem(item, *row);
    }
    // Changed nicknames or rooms can change the order, so the list is sorted again once a column
    // has been chosen.
    if (m_sortColumn >= 0)
        sortUsers();
    lvUser->viewport()->update();
}

QByteArray TLobbyPage::SelectedUserID() const
{
    const QList<QTreeWidgetItem *> selected = lvUser->selectedItems();
    if (selected.isEmpty())
        return {};
    // Only the first selected item counts, and the result is empty when nothing is selected.
    return selected.first()->data(0, kIdRole).toByteArray();
}

QList<QByteArray> TLobbyPage::ShownUserIDs() const
{
    QList<QByteArray> ids;
    for (int i = 0; i < lvUser->topLevelItemCount(); ++i)
        ids << lvUser->topLevelItem(i)->data(0, kIdRole).toByteArray();
    return ids;
}

int TLobbyPage::lvUserCompareNodes(const TUserRow &a, const TUserRow &b, int column)
{
    // Rooms compare as decimal text, not as numbers. For example, "10" can sort before "9", and
    // the lobby compares as "0", not as "ロビー". Any column other than 1 compares nicknames.
    if (column == 1)
        return QString::localeAwareCompare(QString::number(a.Room), QString::number(b.Room));
    return QString::localeAwareCompare(a.NickText(), b.NickText());
}

void TLobbyPage::sortUsers()
{
    // Take the items out, order them stably by their rows and put them back,
    // keeping the selection and the current item.
    const QByteArray current = lvUser->currentItem() ? lvUser->currentItem()->data(0, kIdRole).toByteArray()
                                                     : QByteArray();
    // The current item and the selection are saved by ID, because taking the items out of the tree
    // loses both.
    QList<QByteArray> selected;
    for (QTreeWidgetItem *item : lvUser->selectedItems())
        selected << item->data(0, kIdRole).toByteArray();

    QList<QTreeWidgetItem *> items;
    while (lvUser->topLevelItemCount() > 0)
        items << lvUser->takeTopLevelItem(0);
    // The column and direction come from m_sortColumn and m_sortedOrder, which lvUserHeaderClick
    // sets before calling here.
    const int column = m_sortColumn;
    const bool descending = m_sortedOrder == Qt::DescendingOrder;
    // A stable sort keeps rows that compare equal in their previous order, so equal nicknames keep
    // arrival order.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem *x, QTreeWidgetItem *y) {
        const TUserRow *a = FindUserRow(x->data(0, kIdRole).toByteArray());
        const TUserRow *b = FindUserRow(y->data(0, kIdRole).toByteArray());
        // An item without a row counts as equal to any other item.
        if (!a || !b)
            return false;
        const int c = lvUserCompareNodes(*a, *b, column);
        // For descending order the test is reversed, not the sequence, so ties still keep their
        // previous order.
        return descending ? c > 0 : c < 0;
    });
    // The same item objects go back into the tree, so their IDs and icons are kept; only their
    // positions change.
    lvUser->addTopLevelItems(items);
    for (QTreeWidgetItem *item : items) {
        const QByteArray id = item->data(0, kIdRole).toByteArray();
        // NoUpdate restores the current item without touching the selection, which is restored on
        // its own below.
        if (id == current)
            lvUser->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        if (selected.contains(id))
            item->setSelected(true);
    }
}

void TLobbyPage::lvUserHeaderClick(int column)
{
    // Only the two columns 0 and 1 exist, so any other index is ignored.
    if (column < 0 || column > 1)
        return;
    m_sortColumn = column;
    // The direction alternates across clicks whatever the column. For example, clicking "所在" sorts
    // ascending, and a next click on "ユーザー" sorts descending.
    m_sortedOrder = m_nextOrder;
    sortUsers();
    lvUser->header()->setSortIndicatorShown(true);
    lvUser->header()->setSortIndicator(column, m_sortedOrder);
    m_nextOrder = m_nextOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// ---------------------------------------------------------------------------
// Black list view

void TLobbyPage::SetBlackList(const QStringList &ids)
{
    // Replaces the whole view, one row per ID in the given order.
    lvBlackList->clear();
    for (const QString &id : ids)
        lvBlackList->addTopLevelItem(new QTreeWidgetItem(QStringList{id}));
}

int TLobbyPage::SelectedBlackListRow() const
{
    const QList<QTreeWidgetItem *> selected = lvBlackList->selectedItems();
    if (selected.isEmpty())
        return -1;
    // The index among the top-level rows, or -1 when nothing is selected.
    return lvBlackList->indexOfTopLevelItem(selected.first());
}
