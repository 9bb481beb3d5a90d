// The "サーバ" page: what its controls show through a start, logins, a
// nickname change, a logout and a stop of the real lobby server; the error
// box when the port is taken; the settings a start copies; automatic start.
#include "support_shell.h"

#include "ServerPage.h"
#include "Sjis.h"
#include "ZWClient.h"
#include "ZWServer.h"
#include "ZWStatusBar.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {
// A port nobody listens on right now.
quint16 freePort()
{
    // Listening on port 0 makes the system hand out an unused port. The probe closes when it goes
    // out of scope, so the returned port is free again for the server under test to take.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A client logged in to the page's server.
std::unique_ptr<TZWClient> login(TMainForm &form, const QByteArray &id, const QByteArray &nick)
{
    // Connect returns before the page has seen the login, so callers poll the page with
    // QTRY_COMPARE_WITH_TIMEOUT instead of checking it at once.
    auto client = std::make_unique<TZWClient>();
    client->SetAddr(QStringLiteral("127.0.0.1"));
    // The port comes from the running server rather than from Option->ListenPort, which tests
    // leave at 0.
    client->SetPort(form.ZWServer->ListeningPort());
    client->Connect(id, "pw", nick);
    return client;
}

// Each row becomes "ID/handle", e.g. "taro/太郎", in row order, so comparisons also check the order
// in which users logged in.
QStringList users(const TServerPage &page)
{
    QStringList out;
    for (int i = 0; i < page.LvServerUser->topLevelItemCount(); ++i)
        out << page.LvServerUser->topLevelItem(i)->text(0) + QLatin1Char('/') + page.LvServerUser->topLevelItem(i)->text(1);
    return out;
}

// The log lines without their time stamps ("<stamp>: <text>").
QStringList logTexts(const TServerPage &page)
{
    QStringList out;
    // The first ": " follows the seconds, because the colons inside the time have no space after
    // them. For "12/31 23:32:05: ID: A(エヌ)…" the cut starts at "ID: A(エヌ)…".
    for (const QString &line : page.LogLines())
        out << line.mid(line.indexOf(QStringLiteral(": ")) + 2);
    return out;
}

// A main window in server mode whose server listens on 127.0.0.1.
TMainForm &serverShell(Shell &s, int listenPort)
{
    // The listen address is set before FormCreate, and the test sets it this way in every case. A
    // listen port of 0 lets the system pick one, so tests read the actual port from
    // ZWServer->ListeningPort() afterwards.
    s.form = std::make_unique<TMainForm>();
    s.form->ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
    s.form->FormCreate();
    s.form->Option->ServerMode = true;
    s.form->Option->ListenPort = listenPort;
    s.form->SetServerTabShown(true);
    return *s.form;
}
}  // namespace

// Each slot with a _data twin runs once per row that the twin adds.
class TestServerPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeStamp_data();
    void timeStamp();
    void logLineForm();
    void pageThroughServerLife();
    void startCopiesSettings();
    void portInUse_data();
    void portInUse();
    void autoStart_data();
    void autoStart();
};

void TestServerPage::timeStamp_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // Every row formats 2026-03-05 06:01:02, the date used by timeStamp().
    QTest::newRow("Japanese: year and separator dropped") << "ja_JP" << "03/05 6:01:02";
    QTest::newRow("US: year at the end dropped") << "en_US" << "3/5 6:01:02\u202FAM";
    QTest::newRow("C") << "C" << "5 Mar 06:01:02";
}

void TestServerPage::timeStamp()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2026, 3, 5), QTime(6, 1, 2));
    QString stamp = TServerPage::TimeStamp(when, QLocale(locale));
    // Some locale data put a narrow no-break space before AM, some a space.
    stamp.replace(QLatin1Char(' '), QChar(0x202F));
    // The expected text is normalised the same way, so both sides use U+202F whichever space the
    // locale data used.
    expected.replace(QLatin1Char(' '), QChar(0x202F));
    QCOMPARE(stamp, expected);
}

void TestServerPage::logLineForm()
{
    Shell s;
    TMainForm &form = serverShell(s, 0);
    // The locale and clock are fixed, so the stamp is always "12/31 23:32:05".
    form.ServerPage->StampLocale = QLocale(QStringLiteral("ja_JP"));
    form.ServerPage->Now = [] { return QDateTime(QDate(2026, 12, 31), QTime(23, 32, 5)); };
    // The login handler is called directly, with no socket involved. The nickname goes in as
    // Shift-JIS bytes and comes out decoded in the log.
    form.ZWServerLogin(form.ZWServer, "A", Sjis::encode(QStringLiteral("エヌ")));
    QCOMPARE(form.ServerPage->LogLines(), QStringList{QStringLiteral("12/31 23:32:05: ID: A(エヌ)さんがログインしました")});
    // A percent sign in an ID is text, not a place holder.
    form.ZWServerLogOut(form.ZWServer, "%1%2");
    // If the line were built by substituting arguments, "%1%2" would be replaced; here it must
    // appear unchanged.
    QCOMPARE(form.ServerPage->LogLines().last(), QStringLiteral("12/31 23:32:05: ID: %1%2さんがログアウトしました"));
}

void TestServerPage::pageThroughServerLife()
{
    Shell s;
    TMainForm &form = serverShell(s, 0);
    TServerPage &page = *form.ServerPage;
    QCOMPARE(page.btnStartServer->text(), QStringLiteral("サーバ起動"));
    QCOMPARE(page.btnStartServer->toolTip(), QStringLiteral("サーバ稼働を開始します"));
    QCOMPARE(page.lbServerLog->toolTip(), QStringLiteral("サーバのログです"));
    QCOMPARE(page.lbServerStatus->text(), QString());
    QCOMPARE(page.LvServerUser->headerItem()->text(0), QStringLiteral("ID"));
    QCOMPARE(page.LvServerUser->headerItem()->text(1), QStringLiteral("ハンドル"));
    // Panel 1 of the status bar mirrors the server state.
    QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("サーバ停止中"));

    // The same button both starts and stops; its caption tells which one comes next.
    QTest::mouseClick(page.btnStartServer, Qt::LeftButton);
    QVERIFY(form.ZWServer->Active());
    QCOMPARE(logTexts(page), QStringList{QStringLiteral("サーバを起動しました")});
    // Right after a start, the count reads "0人" with no space. Counts written after logins read "1
    // 人", with a space, and both spellings are pinned here.
    QCOMPARE(page.lbServerStatus->text(), QStringLiteral("0人がログイン中"));
    QCOMPARE(page.btnStartServer->text(), QStringLiteral("サーバ停止"));
    QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("サーバ稼働中"));

    auto taro = login(form, "taro", Sjis::encode(QStringLiteral("太郎")));
    // The login travels over a real local socket, hence the ten-second wait.
    QTRY_COMPARE_WITH_TIMEOUT(page.lbServerStatus->text(), QStringLiteral("1 人がログイン中"), 10000);
    auto jiro = login(form, "jiro", Sjis::encode(QStringLiteral("次郎")));
    QTRY_COMPARE_WITH_TIMEOUT(page.lbServerStatus->text(), QStringLiteral("2 人がログイン中"), 10000);
    QCOMPARE(users(page), (QStringList{QStringLiteral("taro/太郎"), QStringLiteral("jiro/次郎")}));
    // mid(1) skips the start line at index 0.
    QCOMPARE(logTexts(page).mid(1), (QStringList{QStringLiteral("ID: taro(太郎)さんがログインしました"),
                                                 QStringLiteral("ID: jiro(次郎)さんがログインしました")}));

    // A new nickname changes the row and logs nothing.
    taro->ChangeNick(Sjis::encode(QStringLiteral("タロウ")));
    QTRY_COMPARE_WITH_TIMEOUT(users(page).value(0), QStringLiteral("taro/タロウ"), 10000);
    // Three lines: the start and two logins. A nickname change adds none.
    QCOMPARE(page.LogLines().size(), 3);

    // A logout: a log line, the row gone, one fewer.
    taro->LogOut();
    QTRY_COMPARE_WITH_TIMEOUT(page.lbServerStatus->text(), QStringLiteral("1 人がログイン中"), 10000);
    QCOMPARE(users(page), QStringList{QStringLiteral("jiro/次郎")});
    // The logout line names only the ID, without the handle.
    QCOMPARE(logTexts(page).last(), QStringLiteral("ID: taroさんがログアウトしました"));

    // The stop: no logout lines for those still in, the list emptied.
    QTest::mouseClick(page.btnStartServer, Qt::LeftButton);
    QVERIFY(!form.ZWServer->Active());
    // Four lines came before the stop: the start, two logins and taro's logout. Only the stop line
    // follows, so jiro, still logged in, gets no logout line.
    QCOMPARE(logTexts(page).mid(4), QStringList{QStringLiteral("サーバを停止しました")});
    QCOMPARE(page.lbServerStatus->text(), QString());
    // After a stop the caption reads "サーバ開始", not the "サーバ起動" shown before the first start.
    QCOMPARE(page.btnStartServer->text(), QStringLiteral("サーバ開始"));
    QCOMPARE(page.UserCount(), 0);
    QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("サーバ停止中"));

    // The log stays; a new start adds to it.
    QTest::mouseClick(page.btnStartServer, Qt::LeftButton);
    // 6 = the five lines kept from before plus the new start line.
    QCOMPARE(page.LogLines().size(), 6);
    QCOMPARE(page.btnStartServer->text(), QStringLiteral("サーバ停止"));
    // The server is stopped directly, so it does not keep listening after the test.
    form.ZWServer->Stop();
}

void TestServerPage::startCopiesSettings()
{
    Shell s;
    TMainForm &form = serverShell(s, 0);
    // These options are changed after the shell exists; the start click is what copies them into
    // the server.
    form.Option->MaxClients = 1;
    // "\\n" is a backslash followed by n, two characters that must survive unchanged all the way
    // to the client.
    form.Option->LoginMessage = QStringLiteral("ようこそ\\n二行目");
    form.ServerPage->btnStartServerClick();
    QVERIFY(form.ZWServer->Active());
    QCOMPARE(form.ZWServer->MaxClients(), 1);
    // The server holds the message as Shift-JIS bytes, so it is decoded before comparing.
    QCOMPARE(Sjis::decode(form.ZWServer->LoginMsg()), QStringLiteral("ようこそ\\n二行目"));

    // The greeting reaches a user as held, and the maximum is enforced.
    QByteArray greeting;
    auto first = std::make_unique<TZWClient>();
    // The handler is attached before Connect so the greeting cannot arrive unseen.
    first->OnLoginMsg = [&](TZWClient *, const QByteArray &msg) { greeting = msg; };
    first->SetAddr(QStringLiteral("127.0.0.1"));
    first->SetPort(form.ZWServer->ListeningPort());
    first->Connect("a", "pw", "A");
    QTRY_COMPARE_WITH_TIMEOUT(Sjis::decode(greeting), QStringLiteral("ようこそ\\n二行目"), 10000);
    // 0 means no refusal yet. Any non-zero error code passes the wait.
    int refusal = 0;
    auto second = std::make_unique<TZWClient>();
    second->OnLoginError = [&](TZWClient *, int error) { refusal = error; };
    second->SetAddr(QStringLiteral("127.0.0.1"));
    second->SetPort(form.ZWServer->ListeningPort());
    second->Connect("b", "pw", "B");
    QTRY_VERIFY_WITH_TIMEOUT(refusal != 0, 10000);
    // The refused client did not take a place in the list.
    QCOMPARE(form.ServerPage->UserCount(), 1);

    // A running server keeps its values until the next start; the maximum is at most 200.
    form.Option->MaxClients = 500;
    // The stop leaves the server's values as they were, so the maximum is still 1.
    form.ServerPage->btnStartServerClick();   // stops
    QCOMPARE(form.ZWServer->MaxClients(), 1);
    form.ServerPage->btnStartServerClick();   // starts with the new values
    // The start copies 500 from the options, and the server holds at most 200.
    QCOMPARE(form.ZWServer->MaxClients(), 200);
    form.ZWServer->Stop();
}

void TestServerPage::portInUse_data()
{
    QTest::addColumn<bool>("startedBefore");
    QTest::addColumn<QString>("caption");
    // The caption column gives what the button reads after the failed start: the first-start
    // caption, or the caption left by an earlier stop.
    QTest::newRow("never started") << false << "サーバ起動";
    QTest::newRow("stopped after running") << true << "サーバ開始";
}

void TestServerPage::portInUse()
{
    QFETCH(bool, startedBefore);
    QFETCH(QString, caption);
    Shell s;
    TMainForm &form = serverShell(s, 0);
    if (startedBefore) {
        // One start and one stop, so the page has already shown a running server.
        form.ServerPage->btnStartServerClick();
        form.ServerPage->btnStartServerClick();
    }
    // The failed start must leave the log exactly as it was.
    const QStringList logBefore = form.ServerPage->LogLines();

    QTcpServer other;
    QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    form.Option->ListenPort = other.serverPort();
    QTest::mouseClick(form.ServerPage->btnStartServer, Qt::LeftButton);

    QVERIFY(!form.ZWServer->Active());
    // The error box goes through the shell's fake dialogs, so the test can check that exactly one
    // was shown.
    QCOMPARE(s.dialogs.calls.size(), 1);
    const FakeDialogs::Call &box = s.dialogs.calls[0];
    // The two lines are joined by "\r\n", and the text names the port that was taken.
    QCOMPARE(box.text, QStringLiteral("サーバが起動できませんでした\r\n既にポート ") + QString::number(other.serverPort())
                           + QStringLiteral(" が使われてる可能性があります"));
    QCOMPARE(box.icon, Dialogs::Critical);
    QCOMPARE(box.buttons, Dialogs::Buttons(Dialogs::Ok));
    QCOMPARE(form.ServerPage->btnStartServer->text(), caption);
    QCOMPARE(form.ServerPage->lbServerStatus->text(), QString());
    QCOMPARE(form.ServerPage->LogLines(), logBefore);
}

void TestServerPage::autoStart_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("running");
    // The server runs only when both flags are set.
    QTest::newRow("server mode, auto start") << true << true << true;
    QTest::newRow("server mode only") << true << false << false;
    QTest::newRow("auto start in client mode") << false << true << false;
}

void TestServerPage::autoStart()
{
    QFETCH(bool, serverMode);
    QFETCH(bool, autoStart);
    QFETCH(bool, running);
    Shell s;
    // A real free port, so an automatic start can actually bind it. The test then compares the
    // bound port with this one.
    const quint16 port = freePort();
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[General]\nServerMode=%1\n[Server]\nAutoStartServer=%2\nListenPort=%3\n"
                                  "[AutoUpdate]\nCheck=0\n")
                       .arg(int(serverMode))
                       .arg(int(autoStart))
                       .arg(port));
    // The shell is built by hand instead of with serverShell, because mode and auto start must
    // come from the ini file that FormCreate reads.
    s.form = std::make_unique<TMainForm>();
    s.form->ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
    s.form->FormCreate();
    QCOMPARE(s.form->ZWServer->Active(), running);
    // The server tab follows ServerMode whether or not the server started.
    QCOMPARE(s.form->ServerTabShown(), serverMode);
    if (running) {
        QCOMPARE(int(s.form->ZWServer->ListeningPort()), int(port));
        QCOMPARE(s.form->ServerPage->btnStartServer->text(), QStringLiteral("サーバ停止"));
        QCOMPARE(s.form->ServerPage->lbServerStatus->text(), QStringLiteral("0人がログイン中"));
    }
    // No row shows a dialog, not even auto start in client mode.
    QVERIFY(s.dialogs.calls.isEmpty());
}

QTEST_MAIN(TestServerPage)
#include "tst_serverpage.moc"
