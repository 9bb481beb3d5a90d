// One copy per user: a second start of the program brings the running copy's
// window forward and ends without showing or saving anything. Real processes:
// this test program starts itself again in a child role.
#include "SingleInstance.h"
#include "StartUp.h"
#include "support_shell.h"

#include <QApplication>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {
const char *kRoleVariable = "ZW_SINGLE_INSTANCE_ROLE";

// The child roles:
//   start    the program's start sequence in the current folder
//   hold     takes the key, says "primary" (or "secondary"), waits for a request to
//            come forward, says "activated" and ends
//   crash    takes the key and ends at once without letting it go
int runChild(const QByteArray &role, int argc, char **argv)
{
    QApplication app(argc, argv);
    if (role == "start")
        return RunZawameki(app);
    TSingleInstance instance(QStringLiteral("Zawameki"));
    const bool primary = instance.tryAcquire();
    std::printf("%s\n", primary ? "primary" : "secondary");
    std::fflush(stdout);
    if (role == "crash")
        ::_exit(primary ? 0 : 1);
    if (!primary)
        return 1;
    instance.OnActivateRequest = [&app] {
        std::printf("activated\n");
        std::fflush(stdout);
        app.quit();
    };
    QTimer::singleShot(20000, &app, [&app] { app.exit(2); });
    return app.exec();
}
}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
public:
    QTemporaryDir runtime;

private:
    QProcess *child(const QByteArray &role, const QString &folder = {})
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        if (!folder.isEmpty())
            p->setWorkingDirectory(folder);
        p->start(QCoreApplication::applicationFilePath(), {});
        return p;
    }

private Q_SLOTS:
    void initTestCase();
    void secondStartBringsFirstForward();
    void keyHeldUntilTheFirstEnds();
    void keyOfACrashedCopyIsFree();
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QCOMPARE(TSingleInstance::runtimeFolder(), runtime.path());
}

void TestSingleInstance::secondStartBringsFirstForward()
{
    Shell s;
    TMainForm &form = s.show();
    TSingleInstance first(QStringLiteral("Zawameki"));
    QVERIFY(first.tryAcquire());
    first.OnActivateRequest = [&form] { form.BringForward(); };
    form.showMinimized();
    QVERIFY(form.isMinimized());

    // The second copy starts in a folder of its own.
    QTemporaryDir secondFolder;
    QProcess *second = child("start", secondFolder.path());
    QVERIFY(second->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // It ended without writing anything.
    QVERIFY(QDir(secondFolder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The first copy came forward.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isMinimized(), 5000);
    QVERIFY(form.isVisible());
    QVERIFY(s.platform.broughtToFront.contains(&form));
}

void TestSingleInstance::keyHeldUntilTheFirstEnds()
{
    QProcess *holder = child("hold");
    QVERIFY(holder->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(holder->canReadLine(), 20000);
    QCOMPARE(holder->readLine().trimmed(), QByteArray("primary"));

    {
        TSingleInstance second(QStringLiteral("Zawameki"));
        QVERIFY(!second.tryAcquire());
        QVERIFY(second.notifyRunning());
    }
    QTRY_VERIFY_WITH_TIMEOUT(holder->state() == QProcess::NotRunning, 20000);
    QCOMPARE(holder->readAll().trimmed(), QByteArray("activated"));
    QCOMPARE(holder->exitCode(), 0);

    // The key is free again.
    TSingleInstance next(QStringLiteral("Zawameki"));
    QVERIFY(next.tryAcquire());
    // Another key is another program.
    TSingleInstance other(QStringLiteral("Other"));
    QVERIFY(other.tryAcquire());
}

void TestSingleInstance::keyOfACrashedCopyIsFree()
{
    QProcess *crashed = child("crash");
    QVERIFY(crashed->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(crashed->state() == QProcess::NotRunning, 20000);
    QCOMPARE(crashed->readAll().trimmed(), QByteArray("primary"));
    TSingleInstance next(QStringLiteral("Zawameki"));
    QVERIFY(QFile::exists(next.lockPath()));   // left behind
    QVERIFY(next.tryAcquire());
    // ...and its socket too: the new holder hears the next start.
    bool activated = false;
    next.OnActivateRequest = [&activated] { activated = true; };
    TSingleInstance probe(QStringLiteral("Zawameki"));
    QVERIFY(!probe.tryAcquire());
    QVERIFY(probe.notifyRunning());
    QTRY_VERIFY_WITH_TIMEOUT(activated, 5000);
}

int main(int argc, char **argv)
{
    const QByteArray role = qgetenv(kRoleVariable);
    if (!role.isEmpty())
        return runChild(role, argc, argv);
    QApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
