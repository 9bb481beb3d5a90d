// The zawameki-server program as a process: its flags and settings file, its
// log lines, its exit codes and its stop on SIGINT and SIGTERM.
#include "server_rawclient.h"

#include "Sjis.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace servertest;

namespace {
// A port nobody listens on at the moment.
quint16 freePort()
{
    // Binding to port 0 lets the system pick an unused port. The probe closes when it goes out of
    // scope, so the server can bind that number afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// Wraps a running server and gathers everything it writes to standard output into out. Later waits
// can then search the whole log so far, not only the newest chunk.
struct ServerProcess {
    QProcess process;
    // All standard output bytes so far, decoded as UTF-8 each time they are searched.
    QByteArray out;

    explicit ServerProcess(const QString &workDir = {})
    {
        // An empty workDir leaves the child in the test's own working directory.
        // settingsFileAndFlags passes a folder here so that a settings file in it is found, or
        // deliberately not found.
        if (!workDir.isEmpty())
            process.setWorkingDirectory(workDir);
        // The lambda captures this, so the object must not move while the process runs. Here it is
        // only ever a local variable.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
    }
    ~ServerProcess()
    {
        // Ends a server that a failed check left running, so it frees its port and does not
        // outlive the test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Succeeds only once the process is up and its log holds the started line. A start error, such
    // as a taken port, makes waitFor time out and start return false.
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(ZW_SERVER_BIN), args);
        return process.waitForStarted(5000) && waitFor("サーバを起動しました");
    }
    bool waitFor(const QString &text)
    {
        return waitUntil([&] { return QString::fromUtf8(out).contains(text); });
    }
    bool waitExit()
    {
        // Gives the server up to 15000 to go down after a signal. The caller checks the exit
        // status and code afterwards.
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000);
    }
    // Splits at line feeds and drops empty pieces, so a trailing newline adds no empty last line.
    QStringList lines() const { return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs the program to its end; returns exit code, standard output and error.
struct RunResult {
    // Stays -1 when the run timed out or crashed, so tests expecting 0, 1 or 2 fail in those
    // cases.
    int code = -1;
    QString out, err;
};
RunResult runToEnd(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ZW_SERVER_BIN), args);
    RunResult r;
    // A run that has not ended after 15000 ms is killed and the untouched result is returned. A
    // hung program therefore fails a comparison instead of stalling the test.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode means nothing after a crash, so a crash reports -1 instead.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the file opened and every byte was written; a short write counts as a failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
}

// QTest runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TestServerProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpPrintsUsage();
    void badArgumentsExitWithUsage_data();
    void badArgumentsExitWithUsage();
    void portInUseExitsWithStartError();
    void signalStopsServer_data();
    void signalStopsServer();
    void settingsFileAndFlags_data();
    void settingsFileAndFlags();
    void logsLoginNicknameAndKeepAliveDrop();
};

void TestServerProgram::helpPrintsUsage()
{
    const RunResult r = runToEnd({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.startsWith(QLatin1String("Usage: zawameki-server")));
    QVERIFY(r.out.contains(QLatin1String("--keepalive-seconds")));
    QVERIFY(r.err.isEmpty());
}

void TestServerProgram::badArgumentsExitWithUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown flag") << QStringList{"--verbose"} << "unknown argument \"--verbose\"";
    QTest::newRow("stray word") << QStringList{"5656"} << "unknown argument \"5656\"";
    QTest::newRow("port not a number") << QStringList{"--port", "abc"} << "--port needs a whole number";
    // 70000 is above 65535, the largest port number, so the port message is the same as for text
    // that is not a number.
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << "--port needs a whole number";
    QTest::newRow("port missing value") << QStringList{"--port"} << "--port needs a value";
    QTest::newRow("negative max clients") << QStringList{"--max-clients=-1"} << "--max-clients needs a whole number";
    QTest::newRow("max clients above limit") << QStringList{"--max-clients", "201"} << "--max-clients needs a whole number";
    QTest::newRow("keep-alive of zero") << QStringList{"--keepalive-seconds", "0"} << "--keepalive-seconds needs a whole number";
    QTest::newRow("login message missing value") << QStringList{"--login-message"} << "--login-message needs a value";
    QTest::newRow("settings file missing") << QStringList{"--ini", "/nonexistent/Zawameki.ini"} << "not found";
}

void TestServerProgram::badArgumentsExitWithUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const RunResult r = runToEnd(args);
    // Exit code 2 marks a usage error, unlike the 1 for a start failure below. The usage text must
    // go to standard error, with nothing on standard output.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains(QLatin1String("Usage: zawameki-server")));
    QVERIFY(r.out.isEmpty());
}

void TestServerProgram::portInUseExitsWithStartError()
{
    // holder listens on the port for the whole test, so the server's own listen on that port has
    // to fail.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    const QString port = QString::number(holder.serverPort());
    const RunResult r = runToEnd({QStringLiteral("--port"), port});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QLatin1String("Server Start Error")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("サーバが起動できませんでした\n既にポート ") + port
                           + QStringLiteral(" が使われてる可能性があります")));
    QVERIFY(!r.out.contains(QStringLiteral("サーバを起動しました")));
}

void TestServerProgram::signalStopsServer_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestServerProgram::signalStopsServer()
{
    QFETCH(int, signal);
    const quint16 port = freePort();
    ServerProcess server;
    QVERIFY(server.start({QStringLiteral("--port"), QString::number(port)}));
    RawClient alice;
    // The test waits for both the client's login and the server's login log line. That way the
    // signal arrives while a logged-in connection is open.
    QCOMPARE(codesOf(alice.login(port, "alice")).last(), int(PING));
    QVERIFY(server.waitFor(QStringLiteral("ID: alice(alice-nick)さんがログインしました")));

    // processId is cast to pid_t for the POSIX kill call, which returns 0 once the signal has been
    // sent.
    QCOMPARE(::kill(pid_t(server.process.processId()), signal), 0);
    QVERIFY(server.waitExit());
    // A normal exit with code 0 shows the program handled the signal itself rather than being
    // ended by it.
    QCOMPARE(server.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process.exitCode(), 0);
    // Reads output that came after the last readyRead handler ran, so the stop line is present
    // before lines() is checked.
    server.out += server.process.readAllStandardOutput();
    QVERIFY(server.lines().last().endsWith(QStringLiteral(": サーバを停止しました")));
    // Connections are closed by the stop, without logout lines.
    QVERIFY(alice.waitClosed());
    QVERIFY(!QString::fromUtf8(server.out).contains(QStringLiteral("ログアウト")));
}

void TestServerProgram::settingsFileAndFlags_data()
{
    QTest::addColumn<bool>("iniFlag");        // --ini PATH instead of the current folder
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("answer");   // to the handshake
    QTest::addColumn<QByteArray>("loginMsg"); // null: none expected
    // The file sets MAXCLIENTS=0 and no flag is given, so the handshake must answer
    // ZW_SERVER_FULL. This must hold whether the file is found in the working folder or through
    // --ini.
    QTest::newRow("ini in the current folder") << false << QStringList{} << QByteArray(ZW_SERVER_FULL) << QByteArray();
    QTest::newRow("ini named by --ini") << true << QStringList{} << QByteArray(ZW_SERVER_FULL) << QByteArray();
    // --max-clients 3 replaces the file's 0, so the handshake succeeds, while the login message
    // still comes from the file.
    QTest::newRow("max clients from flag, message from ini")
        << false << QStringList{"--max-clients", "3"} << QByteArray(ZW_CONNECT_OK)
        << Sjis::encode(u"ようこそ\\n二行目です");
    QTest::newRow("flags override both")
        << true << QStringList{"--max-clients", "3", "--login-message", "案内\\nです"} << QByteArray(ZW_CONNECT_OK)
        << Sjis::encode(u"案内\\nです");
    // The check uses isEmpty, so this empty array means no LOGIN_MSG is expected. The empty flag
    // value suppresses the file's message.
    QTest::newRow("empty message flag sends none")
        << false << QStringList{"--max-clients=3", "--login-message="} << QByteArray(ZW_CONNECT_OK) << QByteArray("");
}

void TestServerProgram::settingsFileAndFlags()
{
    QFETCH(bool, iniFlag);
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, loginMsg);
    // dir holds the settings file. In --ini rows, elsewhere becomes the working folder, so the
    // file can only be found through the flag.
    QTemporaryDir dir, elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const quint16 port = freePort();
    // Names in other case than the program writes them; Shift-JIS, CR LF.
    const QByteArray ini = "[General]\r\nServerMode=1\r\n[server]\r\nlistenport=" + QByteArray::number(port)
                           + "\r\nMAXCLIENTS=0\r\nLoginMessage=" + Sjis::encode(u"ようこそ\\n二行目です") + "\r\n";
    const QString iniPath = dir.filePath(QStringLiteral("Zawameki.ini"));
    QVERIFY(writeFile(iniPath, ini));

    ServerProcess server(iniFlag ? elsewhere.path() : dir.path());
    QStringList args = flags;
    if (iniFlag)
        args << QStringLiteral("--ini") << iniPath;
    QVERIFY(server.start(args));

    RawClient c;
    QVERIFY(c.connectTo(port));
    QCOMPARE(c.takeLine(), QByteArray(ZW_GREETING));
    c.sendRaw(ZW_CONNECT);
    QCOMPARE(c.takeLine(), answer);
    // Login is tried only after ZW_CONNECT_OK; for a full server, the answer check is the whole
    // test.
    if (answer != ZW_CONNECT_OK)
        return;
    const QList<Msg> got = c.loginOnly("alice", "a");
    const QList<int> codes = codesOf(got);
    // LOGIN_MSG must appear exactly when a message is expected, and its payload must equal the
    // row's Shift-JIS bytes.
    QCOMPARE(codes.contains(LOGIN_MSG), !loginMsg.isEmpty());
    if (!loginMsg.isEmpty())
        QCOMPARE(got[codes.indexOf(LOGIN_MSG)].payload, loginMsg);
}

void TestServerProgram::logsLoginNicknameAndKeepAliveDrop()
{
    const quint16 port = freePort();
    ServerProcess server;
    // A one-second keep-alive lets the unanswered pings end the connection well within the 10000
    // ms waitClosed below.
    QVERIFY(server.start({QStringLiteral("--port"), QString::number(port), QStringLiteral("--keepalive-seconds"),
                          QStringLiteral("1")}));
    RawClient alice;
    QCOMPARE(codesOf(alice.login(port, "alice", Sjis::encode(u"アリス"))).last(), int(PING));
    QVERIFY(server.waitFor(QStringLiteral("ID: alice(アリス)さんがログインしました")));

    // A nickname with a line break stays on one log line.
    alice.sendData(USER_NOTIFY, notifyRecord(unNick, "two\nlines"));
    // The log writes the line feed in the nickname as '?'.
    QVERIFY(server.waitFor(QStringLiteral("ID: aliceさんのハンドルがtwo?linesに変わりました")));

    // Alice never answers the keep-alive pings: dropped within two checks.
    QVERIFY(alice.waitClosed(10000));
    QVERIFY(server.waitFor(QStringLiteral("ID: aliceさんがログアウトしました")));

    // Every log line must start with a yyyy/mm/dd hh:mm:ss stamp, a colon, a space and then a
    // non-space character.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: \\S"));
    const QStringList lines = server.lines();
    // Exactly the four awaited entries (start, login, nickname change and logout), with no other
    // lines.
    QCOMPARE(lines.size(), 4);
    for (const QString &line : lines)
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestServerProgram)
#include "tst_server_program.moc"
