// The main window's frame and life: what creation loads and in which order,
// the close question and what an accepted close saves, the menus, pages and
// toggles, the tray, the status bar, window placement and chat log saving.
#include "support_shell.h"

#include "Accounts.h"
#include "LobbyPage.h"
#include "LogPage.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "ServerPage.h"
#include "ZWClient.h"
#include "ZWServer.h"
#include "ZWStatusBar.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

namespace {
// Lists a menu's item texts, with each separator written as "-".
QStringList menuItems(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// A lobby server on 127.0.0.1 with one user logged in through a real client.
struct ServerWithUser {
    // The server itself is passed in and not owned here; only the client is.
    TZWClient client;
    bool ok = false;

    explicit ServerWithUser(TZWServer &server)
    {
        server.SetListenAddress(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port, and ListeningPort() reads back the one chosen.
        server.SetListenPort(0);
        server.Start();
        client.SetAddr(QStringLiteral("127.0.0.1"));
        client.SetPort(server.ListeningPort());
        // The login is asynchronous, so the server's count is polled afterwards.
        client.Connect("guest", "pw", "Guest");
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms for up to 10 s. On timeout, ok stays false instead of the constructor
        // failing.
        while (server.LoggedInCount() < 1 && t.elapsed() < 10000)
            QTest::qWait(20);
        ok = server.LoggedInCount() == 1;
    }
};
}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationLoadsInOrder();
    void firstStartWithNoFiles();
    void acceptedCloseSavesInOrder();
    void closeWithServerUsers_data();
    void closeWithServerUsers();
    void menus_data();
    void menus();
    void actionHints_data();
    void actionHints();
    void pagesAndServerTab_data();
    void pagesAndServerTab();
    void startWindows();
    void trayToggle();
    void trayWithoutSystemTray();
    void trayFromSettingsAndExit();
    void minimiseCouplesRoomWindow_data();
    void minimiseCouplesRoomWindow();
    void statusBarFollowsState();
    void hintShownInStatusBar();
    void autoLoginBeforePlacement();
    void placementRoundTrip();
    void periodicUpdateCheck_data();
    void periodicUpdateCheck();
    void skins();
    void saveChatLog();
    void saveChatLogFailure();
    void secondStartBringsForward();
};

void TestMainForm::creationLoadsInOrder()
{
    Shell s;
    {
        // The scope ends the manager's life before the form is created and reads the file.
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        QVERIFY(accounts.WriteAccount(QStringLiteral("サブ"), {QStringLiteral("10.0.0.2"), 5656, QStringLiteral("sub"),
                                                              QStringLiteral("pw"), QStringLiteral("次郎"), true}));
        QVERIFY(accounts.WriteAccount(QStringLiteral("main"), {QStringLiteral("127.0.0.1"), 6000, QStringLiteral("taro"),
                                                              QStringLiteral("secret"), QStringLiteral("太郎"), true}));
    }
    // Selects account "main" and sets tray, reject-file, top-most, update-check and server-mode
    // values that are each checked below.
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[Login]\nAccount=main\n[Option]\nToTray=1\nRejectFile=1\nTopMostOnMsg=0\n"
                                  "[AutoUpdate]\nCheck=0\n[General]\nServerMode=1\n"));
    // This layout hides TBXToolbar2.
    s.folder.write(QStringLiteral("Toolbar.ini"),
                   QStringLiteral("[TBXToolbar2]\nRev=2000\nVisible=0\nDockedTo=TBXDockTop\n"));
    s.folder.write(QStringLiteral("BlackList.txt"), QStringLiteral("bad1\nbad2\n"));

    TMainForm &form = s.create();
    // Creation's steps in order: black list and update check come after settings and account
    // selection.
    QCOMPARE(s.steps, (QStringList{QStringLiteral("base folder"), QStringLiteral("hint time"),
                                   QStringLiteral("toolbar layout"), QStringLiteral("accounts"),
                                   QStringLiteral("settings"), QStringLiteral("select account"),
                                   QStringLiteral("server tab"), QStringLiteral("black list"),
                                   QStringLiteral("update check")}));
    // Canonical paths are compared, so different spellings of the same temporary folder still
    // match.
    QCOMPARE(QDir(BaseFolder()).canonicalPath(), QDir(s.folder.dir.path()).canonicalPath());
    // Layout, accounts, settings, account selection, black list: each took effect.
    QVERIFY(form.TBXToolbar2->isHidden());
    QCOMPARE(form.cmbAccounts->count(), 2);
    // The account named in the settings is selected, and its nickname, ID and port fill the form
    // and options.
    QCOMPARE(form.cmbAccounts->currentText(), QStringLiteral("main"));
    QCOMPARE(form.edNickname->text(), QStringLiteral("太郎"));
    QCOMPARE(form.Option->UserID, QStringLiteral("taro"));
    QCOMPARE(form.Option->ServerPort, 6000);
    QVERIFY(form.ActToTrayOnMinimized->isChecked());
    QVERIFY(form.TrayMode());
    QVERIFY(form.ActRejectFile->isChecked());
    QVERIFY(!form.ActTopMostOnMsg->isChecked());
    QVERIFY(form.ServerTabShown());
    QCOMPARE(form.BlackList.texts(), (QStringList{QStringLiteral("bad1"), QStringLiteral("bad2")}));
    // The black list is loaded, yet its panel's menu item stays unchecked.
    QVERIFY(!form.mnBlackList->isChecked());
    // Creation reads; it writes nothing.
    QCOMPARE(s.folder.files(), (QStringList{QStringLiteral("Accounts.ini"), QStringLiteral("BlackList.txt"),
                                            QStringLiteral("Toolbar.ini"), QStringLiteral("Zawameki.ini")}));
}

// Defaults with an empty folder: no account selected (index -1), both toolbars shown, black list
// panel and server tab hidden, top-most on and tray mode off.
void TestMainForm::firstStartWithNoFiles()
{
    Shell s;
    TMainForm &form = s.create();
    QCOMPARE(form.cmbAccounts->count(), 0);
    QCOMPARE(form.cmbAccounts->currentIndex(), -1);
    QVERIFY(form.BlackList.ids().isEmpty());
    QVERIFY(!form.TBXToolbar1->isHidden());
    QVERIFY(!form.TBXToolbar2->isHidden());
    QVERIFY(form.LobbyPage->DPnlBlackList->isHidden());
    QVERIFY(!form.ServerTabShown());
    QVERIFY(form.ActTopMostOnMsg->isChecked());
    QVERIFY(!form.TrayMode());
    // The first periodic update check was due at once.
    QCOMPARE(form.Option->LastDate, QDate::currentDate());
    // Even with LastDate updated, nothing is written at creation.
    QVERIFY(s.folder.files().isEmpty());

    s.show();
    // With no saved placement, the window opens at the designed position and size.
    QCOMPARE(form.geometry().topLeft(), QPoint(TMainForm::DesignedLeft, TMainForm::DesignedTop));
    QCOMPARE(form.size(), QSize(TMainForm::DesignedWidth, TMainForm::DesignedHeight));
    QCOMPARE(form.windowTitle(), QStringLiteral("ザワメキβ"));
}

void TestMainForm::acceptedCloseSavesInOrder()
{
    Shell s;
    {
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        QVERIFY(accounts.WriteAccount(QStringLiteral("main"), {QStringLiteral("127.0.0.1"), 5656, QStringLiteral("taro"),
                                                              QStringLiteral("pw"), QStringLiteral("太郎"), true}));
    }
    // The foreign [Mine] section checks that saving settings keeps sections it does not manage.
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Login]\nAccount=main\n[Mine]\nKeep=1\n"));
    TMainForm &form = s.show();
    // Cleared so only the steps of the close are compared.
    s.steps.clear();
    form.BlackList.add(QStringLiteral("troll"));
    form.edNickname->setText(QStringLiteral("新しい名前"));
    form.ActRejectPrvMsg->setChecked(true);
    QSignalSpy closed(&form, &TMainForm::closed);

    // A close with no server running asks nothing, returns true and emits closed once.
    QVERIFY(form.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(s.dialogs.calls.isEmpty());   // no server running: no question
    // The order in which an accepted close saves.
    const QStringList saves{QStringLiteral("save black list"), QStringLiteral("save settings"),
                            QStringLiteral("save nickname"), QStringLiteral("save window placement"),
                            QStringLiteral("save toolbar layout")};
    QCOMPARE(s.steps, saves);

    // The black list is written with "\r\n" line endings.
    QCOMPARE(s.folder.read(QStringLiteral("BlackList.txt")), QStringLiteral("troll\r\n"));
    const QString ini = s.folder.read(QStringLiteral("Zawameki.ini"));
    QVERIFY(ini.contains(QLatin1String("RejectPrvMsg=1")));
    QVERIFY(ini.contains(QLatin1String("Account=main")));
    QVERIFY(ini.contains(QLatin1String("[Mine]")));
    QVERIFY(ini.contains(QLatin1String("[Window]")));
    // The saved Left equals the window's current left edge.
    QVERIFY(ini.contains(QStringLiteral("Left=%1").arg(form.geometry().left())));
    // The edited nickname is saved into the selected account, not only into the settings.
    QCOMPARE(TAccountManager(s.folder.path(QStringLiteral("Accounts.ini"))).ReadAccount(QStringLiteral("main")).Nickname,
             QStringLiteral("新しい名前"));
    const QString layout = s.folder.read(QStringLiteral("Toolbar.ini"));
    // Every bar, dock and panel gets a section in the layout file.
    for (const char *section : {"[MenuBar]", "[TBXToolbar1]", "[TBXToolbar2]", "[TBXDockablePanel1]",
                                "[DPnlLoginInfo]", "[DPnlBlackList]"})
        QVERIFY2(layout.contains(QLatin1String(section)), section);
}

void TestMainForm::closeWithServerUsers_data()
{
    QTest::addColumn<bool>("userLoggedIn");
    QTest::addColumn<Dialogs::Button>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("nobody logged in: no question") << false << Dialogs::No << true;
    QTest::newRow("a user, answered No: stays, saves nothing") << true << Dialogs::No << false;
    QTest::newRow("a user, answered Yes: closes and saves") << true << Dialogs::Yes << true;
}

void TestMainForm::closeWithServerUsers()
{
    QFETCH(bool, userLoggedIn);
    QFETCH(Dialogs::Button, answer);
    QFETCH(bool, closes);
    Shell s;
    TMainForm &form = s.show();
    // Created only in the logged-in rows; ServerWithUser starts the form's server itself.
    std::unique_ptr<ServerWithUser> user;
    if (userLoggedIn) {
        user = std::make_unique<ServerWithUser>(*form.ZWServer);
        QVERIFY(user->ok);
    } else {
        // A running server with nobody logged in shows that running alone does not trigger the
        // question.
        form.ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
        form.ZWServer->SetListenPort(0);
        form.ZWServer->Start();
        QVERIFY(form.ZWServer->Active());
    }
    s.steps.clear();
    // The queued answer is used only if the question is actually asked.
    s.dialogs.answers << answer;
    QSignalSpy closed(&form, &TMainForm::closed);

    // A refused close makes close() return false.
    QCOMPARE(form.close(), closes);
    if (userLoggedIn) {
        QCOMPARE(s.dialogs.calls.size(), 1);
        QCOMPARE(s.dialogs.calls[0].text, QStringLiteral("サーバにログイン中の人がいます。終了していいですか？"));
        QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Warning);
        QCOMPARE(s.dialogs.calls[0].buttons, Dialogs::Buttons(Dialogs::Yes | Dialogs::No));
    } else {
        QVERIFY(s.dialogs.calls.isEmpty());
    }
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(form.isVisible(), !closes);
    if (closes) {
        QVERIFY(s.folder.exists(QStringLiteral("Zawameki.ini")));
        QVERIFY(s.folder.exists(QStringLiteral("Toolbar.ini")));
        QVERIFY(s.folder.exists(QStringLiteral("BlackList.txt")));
    } else {
        // A refused close saves nothing: no steps and no files.
        QVERIFY(s.steps.isEmpty());
        QVERIFY(s.folder.files().isEmpty());
    }
    // Stops the server started above in either branch.
    form.ZWServer->Stop();
}

void TestMainForm::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("connect") << "mnConnect"
                             << QStringList{"ログイン", "ログアウト", "-", "終了(&X)"};
    QTest::newRow("view") << "mnView" << QStringList{"ブラックリスト"};
    QTest::newRow("settings") << "mnSetting"
                              << QStringList{"オプション(&O)", "プロフィール編集", "-", "テーマ", "スキン", "-",
                                             "最小化時にタスクトレイに入れる", "起動と同時にログインする",
                                             "プライベートメッセージ受信時、ロビーウィンドウを最前面に表示",
                                             "プライベートメッセージの受信拒否", "ファイル受信拒否",
                                             "メインウィンドウと連動して部屋ウィンドウを最小化"};
    QTest::newRow("help") << "mnHelp"
                          << QStringList{"ザワメキのホームページ", "ザワメキのサポート掲示板", "-", "アップデート",
                                         "バージョン情報(&A)"};
    QTest::newRow("tray") << "PMnTray" << QStringList{"元に戻す", "-", "終了(&X)"};
    QTest::newRow("lobby chat") << "PMnChat" << QStringList{"コピー(&C)", "すべてを選択(&A)", "-", "ログを保存"};
    QTest::newRow("room chat") << "PMnRoomChat" << QStringList{"コピー(&C)", "すべてを選択(&A)", "-", "ログを保存"};
}

void TestMainForm::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    Shell s;
    TMainForm &form = s.create();
    auto *m = form.findChild<QMenu *>(menu);
    QVERIFY(m);
    QCOMPARE(menuItems(m), items);
    // The menu bar's titles are checked once, on the row for the first menu.
    if (menu == QLatin1String("mnConnect")) {
        QStringList titles;
        for (QAction *a : form.MenuBar->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"接続(&C)", "表示(&V)", "設定(&O)", "ヘルプ(&H)"}));
    }
}

void TestMainForm::actionHints_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("hint");       // status bar text
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::newRow("login") << "ActLogin" << "ログインします" << false << false;
    QTest::newRow("logout") << "ActLogOut" << "ログアウトします" << false << false;
    QTest::newRow("exit") << "ActExit" << "ザワメキを終わらせます" << false << false;
    QTest::newRow("profile") << "ActEditProfile" << "他のユーザーに公開される自分のプロフィールを編集します" << false << false;
    QTest::newRow("tray") << "ActToTrayOnMinimized" << "ウィンドウを最小化したときタスクトレイに入ります" << true << false;
    QTest::newRow("auto login") << "ActAutoLogin" << "起動時にロビーにログインします" << true << false;
    // Top-most on message is the only checkable action that starts checked.
    QTest::newRow("top most") << "ActTopMostOnMsg" << "プライベートメッセージを受信した時、ザワメキをアクティブにします" << true << true;
    QTest::newRow("reject pm") << "ActRejectPrvMsg" << "プライベートメッセージの受信をしません" << true << false;
    QTest::newRow("reject file") << "ActRejectFile" << "ファイルの受信をしません" << true << false;
    QTest::newRow("room window") << "actMinimizeRoomWin" << "メインウィンドウが最小化されたとき、部屋ウィンドウも最小化します" << true << false;
    QTest::newRow("home page") << "ActHomePage" << "ザワメキのホームページを開きます。最新情報などを確認できます" << false << false;
    QTest::newRow("board") << "ActSupportBoard" << "ザワメキのサポート掲示板を開きます。質問・意見はここでどうぞ" << false << false;
    QTest::newRow("update") << "ActUpdate" << "ザワメキのアップデートをします" << false << false;
    QTest::newRow("about") << "ActAbout" << "ザワメキのバージョン情報を見ます" << false << false;
    QTest::newRow("restore") << "ActRestore" << "タスクトレイから復帰します" << false << false;
    QTest::newRow("copy") << "actCopy" << "選択範囲をクリップボードにコピー" << false << false;
    QTest::newRow("select all") << "actSelectAll" << "ドキュメント全体を選択する" << false << false;
    QTest::newRow("room log") << "actSaveRoomLog" << "部屋のチャットのログを保存します" << false << false;
    // The black list item has no hint.
    QTest::newRow("black list") << "mnBlackList" << "" << true << false;
}

void TestMainForm::actionHints()
{
    QFETCH(QString, action);
    QFETCH(QString, hint);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    Shell s;
    TMainForm &form = s.create();
    // Found by object name, which must match the row.
    auto *a = form.findChild<QAction *>(action);
    QVERIFY2(a, qPrintable(action));
    QCOMPARE(a->statusTip(), hint);
    QCOMPARE(a->isCheckable(), checkable);
    QCOMPARE(a->isChecked(), checked);
}

void TestMainForm::pagesAndServerTab_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::newRow("client mode") << false;
    QTest::newRow("server mode") << true;
}

void TestMainForm::pagesAndServerTab()
{
    QFETCH(bool, serverMode);
    Shell s;
    // ClientMode is fixed; only ServerMode varies between rows.
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[General]\nServerMode=%1\nClientMode=1\n").arg(serverMode ? 1 : 0));
    TMainForm &form = s.show();
    QStringList tabs;
    QList<bool> shown;
    for (int i = 0; i < form.PageControl->count(); ++i) {
        tabs << form.PageControl->tabText(i);
        shown << form.PageControl->isTabVisible(i);
    }
    QCOMPARE(tabs, (QStringList{"ロビー", "ファイル転送", "ゲーム", "ログ", "サーバ"}));
    // The game tab is always hidden, and the server tab follows ServerMode.
    QCOMPARE(shown, (QList<bool>{true, true, false, true, serverMode}));
    // The server panel of the status bar is drawn only with the server tab.
    QCOMPARE(form.StatusBar->panelText(1), serverMode ? QStringLiteral("サーバ停止中") : QString());
    QCOMPARE(form.StatusBar->panelText(2), QStringLiteral("未ログイン"));
    if (serverMode) {
        form.ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
        form.ZWServer->SetListenPort(0);
        form.ZWServer->Start();
        // Starting the server updates the panel at once.
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("サーバ稼働中"));
        form.ZWServer->Stop();
    }
}

void TestMainForm::startWindows()
{
    Shell s;
    TMainForm &form = s.create();
    int steps = 0;
    // The callback runs once per start window, so the count must equal StartWindowCount.
    form.CreateStartWindows([&] { ++steps; });
    QCOMPARE(steps, TMainForm::StartWindowCount);
    QVERIFY(form.RoomForm);
    // The title is compared exactly as the code sets it.
    QCOMPARE(form.RoomForm->windowTitle(), QStringLiteral("Initializeing..."));
    // The room window is a hidden top-level window with no parent.
    QVERIFY(form.RoomForm->isWindow());
    QVERIFY(!form.RoomForm->parentWidget());
    QVERIFY(form.RoomForm->isHidden());
}

void TestMainForm::trayToggle()
{
    Shell s;
    TMainForm &form = s.show();
    // The tray icon stays hidden while the window is shown normally.
    QVERIFY(!form.TrayIcon->isVisible());
    QCOMPARE(form.TrayIcon->toolTip(), QStringLiteral("ザワメキ"));

    // Triggering toggles the checkable action, as a user's click does.
    form.ActToTrayOnMinimized->trigger();   // the user checks it
    QVERIFY(form.ActToTrayOnMinimized->isChecked());
    QVERIFY(form.TrayMode());
    QVERIFY(!form.TrayIcon->isVisible());   // present only while minimised

    form.showMinimized();
    // In tray mode, minimising hides the window and shows the tray icon.
    QTRY_VERIFY_WITH_TIMEOUT(form.isHidden(), 5000);   // no taskbar entry
    QVERIFY(form.TrayIcon->isVisible());

    // A single click does nothing; a double click restores.
    Q_EMIT form.TrayIcon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(form.isHidden());
    // A double click restores the window, hides the icon and asks the platform to raise it.
    Q_EMIT form.TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!form.TrayIcon->isVisible());
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    QVERIFY(s.platform.broughtToFront.contains(&form));

    // "元に戻す" in the tray menu does the same.
    form.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(form.isHidden(), 5000);
    // The tray menu's restore action has the same effect.
    form.ActRestore->trigger();
    QVERIFY(form.isVisible());
    QVERIFY(!form.TrayIcon->isVisible());

    // Unchecked: minimising is ordinary again.
    form.ActToTrayOnMinimized->trigger();
    QVERIFY(!form.TrayMode());
    form.showMinimized();
    // A short wait gives a delayed hide the chance to happen before the check.
    QTest::qWait(50);
    QVERIFY(!form.isHidden());
    QVERIFY(!form.TrayIcon->isVisible());
}

void TestMainForm::trayWithoutSystemTray()
{
    // A desktop that shows no tray icons: hiding the window would lose it.
    Shell s;
    // The platform reports no system tray, so tray mode must not hide the window on minimise.
    s.platform.tray = false;
    TMainForm &form = s.show();
    form.ActToTrayOnMinimized->trigger();
    form.showMinimized();
    QTest::qWait(50);
    QVERIFY(!form.isHidden());
    QVERIFY(!form.TrayIcon->isVisible());
}

void TestMainForm::trayFromSettingsAndExit()
{
    Shell s;
    // Tray mode comes only from the settings file here.
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Option]\nToTray=1\n"));
    TMainForm &form = s.show();
    QVERIFY(form.TrayMode());
    form.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(form.TrayIcon->isVisible(), 5000);
    // "終了(&X)" of the tray menu goes through the close request and saves.
    QSignalSpy closed(&form, &TMainForm::closed);
    // The exit action goes through the close request: closed is emitted once, the icon hides and
    // settings are saved.
    form.ActExit->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.TrayIcon->isVisible());
    QVERIFY(s.folder.read(QStringLiteral("Zawameki.ini")).contains(QLatin1String("ToTray=1")));
    // The saved state is 0 although the window was minimised at exit.
    QVERIFY(s.folder.read(QStringLiteral("Zawameki.ini")).contains(QLatin1String("State=0")));
}

void TestMainForm::minimiseCouplesRoomWindow_data()
{
    QTest::addColumn<bool>("coupled");
    QTest::addColumn<bool>("roomShown");
    QTest::addColumn<bool>("roomMinimised");
    // Only a coupled, shown room window is minimised along with the main window. A hidden one
    // stays hidden and is not minimised.
    QTest::newRow("checked, room window showing") << true << true << true;
    QTest::newRow("unchecked") << false << true << false;
    QTest::newRow("checked, room window hidden") << true << false << false;
}

void TestMainForm::minimiseCouplesRoomWindow()
{
    QFETCH(bool, coupled);
    QFETCH(bool, roomShown);
    QFETCH(bool, roomMinimised);
    Shell s;
    TMainForm &form = s.show();
    // An empty callback is enough to create the room window.
    form.CreateStartWindows({});
    form.actMinimizeRoomWin->setChecked(coupled);
    if (roomShown) {
        form.RoomForm->show();
        // Waiting for exposure means the minimise acts on a window that is really mapped.
        QVERIFY(QTest::qWaitForWindowExposed(form.RoomForm.get()));
    }
    form.showMinimized();
    QCOMPARE(form.RoomForm->isMinimized(), roomMinimised);
    QCOMPARE(form.RoomForm->isVisible(), roomShown);
}

void TestMainForm::statusBarFollowsState()
{
    // The bar is tested alone. Its three callbacks read local flags, so each row below only
    // changes the flags.
    TZWStatusBar bar;
    bool tab = false, running = false, logged = false;
    bar.ServerTabShown = [&] { return tab; };
    bar.ServerRunning = [&] { return running; };
    bar.LoggedIn = [&] { return logged; };
    bar.resize(700, 22);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // At width 700 the server panel is 105 wide, the login panel at least 60, and panel 0 takes
    // the rest.
    QCOMPARE(bar.panelRect(0).width(), 500);
    QCOMPARE(bar.panelRect(1).width(), 105);
    QVERIFY(bar.panelRect(2).width() >= 60);
    bar.resize(900, 22);
    // Widening by 200 gives all 200 to panel 0: 500 becomes 700.
    QCOMPARE(bar.panelRect(0).width(), 700);

    struct Row { bool tab, running, logged; QString server, login; QColor serverSquare, loginSquare; };
    const QColor lime(0, 255, 0), grey(Qt::gray);
    // The first row has the server running but the tab hidden, which yields no text and no square
    // colour for the server panel.
    const Row rows[] = {
        {false, true, false, {}, QStringLiteral("未ログイン"), {}, grey},
        {true, false, false, QStringLiteral("サーバ停止中"), QStringLiteral("未ログイン"), grey, grey},
        {true, true, true, QStringLiteral("サーバ稼働中"), QStringLiteral("ログイン中"), lime, lime},
    };
    for (const Row &r : rows) {
        tab = r.tab;
        running = r.running;
        logged = r.logged;
        QCOMPARE(bar.panelText(1), r.server);
        QCOMPARE(bar.panelText(2), r.login);
        QCOMPARE(bar.squareColor(1), r.serverSquare);
        QCOMPARE(bar.squareColor(2), r.loginSquare);
        // What is drawn: the square's colour shows in the panel, nothing when empty.
        const QImage image = bar.grab().toImage();
        // Scans columns left+2 to left+14 and rows top+1 to bottom-1 for an exact colour match.
        // Only lime is searched, so grey squares are checked only through squareColor.
        auto hasColour = [&](int panel, const QColor &c) {
            const QRect p = bar.panelRect(panel);
            for (int x = p.left() + 2; x < p.left() + 15; ++x)
                for (int y = p.top() + 1; y < p.bottom(); ++y)
                    if (image.pixelColor(x, y) == c)
                        return true;
            return false;
        };
        QCOMPARE(hasColour(1, lime), r.serverSquare == lime);
        QCOMPARE(hasColour(2, lime), r.loginSquare == lime);
    }
}

void TestMainForm::hintShownInStatusBar()
{
    Shell s;
    TMainForm &form = s.show();
    // The action's hint sent via the toolbar shows in panel 0.
    form.ActLogin->showStatusText(form.TBXToolbar1);
    QCOMPARE(form.StatusBar->panelText(0), QStringLiteral("ログインします"));
    // A status-tip event sent straight to the nickname edit shows that widget's hint in panel 0.
    QStatusTipEvent tip(form.edNickname->statusTip());
    QCoreApplication::sendEvent(form.edNickname, &tip);
    QCOMPARE(form.StatusBar->panelText(0), QStringLiteral("ニックネームを変更できます"));
    // The account box has a tool tip rather than a status hint.
    QCOMPARE(form.cmbAccounts->toolTip(), QStringLiteral("ログインするアカウントを選んでください"));
}

void TestMainForm::autoLoginBeforePlacement()
{
    Shell s;
    // The saved edges give width Right − Left = 700 and height Bottom − Top = 500, so the expected
    // geometry is (300, 200, 700, 500).
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[Option]\nAutoLogin=1\n[Window]\nState=0\nLeft=300\nTop=200\nRight=1000\nBottom=700\n"));
    TMainForm &form = s.create();
    QVERIFY(form.ActAutoLogin->isChecked());
    QRect atLogin;
    int logins = 0;
    // Records how many times the login action fires and the geometry at that moment.
    connect(form.ActLogin, &QAction::triggered, this, [&] {
        ++logins;
        atLogin = form.geometry();
    });
    s.show();
    QCOMPARE(logins, 1);
    // Auto login runs while the window is still at its designed position, before the saved
    // placement is applied.
    QCOMPARE(atLogin.topLeft(), QPoint(TMainForm::DesignedLeft, TMainForm::DesignedTop));
    QCOMPARE(form.geometry(), QRect(300, 200, 700, 500));
    // The step index must be above 0, since other steps precede auto login, and below the
    // placement step.
    const int login = int(s.steps.indexOf(QStringLiteral("auto login")));
    QVERIFY(login > 0);
    QVERIFY(login < s.steps.indexOf(QStringLiteral("window placement")));
}

void TestMainForm::placementRoundTrip()
{
    Shell s;
    {
        TMainForm &form = s.show();
        form.setGeometry(250, 180, 640, 480);
        form.showMaximized();
        QTRY_VERIFY(form.isMaximized());
        // Closing while maximised saves the maximised state together with the normal geometry.
        QVERIFY(form.close());
    }
    const QString ini = s.folder.read(QStringLiteral("Zawameki.ini"));
    QVERIFY(ini.contains(QLatin1String("State=1")));
    QVERIFY(ini.contains(QLatin1String("Left=250")));
    // Right = 250 + 640 = 890 and Bottom = 180 + 480 = 660.
    QVERIFY(ini.contains(QLatin1String("Right=890")));
    QVERIFY(ini.contains(QLatin1String("Bottom=660")));

    // The old form is destroyed, so the next show() creates a new one from the saved file.
    s.form.reset();
    TMainForm &again = s.show();
    QTRY_VERIFY(again.isMaximized());
    // The restored window is maximised again, and its normal geometry is the one saved.
    QCOMPARE(again.normalGeometry(), QRect(250, 180, 640, 480));
}

void TestMainForm::periodicUpdateCheck_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("runs");
    // The check runs when the days since the last check reach the interval: 6 of 7 does not, 7 and
    // 400 do, and 0 of 1 does not. With checking off it never runs.
    QTest::newRow("six days of seven") << true << 7 << 6 << false;
    QTest::newRow("seven days of seven") << true << 7 << 7 << true;
    QTest::newRow("long ago") << true << 7 << 400 << true;
    QTest::newRow("checking off") << false << 7 << 400 << false;
    QTest::newRow("daily, today") << true << 1 << 0 << false;
}

void TestMainForm::periodicUpdateCheck()
{
    QFETCH(bool, check);
    QFETCH(int, interval);
    QFETCH(int, daysAgo);
    QFETCH(bool, runs);
    Shell s;
    TMainForm &form = s.create();
    // A fixed date keeps the row arithmetic independent of the real calendar.
    const QDate today(2024, 3, 10);
    const QDate last = today.addDays(-daysAgo);
    form.Option->UpdateCheck = check;
    form.Option->UpdateInterval = interval;
    form.Option->LastDate = last;
    QCOMPARE(form.PeriodicUpdateCheck(today), runs);
    // LastDate moves to today only when the check runs.
    QCOMPARE(form.Option->LastDate, runs ? today : last);
}

void TestMainForm::skins()
{
    Shell s;
    TMainForm &form = s.show();
    QStringList names;
    // Every skin item is checkable, and none starts checked.
    for (QAction *a : form.mnSkin->actions()) {
        names << a->text();
        QVERIFY(a->isCheckable());
        QVERIFY(!a->isChecked());
    }
    QCOMPARE(names, (QStringList{"Default", "Stripes", "Eos", "EMoney", "Athen", "Nexos2"}));

    // Index 2 is "Eos" in the order checked above.
    form.mnSkin->actions().at(2)->trigger();
    QCOMPARE(form.CurrentSkin(), QStringLiteral("Eos"));
    QVERIFY(form.mnSkin->actions().at(2)->isChecked());
    QVERIFY(!form.TBXToolbar1->styleSheet().isEmpty());
    QVERIFY(form.styleSheet().contains(QLatin1String("#3b3f45")));   // the dock takes the menu bar colour

    // A name that is not offered changes nothing.
    QVERIFY(!form.SetSkin(QStringLiteral("NoSuchSkin")));
    QCOMPARE(form.CurrentSkin(), QStringLiteral("Eos"));
    // Returning to "Default" clears the toolbar's style sheet and checks the first item.
    QVERIFY(form.SetSkin(QStringLiteral("Default")));
    QVERIFY(form.TBXToolbar1->styleSheet().isEmpty());
    QVERIFY(form.mnSkin->actions().at(0)->isChecked());
}

void TestMainForm::saveChatLog()
{
    Shell s;
    TMainForm &form = s.show();
    form.LobbyPage->REditChat->appendLine(QStringLiteral("太郎 > こんにちは"), Qt::blue);
    form.LobbyPage->REditChat->appendLine(QStringLiteral("花子 > また～り"), Qt::red);
    const QString path = s.folder.path(QStringLiteral("chat.log"));
    // The queued name is what the fake save dialog returns.
    s.dialogs.saveNames << path;
    form.actSaveLog->trigger();

    QCOMPARE(s.dialogs.calls.size(), 1);
    const auto &request = s.dialogs.calls[0].request;
    QCOMPARE(s.dialogs.calls[0].kind, QStringLiteral("save"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("log"));
    // The filter is written with "|" and ";" separators.
    QCOMPARE(request.filter, QStringLiteral("ログ、テキストファイル|*.log;*.txt"));
    QVERIFY(request.confirmOverwrite);
    // Colours are dropped, and lines are saved with "\r\n" endings.
    QCOMPARE(s.folder.read(QStringLiteral("chat.log")),
             QStringLiteral("太郎 > こんにちは\r\n花子 > また～り\r\n"));

    // Cancelled: nothing written, nothing said.
    s.dialogs.calls.clear();
    form.actSaveLog->trigger();
    QCOMPARE(s.dialogs.calls.size(), 1);
    QCOMPARE(s.dialogs.calls[0].kind, QStringLiteral("save"));
}

void TestMainForm::saveChatLogFailure()
{
    Shell s;
    TMainForm &form = s.show();
    form.LobbyPage->REditChat->appendLine(QStringLiteral("x"), Qt::black);
    // A folder with the chosen name makes the file write fail.
    QDir(s.folder.dir.path()).mkdir(QStringLiteral("folder.log"));
    s.dialogs.saveNames << s.folder.path(QStringLiteral("folder.log"));
    // A failed save returns false and shows one warning with an OK button.
    QVERIFY(!form.SaveChatLog(form.LobbyPage->REditChat));
    QCOMPARE(s.dialogs.messageTexts(), QStringList{QStringLiteral("ログを保存できませんでした")});
    QCOMPARE(s.dialogs.calls.last().icon, Dialogs::Warning);
    QCOMPARE(s.dialogs.calls.last().buttons, Dialogs::Buttons(Dialogs::Ok));
    // The room chat's save says so too.
    TRKRichEdit room;
    room.appendLine(QStringLiteral("y"), Qt::black);
    s.dialogs.saveNames << s.folder.path(QStringLiteral("missing/room.log"));
    QVERIFY(!form.SaveChatLog(&room));
    QCOMPARE(s.dialogs.messageTexts().size(), 2);
}

void TestMainForm::secondStartBringsForward()
{
    Shell s;
    TMainForm &form = s.show();
    form.showMinimized();
    QVERIFY(form.isMinimized());
    // Brings the window out of minimised, shows it and asks the platform to raise it.
    form.BringForward();
    QVERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
    QVERIFY(s.platform.broughtToFront.contains(&form));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
