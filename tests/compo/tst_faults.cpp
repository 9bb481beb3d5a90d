// Faults from outside: a transfer whose sending process is killed, a client
// process killed while it is in a room, a server that disappears. The other
// side is a child process (this executable started again, see child_process.h)
// so that it can really be killed with SIGKILL.
#include "child_process.h"

#include "ZWClient.h"
#include "ZWFileTransfer.h"
#include "ZWServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Milliseconds that each wait in this file allows. The resumed transfer gets its own 60000 ms wait
// further down.
constexpr int Timeout = 20000;

// Returns the SHA-256 of the first limit bytes of the file, or of the whole file when limit is
// negative. It reads at most 1 MiB per step and stops early at the end of a shorter file. A file
// that cannot be opened gives an empty result.
QByteArray fileDigest(const QString &path, qint64 limit = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    qint64 left = limit < 0 ? f.size() : limit;
    while (left > 0) {
        const QByteArray chunk = f.read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty())
            break;
        h.addData(chunk);
        left -= chunk.size();
    }
    return h.result();
}

// Writes size pseudo-random bytes from a fixed seed, so every run produces the same content.
// Returns false if the file cannot be opened or any write comes up short.
bool writeRandomFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator gen(7);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // 1 << 20 is a multiple of 4, so the block is refilled with exactly 262144 whole 32-bit
        // words on each pass.
        gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // Only the last chunk can be shorter than the block. A 48 MiB file is 48 full blocks; a
        // 1.5 MiB file would be one full block and then half of the next.
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// A lobby client in this process that records what happens to it.
struct Watcher {
    TZWClient client;
    // Text records in arrival order, such as "out victim" or "leader member". The room test
    // compares their positions to check ordering.
    QStringList events;
    // Counts OnLogOut reports. The server tests expect exactly one per lost connection, plus one
    // more for a failed reconnect.
    int logOuts = 0;
    // Maps room number to member count, updated from room notifications. A removed room is erased,
    // so value() on it yields 0.
    QMap<qint32, qint32> rooms;

    explicit Watcher(quint16 port)
    {
        client.SetAddr(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.OnLogOut = [this](TZWClient *) { ++logOuts; };
        client.OnUserLogout = [this](TZWClient *, TUser *u) { events << "out " + QString::fromLatin1(u->ID); };
        client.OnRoomInOut = [this](TZWClient *, TUser *u, const QString &io) {
            events << "room " + io + " " + QString::fromLatin1(u->ID);
        };
        client.OnSetLeader = [this](TZWClient *, TUser *u) { events << "leader " + QString::fromLatin1(u->ID); };
        client.OnRoomNotify = [this](TZWClient *, const TRoomPayload &r, int kind) {
            if (kind == TZWClient::rnAdded || kind == TZWClient::rnUpdated)
                rooms.insert(r.Room, r.Members);
            else if (kind == TZWClient::rnRemoved)
                rooms.remove(r.Room);
        };
    }
    // Starts a login, then runs the event loop in 20 ms slices until one of three things happens:
    // the client is logged in, the deadline passes, or a logout is reported. A logout ends the
    // wait early when login fails.
    bool login(const QByteArray &id)
    {
        client.Connect(id, "pw", id + "-nick");
        QDeadlineTimer deadline(Timeout);
        while (!client.LoggedIn() && !deadline.hasExpired() && logOuts == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return client.LoggedIn();
    }
};
}

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedSenderKeepsPartialFileAndResumeCompletesIt();
    void killedClientLeavesRoomAndLists_data();
    void killedClientLeavesRoomAndLists();
    void vanishedServerIsReportedByEveryClient_data();
    void vanishedServerIsReportedByEveryClient();
};

void TestFaults::killedSenderKeepsPartialFileAndResumeCompletesIt()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString source = tmp.filePath(QStringLiteral("big.bin"));
    const qint64 size = 48LL * 1024 * 1024;
    QVERIFY(writeRandomFile(source, size));
    const QString saveDir = tmp.filePath(QStringLiteral("save"));
    QVERIFY(QDir().mkpath(saveDir));

    // The sender is another process; it is killed while the data flows.
    child::ChildProcess sender;
    // The child gets the source path plus the receiver ID and key that the offer below carries, so
    // this receiver's request matches its send job.
    QVERIFY(sender.start(QStringLiteral("send"), {source, QStringLiteral("bob"), QStringLiteral("KEY1")}));
    QVERIFY(sender.port() != 0);

    TZWFTManager receiver;
    receiver.SaveDir = saveDir;
    int ends = 0;
    bool completed = true;
    receiver.OnTransEnd = [&](TFTThread *job, qint64, int) {
        ++ends;
        completed = job->Completed;
    };
    TFTInfo offer;
    offer.SenderID = "alice";
    offer.ReceiverID = "bob";
    offer.SenderAddress = "127.0.0.1";
    offer.Port = sender.port();
    offer.Key = "KEY1";
    offer.FileName = "big.bin";
    offer.FileSize = size;
    // QPointer because the job object may be released once it ends; the wait below checks it is
    // still alive before reading Transferred.
    QPointer<TFTThread> job = receiver.AddReceiveTask(offer);
    // Saved before the kill, because a completed job changes LocalPath to the final name. The
    // checks after the kill need the incomplete file's path.
    const QString partial = job->LocalPath;
    // Kills only after at least 512 KiB has arrived, so the partial file is guaranteed non-empty.
    QTRY_VERIFY_WITH_TIMEOUT(job && job->Transferred >= 512 * 1024, Timeout);
    sender.kill();
    // Exactly one end report, for the receive job, follows the broken connection.
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, Timeout);

    // The partial file stays, holds a true beginning of the file, and is not complete.
    QVERIFY(!completed);
    QVERIFY2(QFile::exists(partial), qPrintable(partial));
    const qint64 held = QFileInfo(partial).size();
    QVERIFY(held >= 512 * 1024);
    // Together with the check above, this places the kill strictly inside the transfer.
    QVERIFY2(held < size, "the transfer ended before the sender was killed");
    // The held bytes must equal the source's first held bytes. For example, 3 MiB held is compared
    // with the digest of the source's first 3 MiB.
    QCOMPARE(fileDigest(partial), fileDigest(source, held));

    // A new offer from a live sender, resumed into the partial file.
    TZWFTManager again;
    // Port 0 lets the manager pick any free port; ListeningPort() reports it once AddSendTask has
    // opened the socket.
    again.ListenPort = 0;
    TFTInfo second = offer;
    second.Key = "KEY2";
    again.AddSendTask(second, source);
    second.Port = again.ListeningPort();
    // ResumePos is one more than the byte count already held: 1001 means 1000 bytes held, and 0
    // means a fresh transfer.
    second.ResumePos = held + 1;
    // Passing the partial path makes the job append to that file instead of creating a new
    // incomplete file.
    receiver.AddReceiveTask(second, partial);
    // Longer limit, since this time the remaining part of 48 MiB has to move.
    QTRY_COMPARE_WITH_TIMEOUT(ends, 2, 60000);
    QVERIFY(completed);
    const QString done = QDir(saveDir).filePath(QStringLiteral("big.bin"));
    QCOMPARE(QFileInfo(done).size(), size);
    QCOMPARE(fileDigest(done), fileDigest(source));
    // Completion moves the partial file to its final name in saveDir, so the old path no longer
    // exists.
    QVERIFY(!QFile::exists(partial));
}

void TestFaults::killedClientLeavesRoomAndLists_data()
{
    QTest::addColumn<bool>("otherMember");
    QTest::newRow("leader with another member") << true;
    QTest::newRow("alone in its room") << false;
}

void TestFaults::killedClientLeavesRoomAndLists()
{
    // true: the victim leads room 7 while a second client is in it. false: the victim is alone
    // there.
    QFETCH(bool, otherMember);
    TZWServer server;
    server.SetListenAddress(QStringLiteral("127.0.0.1"));
    server.SetListenPort(0);
    server.SetMaxClients(50);
    server.SetActive(true);
    const quint16 port = server.ListeningPort();
    QVERIFY(port != 0);

    Watcher lobby(port);
    QVERIFY(lobby.login("lobby"));

    // The victim logs in from its own process and opens room 7.
    child::ChildProcess victim;
    QVERIFY(victim.start(QStringLiteral("client"), {QString::number(port), QStringLiteral("victim"), QStringLiteral("7")}));
    // The child prints READY once it has logged in and opened room 7.
    QCOMPARE(victim.lastLine(), QByteArray("READY"));
    // One member in room 7, as seen from the lobby, means the victim's room exists.
    QTRY_COMPARE_WITH_TIMEOUT(lobby.rooms.value(7), 1, Timeout);

    std::unique_ptr<Watcher> member;
    if (otherMember) {
        member = std::make_unique<Watcher>(port);
        QVERIFY(member->login("member"));
        member->client.EnterRoom(7, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(member->client.InRoom(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(lobby.rooms.value(7), 2, Timeout);
    }
    QVERIFY(lobby.client.FindUser("victim"));
    // Logged-in users are the lobby, the victim, and the member if there is one.
    QCOMPARE(server.LoggedInCount(), otherMember ? 3 : 2);

    victim.kill();

    // The server notices the dead connection and drops its login count by one.
    QTRY_COMPARE_WITH_TIMEOUT(server.LoggedInCount(), otherMember ? 2 : 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!lobby.client.FindUser("victim"), Timeout);
    QVERIFY(lobby.events.contains("out victim"));
    if (otherMember) {
        QTRY_VERIFY_WITH_TIMEOUT(!member->client.FindUser("victim"), Timeout);
        // Room 7 survives with only the member left in it.
        QTRY_COMPARE_WITH_TIMEOUT(lobby.rooms.value(7), 1, Timeout);
        // The member saw the victim leave the room and became its leader, before the victim left the lobby.
        const QStringList seen = member->events;
        // Position of the room-leave event; the leader change and the lobby logout must both come
        // after it.
        const qsizetype left = seen.indexOf("room Out victim");
        QVERIFY2(left >= 0, qPrintable(seen.join('|')));
        QVERIFY(seen.indexOf("leader member") > left);
        QVERIFY(seen.indexOf("out victim") > left);
        // The member is still recorded in room 7 after it takes over as leader.
        QCOMPARE(member->client.FindUser("member")->Room, 7);
    } else {
        // A room whose only member vanished is reported as removed.
        QTRY_VERIFY_WITH_TIMEOUT(!lobby.rooms.contains(7), Timeout);
        // The number can be used again.
        Watcher next(port);
        QVERIFY(next.login("next"));
        TRoomRecord r;
        r.Room = 7;
        r.Leader = "next";
        r.Name = "again";
        r.MaxMembers = 4;
        next.client.CreateRoom(r);
        QTRY_VERIFY_WITH_TIMEOUT(next.client.InRoom(), Timeout);
    }
    // The lobby client itself was never logged out by any of this.
    QCOMPARE(lobby.logOuts, 0);
}

void TestFaults::vanishedServerIsReportedByEveryClient_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server process killed") << QStringLiteral("kill");
    QTest::newRow("server process ends") << QStringLiteral("exit");
    QTest::newRow("server stopped in this process") << QStringLiteral("stop");
}

void TestFaults::vanishedServerIsReportedByEveryClient()
{
    QFETCH(QString, how);
    child::ChildProcess remote;
    TZWServer local;
    quint16 port = 0;
    // "stop" runs a server in this process and deactivates it. The other two cases start a child
    // server and either kill it or let it exit.
    if (how == QLatin1String("stop")) {
        local.SetListenAddress(QStringLiteral("127.0.0.1"));
        local.SetListenPort(0);
        local.SetActive(true);
        port = local.ListeningPort();
    } else {
        QVERIFY(remote.start(QStringLiteral("serve")));
        port = remote.port();
    }
    QVERIFY(port != 0);

    std::vector<std::unique_ptr<Watcher>> clients;
    // Five clients; the first two then join room 3, so the loss is checked both in a room and in
    // the lobby.
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Watcher>(port));
        QVERIFY(clients.back()->login("user" + QByteArray::number(i)));
    }
    // Some of them in a room, one mid-way through a line.
    TRoomRecord r;
    r.Room = 3;
    r.Leader = "user0";
    r.Name = "room";
    r.MaxMembers = 8;
    clients[0]->client.CreateRoom(r);
    QTRY_VERIFY_WITH_TIMEOUT(clients[0]->client.InRoom(), Timeout);
    clients[1]->client.EnterRoom(3, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(clients[1]->client.InRoom(), Timeout);

    if (how == QLatin1String("kill"))
        remote.kill();
    else if (how == QLatin1String("exit"))
        QCOMPARE(remote.stop(), 0);
    else
        local.SetActive(false);

    for (const auto &c : clients) {
        // Each client must report exactly one logout, end up not logged in, and reach the closed
        // state.
        QTRY_COMPARE_WITH_TIMEOUT(c->logOuts, 1, Timeout);
        QVERIFY(!c->client.LoggedIn());
        QCOMPARE(c->client.State(), TZWClient::csClosed);
    }
    // Nothing more is reported afterwards, and a new login attempt fails cleanly.
    QTest::qWait(200);
    for (const auto &c : clients)
        QCOMPARE(c->logOuts, 1);
    int loginError = 0;
    // Replaces only the login-error handler; OnLogOut still counts, which is why logOuts reaches 2
    // below.
    clients[0]->client.OnLoginError = [&](TZWClient *, int e) { loginError = e; };
    clients[0]->client.Connect("user0", "pw", "again");
    // No server is listening any more, so the attempt must fail with the no-connection code rather
    // than hang.
    QTRY_COMPARE_WITH_TIMEOUT(loginError, TZWClient::LoginErrNoConnection, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(clients[0]->logOuts, 2, Timeout);
}

int main(int argc, char **argv)
{
    // A non-negative result ends the process with that code; a negative one leaves the arguments
    // to the test runner.
    const int rc = child::childMain(argc, argv);
    if (rc >= 0)
        return rc;
    QCoreApplication app(argc, argv);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
