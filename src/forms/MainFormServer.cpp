// The main window's server page handlers: the lobby server's five events
// written to the "サーバ" page, and the options dialog action.
#include "MainForm.h"

#include "ServerPage.h"
#include "Sjis.h"
#include "ZWServer.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

// Routes the server's five events to the handlers below and connects the options action to
// ActOptionExecute.
void TMainForm::wireServer()
{
    ZWServer->OnServerStart = [this](TZWServer *sender) { ZWServerServerStart(sender); };
    ZWServer->OnServerStop = [this](TZWServer *sender) { ZWServerServerStop(sender); };
    ZWServer->OnLogin = [this](TZWServer *sender, const QByteArray &id, const QByteArray &nick) {
        ZWServerLogin(sender, id, nick);
    };
    ZWServer->OnLogOut = [this](TZWServer *sender, const QByteArray &id) { ZWServerLogOut(sender, id); };
    ZWServer->OnNickChanged = [this](TZWServer *sender, const QByteArray &id, const QByteArray &nick) {
        ZWServerNickChanged(sender, id, nick);
    };
    connect(ActOption, &QAction::triggered, this, [this] { ActOptionExecute(); });
}

void TMainForm::ZWServerServerStart(TZWServer *)
{
    ServerPage->AddLog(QStringLiteral("サーバを起動しました"));
    // A fresh start always shows zero users logged in.
    ServerPage->lbServerStatus->setText(QStringLiteral("0人がログイン中"));
    ServerPage->btnStartServer->setText(QStringLiteral("サーバ停止"));
    UpdateStatusBar();
}

void TMainForm::ZWServerServerStop(TZWServer *)
{
    ServerPage->AddLog(QStringLiteral("サーバを停止しました"));
    ServerPage->lbServerStatus->clear();
    ServerPage->btnStartServer->setText(QStringLiteral("サーバ開始"));
    // Stopping clears both the status label and the user list, and flips the button back.
    ServerPage->ClearUsers();
    UpdateStatusBar();
}

void TMainForm::ZWServerLogin(TZWServer *sender, const QByteArray &ID, const QByteArray &Nick)
{
    const QString id = Sjis::decode(ID);
    const QString nick = Sjis::decode(Nick);
    ServerPage->AddLog(QStringLiteral("ID: %1(%2)さんがログインしました").arg(id, nick));
    ServerPage->AddUser(id, nick);
    // The count is read from the server after the login, so it already includes the new user.
    ServerPage->lbServerStatus->setText(QString::number(sender->LoggedInCount()) + QStringLiteral(" 人がログイン中"));
}

void TMainForm::ZWServerLogOut(TZWServer *sender, const QByteArray &ID)
{
    const QString id = Sjis::decode(ID);
    ServerPage->AddLog(QStringLiteral("ID: %1さんがログアウトしました").arg(id));
    // The row is removed by its decoded ID. If LoggedInCount() is 3 during this event, the label
    // then shows 2.
    ServerPage->RemoveUser(id);
    // The leaving user is still counted while the event runs.
    ServerPage->lbServerStatus->setText(QString::number(sender->LoggedInCount() - 1)
                                        + QStringLiteral(" 人がログイン中"));
}

void TMainForm::ZWServerNickChanged(TZWServer *, const QByteArray &ID, const QByteArray &NewNick)
{
    // Only the page's row is renamed; the log and the count stay as they are.
    ServerPage->SetUserNick(Sjis::decode(ID), Sjis::decode(NewNick));
}
