#include "LobbyPage.h"

#include "RKRichEdit.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
    w->setToolTipDuration(7000);
}
}  // namespace

TLobbyPage::TLobbyPage(TMainForm *mainForm, QWidget *parent)
    : QMainWindow(parent)
    , MainForm(mainForm)
{
    setObjectName(QStringLiteral("LobbyPage"));
    setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    // ---- centre: greeting line, room list, chat
    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(2, 2, 2, 2);
    centreLayout->setSpacing(2);

    REditSvrMsg = new TRKRichEdit(centre);
    REditSvrMsg->setObjectName(QStringLiteral("REditSvrMsg"));
    REditSvrMsg->setFixedHeight(20 + 2 * REditSvrMsg->frameWidth());
    REditSvrMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    REditSvrMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    REditSvrMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    REditSvrMsg->setLineWrapMode(QTextEdit::NoWrap);
    REditSvrMsg->document()->setDocumentMargin(1);
    REditSvrMsg->viewport()->setCursor(Qt::PointingHandCursor);
    REditSvrMsg->setURLLink(true);
    centreLayout->addWidget(REditSvrMsg);

    Splitter = new QSplitter(Qt::Vertical, centre);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    centreLayout->addWidget(Splitter, 1);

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
    edComment->setText(QStringLiteral("ここに発言を入れてください"));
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
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({240, ChatAreaHeight});
    setCentralWidget(centre);

    // ---- right dock
    auto makeDock = [this](const QString &name, const QString &title) {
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
    lvUser->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvUser->header()->resizeSection(0, 100);
    lvUser->header()->resizeSection(1, 55);
    lvUser->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(21,21,21); color: aqua; }"));
    lvUser->setMinimumWidth(120);
    TBXDockablePanel1->setWidget(lvUser);
    addDockWidget(Qt::RightDockWidgetArea, TBXDockablePanel1, Qt::Vertical);

    DPnlLoginInfo = makeDock(QStringLiteral("DPnlLoginInfo"), QStringLiteral("ログイン情報"));
    auto *info = new QWidget(DPnlLoginInfo);
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(4, 4, 4, 4);
    lbStat = new QLabel(QStringLiteral("状態"), info);
    lbStat->setObjectName(QStringLiteral("lbStat"));
    cmbStat = new QComboBox(info);
    cmbStat->setObjectName(QStringLiteral("cmbStat"));
    cmbStat->addItems({QStringLiteral("使用中"), QStringLiteral("ゲーム中"), QStringLiteral("休憩中"),
                       QStringLiteral("また～り中"), QStringLiteral("退席中")});
    cmbStat->setStyleSheet(QStringLiteral("QComboBox { background: rgb(43,43,43); color: yellow; }"));
    cmbStat->setEnabled(false);
    setHint(cmbStat, QStringLiteral("自分の状態を設定します"));
    infoLayout->addWidget(lbStat);
    infoLayout->addWidget(cmbStat, 1);
    info->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DPnlLoginInfo->setWidget(info);
    addDockWidget(Qt::RightDockWidgetArea, DPnlLoginInfo, Qt::Vertical);

    DPnlBlackList = makeDock(QStringLiteral("DPnlBlackList"), QStringLiteral("ブラックリスト"));
    lbBlackList = new QListWidget(DPnlBlackList);
    lbBlackList->setObjectName(QStringLiteral("lbBlackList"));
    DPnlBlackList->setWidget(lbBlackList);
    addDockWidget(Qt::RightDockWidgetArea, DPnlBlackList, Qt::Vertical);
    DPnlBlackList->hide();

    resizeDocks({TBXDockablePanel1}, {RightDockWidth}, Qt::Horizontal);
}

QList<QDockWidget *> TLobbyPage::dockPanels() const
{
    return {TBXDockablePanel1, DPnlLoginInfo, DPnlBlackList};
}

void TLobbyPage::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        resizeDocks({TBXDockablePanel1}, {RightDockWidth}, Qt::Horizontal);
        Q_EMIT firstShown();
    }
}
