// Away on idle: the threshold, the status and nickname put back exactly, the
// tracker's life with the login, a library that cannot be loaded, and the
// idle library we build.
#include "IdleTracker.h"

#include "themes_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

using themes_test::RecordingDialogs;
using themes_test::RecordingPlatform;

namespace {

class FakeLobby : public TIdleStatusTarget {
public:
    quint8 status = 0;
    QString nick = QStringLiteral("太郎");
    QStringList calls;

    quint8 currentStatus() const override { return status; }
    QString currentNick() const override { return nick; }
    void setStatus(quint8 s) override
    {
        status = s;
        calls << QStringLiteral("status:%1").arg(s);
    }
    void setNick(const QString &n) override
    {
        nick = n;
        calls << QStringLiteral("nick:") + n;
    }
};

}  // namespace

class TestIdleTracker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of minutes × 60000 ms. Going away needs an idle time strictly
    // greater than the limit, so at 15 minutes 900000 ms stays active and 900001 ms goes away.
    void threshold_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<quint32>("idleMs");
        QTest::addColumn<bool>("away");
        QTest::newRow("15 min, exactly 900000 ms") << 15 << quint32(900000) << false;
        QTest::newRow("15 min, 900001 ms") << 15 << quint32(900001) << true;
        QTest::newRow("15 min, just active") << 15 << quint32(0) << false;
        QTest::newRow("1 min, 60001 ms") << 1 << quint32(60001) << true;
        QTest::newRow("180 min, exactly") << 180 << quint32(10800000) << false;
        QTest::newRow("180 min, one more") << 180 << quint32(10800001) << true;
        // The largest quint32 idle time must still count as away.
        QTest::newRow("largest idle time") << 180 << quint32(0xFFFFFFFFu) << true;
    }

    void threshold()
    {
        QFETCH(int, minutes);
        QFETCH(quint32, idleMs);
        QFETCH(bool, away);
        FakeLobby lobby;
        TIdleCheck check;
        // A single check on a fresh TIdleCheck either leaves the lobby as it is or sets status 4
        // and appends the idle suffix to the nickname.
        check.check(idleMs, minutes, lobby);
        QCOMPARE(check.isIdle(), away);
        QCOMPARE(lobby.status, quint8(away ? 4 : 0));
        QCOMPARE(lobby.nick, away ? QStringLiteral("太郎(アイドル中)") : QStringLiteral("太郎"));
    }

    void awayAndBackRestoresExactly()
    {
        FakeLobby lobby;
        lobby.status = 2;   // "休憩中"
        TIdleCheck check;
        check.check(900001, 15, lobby);
        check.check(1000000, 15, lobby);   // still away: nothing more is sent
        QCOMPARE(lobby.calls, (QStringList{"status:4", "nick:太郎(アイドル中)"}));
        // The status seen before going away is kept so that coming back can restore it.
        QCOMPARE(check.savedStatus(), quint8(2));

        lobby.nick = QStringLiteral("花子");   // changed by the user meanwhile
        lobby.calls.clear();
        // An idle time of 5 ms is below any threshold. Coming back restores the saved status and
        // the nickname held before going away, which overwrites the change made in the meantime.
        check.check(5, 15, lobby);
        QCOMPARE(lobby.calls, (QStringList{"status:2", "nick:太郎"}));
        QVERIFY(!check.isIdle());
        // A second active check sends nothing more.
        check.check(5, 15, lobby);
        QCOMPARE(lobby.calls.size(), 2);
    }

    void watchFollowsTheLogin()
    {
        RecordingPlatform platform;
        RecordingDialogs dialogs;
        ScopedPlatform scopedPlatform(&platform);
        ScopedDialogs scopedDialogs(&dialogs);
        FakeLobby lobby;
        TIdleWatch watch(&lobby, nullptr);
        watch.setLibraryPath(QStringLiteral("/base/libIdleTracker.so"));
        // The tick interval defaults to 1000 ms.
        QCOMPARE(watch.interval(), 1000);

        // Starting with checking on loads the idle library from the set path through the platform,
        // initialises it once and starts the timer; no message is shown when the load succeeds.
        watch.start(true, 15);
        QCOMPARE(platform.idleLibraryPath, QStringLiteral("/base/libIdleTracker.so"));
        QCOMPARE(platform.idle.init, 1);
        QVERIFY(watch.isTimerRunning());
        QVERIFY(dialogs.messages.isEmpty());

        platform.idle.idle = 900001;
        // tick() runs one check at once, without waiting for the timer.
        watch.tick();
        QCOMPARE(lobby.status, quint8(4));

        // Logging out while away ends tracking and leaves status and nickname.
        watch.stop();
        // stop() shuts the tracker down once and stops the timer, but sends no status or nickname
        // back.
        QCOMPARE(platform.idle.exit, 1);
        QVERIFY(!watch.isTimerRunning());
        QCOMPARE(lobby.nick, QStringLiteral("太郎(アイドル中)"));
        // A tick after stop must not read the idle time at all.
        const int reads = platform.idle.reads;
        watch.tick();
        QCOMPARE(platform.idle.reads, reads);

        // The next login starts with a clear flag and a fresh tracker.
        lobby.nick = QStringLiteral("太郎");
        lobby.status = 0;
        platform.idle.idle = 0;
        watch.start(true, 15);
        // A new start initialises the tracker again, so init reaches 2.
        QCOMPARE(platform.idle.init, 2);
        QVERIFY(!watch.idleCheck().isIdle());
        watch.tick();
        // The two calls are the status and nickname from the earlier away; the active tick after
        // the restart adds none.
        QVERIFY(lobby.calls.size() == 2);   // only the earlier away
    }

    void timerChecksOnItsOwn()
    {
        RecordingPlatform platform;
        ScopedPlatform scopedPlatform(&platform);
        FakeLobby lobby;
        TIdleWatch watch(&lobby, nullptr);
        // A 10 ms interval lets the real timer drive the checks, while QTRY_COMPARE_WITH_TIMEOUT
        // keeps the event loop running for up to 5 s.
        watch.setInterval(10);
        platform.idle.idle = 60001;
        // At one minute, 60001 ms is just over the 60000 ms limit.
        watch.start(true, 1);
        QTRY_COMPARE_WITH_TIMEOUT(lobby.status, quint8(4), 5000);
        platform.idle.idle = 0;
        // Once the idle time drops to 0, the next timer tick restores the status, and the nickname
        // returns with it.
        QTRY_COMPARE_WITH_TIMEOUT(lobby.status, quint8(0), 5000);
        QCOMPARE(lobby.nick, QStringLiteral("太郎"));
    }

    void idleCheckOffAndOn()
    {
        RecordingPlatform platform;
        ScopedPlatform scopedPlatform(&platform);
        FakeLobby lobby;
        TIdleWatch watch(&lobby, nullptr);
        // With checking off, start neither loads the library (the recorded path stays null) nor
        // starts the timer.
        watch.start(false, 15);
        QVERIFY(platform.idleLibraryPath.isNull());
        QVERIFY(!watch.isTimerRunning());

        // Turned on in the options while logged in.
        watch.setOptions(true, 1);
        QCOMPARE(platform.idle.init, 1);
        QVERIFY(watch.isTimerRunning());
        platform.idle.idle = 60001;
        watch.tick();
        QCOMPARE(lobby.status, quint8(4));

        // Turning checking off stops the timer.
        watch.setOptions(false, 1);
        QVERIFY(!watch.isTimerRunning());

        // Options confirmed while logged out change nothing.
        watch.stop();
        // After stop, turning checking on neither starts the timer nor initialises the tracker
        // again.
        watch.setOptions(true, 15);
        QVERIFY(!watch.isTimerRunning());
        QCOMPARE(platform.idle.init, 1);
    }

    void libraryThatCannotLoad()
    {
        RecordingPlatform platform;
        RecordingDialogs dialogs;
        ScopedPlatform scopedPlatform(&platform);
        ScopedDialogs scopedDialogs(&dialogs);
        // The fake refuses the library, so start shows a single message with no icon and keeps no
        // tracker.
        platform.idleLibraryLoads = false;
        FakeLobby lobby;
        TIdleWatch watch(&lobby, nullptr);
        watch.start(true, 15);
        QCOMPARE(dialogs.messages, QStringList{"IdleTracker.dllが読み込めません"});
        QCOMPARE(dialogs.icons, QList<Dialogs::Icon>{Dialogs::NoIcon});
        QVERIFY(!watch.hasTracker());
        watch.tick();   // nothing to call into
        QVERIFY(lobby.calls.isEmpty());
        // Not asked again during the same login.
        watch.setOptions(true, 15);
        // The count is still the single message from start.
        QCOMPARE(dialogs.messages.size(), 1);
    }

    void logoutDuringTheMessage()
    {
        RecordingPlatform platform;
        RecordingDialogs dialogs;
        ScopedPlatform scopedPlatform(&platform);
        ScopedDialogs scopedDialogs(&dialogs);
        platform.idleLibraryLoads = false;
        FakeLobby lobby;
        TIdleWatch watch(&lobby, nullptr);
        // The message callback runs while start is showing the error, so stop happens in the
        // middle of start; afterwards the watch must be neither timing nor active.
        dialogs.onMessage = [&watch] { watch.stop(); };
        watch.start(true, 15);
        QVERIFY(!watch.isTimerRunning());
        QVERIFY(!watch.isActive());
    }

    void builtLibraryWithoutDisplay()
    {
        // This uses the real library built next to the test binary's folder.
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .absoluteFilePath(QStringLiteral("../idletracker/libIdleTracker.so"));
        if (!QFileInfo::exists(path))
            QSKIP("the idle library has not been built");
        const QByteArray display = qgetenv("DISPLAY");
        // With DISPLAY unset, the loaded library must still answer, reporting 0 ms of idle time.
        qunsetenv("DISPLAY");
        {
            TIdleTracker tracker(path);
            QVERIFY(tracker.isLoaded());
            QCOMPARE(tracker.idleTime(), quint32(0));
        }
        // DISPLAY is put back only if it was set, because qgetenv gives a null array for an unset
        // variable.
        if (!display.isNull())
            qputenv("DISPLAY", display);
        // A path that cannot be loaded leaves the tracker unloaded, and idleTime still returns 0.
        TIdleTracker missing(QStringLiteral("/nonexistent/libIdleTracker.so"));
        QVERIFY(!missing.isLoaded());
        QCOMPARE(missing.idleTime(), quint32(0));
    }
};

QTEST_MAIN(TestIdleTracker)
#include "tst_idletracker.moc"
