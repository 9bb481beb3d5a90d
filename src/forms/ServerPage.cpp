/*
 * Builds the server page: a top bar with the status label and start/stop button above a splitter
 * that holds the time-stamped log and the user list. The button handler reads the main window's
 * server object and options, copies the settings into a stopped server and then starts it, or
 * stops it if it is running. AddLog and the user functions are called from outside to fill the two
 * lists. The user functions find rows by comparing the ID column's text.
 */
#include "ServerPage.h"

#include "LogTime.h"

#include "Dialogs.h"
#include "MainForm.h"
#include "Sjis.h"
#include "ZWServer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shows the same hint as a tooltip and in the status bar.
void setHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}
}  // namespace

TServerPage::TServerPage(TMainForm *mainForm, QWidget *parent)
    : QWidget(parent)
    , MainForm(mainForm)
{
    setObjectName(QStringLiteral("TabServer"));
    PageLayout = new QVBoxLayout(this);
    PageLayout->setContentsMargins(2, 2, 2, 2);
    PageLayout->setSpacing(2);

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("PnlServerTop"));
    auto *top = new QHBoxLayout(TopBar);
    top->setContentsMargins(4, 2, 2, 2);
    lbServerStatus = new QLabel(TopBar);
    lbServerStatus->setObjectName(QStringLiteral("lbServerStatus"));
    top->addWidget(lbServerStatus, 1);
    btnStartServer = new QPushButton(QStringLiteral("サーバ起動"), TopBar);
    btnStartServer->setObjectName(QStringLiteral("btnStartServer"));
    setHint(btnStartServer, QStringLiteral("サーバ稼働を開始します"));
    // The minimum width is the caption's text width plus 32 pixels, so the caption always fits.
    btnStartServer->setMinimumWidth(btnStartServer->fontMetrics().horizontalAdvance(btnStartServer->text()) + 32);
    top->addWidget(btnStartServer);
    PageLayout->addWidget(TopBar);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("SplitterServer"));
    Splitter->setChildrenCollapsible(false);

    lbServerLog = new QListWidget(Splitter);
    lbServerLog->setObjectName(QStringLiteral("lbServerLog"));
    lbServerLog->setUniformItemSizes(true);
    lbServerLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The item height in the sheet comes from LogItemHeight (14 pixels) and matches the size hint
    // AddLog sets on each line.
    lbServerLog->setStyleSheet(QStringLiteral(
        "QListWidget { background: black; color: #A6CAF0; }"
        "QListWidget::item { height: %1px; padding: 0px; }").arg(LogItemHeight));
    setHint(lbServerLog, QStringLiteral("サーバのログです"));

    LvServerUser = new QTreeWidget(Splitter);
    LvServerUser->setObjectName(QStringLiteral("LvServerUser"));
    LvServerUser->setColumnCount(2);
    LvServerUser->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("ハンドル")});
    LvServerUser->setRootIsDecorated(false);
    LvServerUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvServerUser->setSelectionMode(QAbstractItemView::SingleSelection);
    LvServerUser->setUniformRowHeights(true);
    LvServerUser->setStyleSheet(QStringLiteral("QTreeWidget { background: #000080; color: #C0C0C0; }"));
    LvServerUser->header()->resizeSection(0, 90);
    LvServerUser->header()->setStretchLastSection(true);

    Splitter->addWidget(lbServerLog);
    Splitter->addWidget(LvServerUser);
    // When the page is resized the log takes the extra width and the user list keeps its own; they
    // start at 380 and 200 pixels.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({380, 200});
    PageLayout->addWidget(Splitter, 1);

    connect(btnStartServer, &QPushButton::clicked, this, [this] { btnStartServerClick(); });
}

void TServerPage::btnStartServerClick()
{
    TZWServer *server = MainForm->ZWServer;
    const TOption *option = MainForm->Option.get();
    // Settings are copied only while the server is stopped. Without an options object, the server
    // starts with whatever settings it already has.
    if (!server->Active() && option) {
        server->SetListenPort(option->ListenPort);
        server->SetMaxClients(option->MaxClients);
        server->SetLoginMsg(Sjis::encode(option->LoginMessage));
    }
    // The button toggles: a running server is stopped, and the handler returns without starting it
    // again.
    if (server->Active()) {
        server->Stop();
        return;
    }
    try {
        server->Start();
    } catch (const EZWServerException &) {
        Dialogs::instance().messageBox(MainForm, StartErrorText(server->ListenPort()), Dialogs::defaultTitle(),
                                       Dialogs::Critical, Dialogs::Ok);
    }
}

QString TServerPage::StartErrorText(int port)
{
    return QStringLiteral("サーバが起動できませんでした\r\n既にポート ") + QString::number(port)
        + QStringLiteral(" が使われてる可能性があります");
}

QString TServerPage::TimeStamp(const QDateTime &when, const QLocale &locale)
{
    return LogTimeStamp(when, locale);
}

void TServerPage::AddLog(const QString &text)
{
    // Uses the Now and StampLocale members rather than the system clock, so both can be replaced.
    // For the header's example the line reads "03/05 6:01:02: text".
    auto *item = new QListWidgetItem(TimeStamp(Now(), StampLocale) + QStringLiteral(": ") + text);
    item->setSizeHint(QSize(0, LogItemHeight));
    lbServerLog->addItem(item);
    // Scrolls the newest line to the top of the visible area, not the bottom.
    lbServerLog->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

QStringList TServerPage::LogLines() const
{
    QStringList out;
    for (int i = 0; i < lbServerLog->count(); ++i)
        out << lbServerLog->item(i)->text();
    return out;
}

void TServerPage::AddUser(const QString &id, const QString &nick)
{
    LvServerUser->addTopLevelItem(new QTreeWidgetItem(QStringList{id, nick}));
}

QTreeWidgetItem *TServerPage::FindUser(const QString &id) const
{
    for (int i = 0; i < LvServerUser->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = LvServerUser->topLevelItem(i);
        // Exact text match on the ID column; with duplicate IDs, the first row found is used.
        if (item->text(0) == id)
            return item;
    }
    return nullptr;
}

void TServerPage::RemoveUser(const QString &id)
{
    // Deleting an item removes it from the tree. With no match this deletes nullptr, which does
    // nothing, and with duplicates only the first row goes.
    delete FindUser(id);
}

void TServerPage::SetUserNick(const QString &id, const QString &nick)
{
    // An unknown ID is ignored.
    if (QTreeWidgetItem *item = FindUser(id))
        item->setText(1, nick);
}

void TServerPage::ClearUsers()
{
    LvServerUser->clear();
}

int TServerPage::UserCount() const
{
    return LvServerUser->topLevelItemCount();
}
