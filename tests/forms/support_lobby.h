#pragma once
// Lobby window tests: a real lobby server on 127.0.0.1 (ephemeral port) and
// main windows in a temporary base folder, each logging in with its own
// values; dialogs and platform services are the fakes.
#include "LobbyPage.h"
#include "LoginForm.h"
#include "LoginMsgForm.h"
#include "ProfileForm.h"
#include "PrvMsgForm.h"
#include "LogPage.h"
#include "MainForm.h"
#include "RKRichEdit.h"
#include "Sjis.h"
#include "ZWClient.h"
#include "ZWServer.h"
#include "support_fakes.h"
#include "support_shell.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <vector>

struct LobbyEnv {
    ShellFolder folder;
    FakeDialogs dialogs;
    FakePlatform platform;
    std::unique_ptr<TZWServer> server;
    std::vector<std::unique_ptr<TMainForm>> forms;

    LobbyEnv()
    {
        server = std::make_unique<TZWServer>();
        server->SetListenAddress(QStringLiteral("127.0.0.1"));
        server->SetListenPort(0);
        server->Start();
    }
    ~LobbyEnv()
    {
        forms.clear();
        server.reset();
    }

    quint16 port() const { return server->ListeningPort(); }

    // A created main window (not shown) with the login values of one user.
    TMainForm &newForm(const QString &id, const QString &nick, const QString &password = QStringLiteral("pw"))
    {
        auto form = std::make_unique<TMainForm>();
        form->FormCreate();
        form->Option->ServerAddress = QStringLiteral("127.0.0.1");
        form->Option->ServerPort = port();
        form->Option->UserID = id;
        form->Option->Password = password;
        form->Option->Nickname = nick;
        form->Option->IdleCheck = false;
        form->LogLocale = QLocale(QLocale::Japanese, QLocale::Japan);
        forms.push_back(std::move(form));
        return *forms.back();
    }

    // Logs in through "ログイン" (which waits in the wait window) and waits
    // until the user list holds `users` rows.
    static bool login(TMainForm &form, int users)
    {
        form.ActLogin->trigger();
        return QTest::qWaitFor([&] { return form.ZWClient->LoggedIn() && rows(form) == users; }, 10000);
    }

    static int rows(const TMainForm &form) { return int(form.LobbyPage->UserRows().size()); }
    static QStringList chat(const TMainForm &form) { return form.LobbyPage->REditChat->lines(); }
    static QStringList log(const TMainForm &form) { return form.LogPage->Lines(); }
    // The log lines without their time stamps.
    static QStringList logTexts(const TMainForm &form)
    {
        QStringList out;
        for (const QString &line : form.LogPage->Lines()) {
            const qsizetype at = line.indexOf(QStringLiteral(": "));
            out << (at >= 0 ? line.mid(at + 2) : line);
        }
        return out;
    }
    // Selects the user's row in the form's user list.
    static bool selectUser(TMainForm &form, const QByteArray &id)
    {
        QTreeWidget *list = form.LobbyPage->lvUser;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toByteArray() == id) {
                list->clearSelection();
                list->setCurrentItem(item);
                item->setSelected(true);
                return true;
            }
        }
        return false;
    }
    // Types a lobby chat line and presses Enter.
    static void say(TMainForm &form, const QString &line)
    {
        QLineEdit *edit = form.LobbyPage->edComment;
        edit->setText(line);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};
