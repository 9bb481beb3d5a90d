// The lobby server's listener, handshake, login, keep-alive and lifecycle,
// checked byte for byte from raw sockets on 127.0.0.1.
#include "server_rawclient.h"

#include "Sjis.h"

#include <QRegularExpression>
#include <QTcpServer>

using namespace servertest;

class TestServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void maxClientsIsClamped_data();
    void maxClientsIsClamped();
    void greetsAndRefusesBadHandshakes_data();
    void greetsAndRefusesBadHandshakes();
    void serverFullCountsOnlyLoggedInUsers();
    void newcomerSequenceAndWhatOthersSee();
    void loginMessageAndRoomsAreSentToNewcomer();
    void refusedIdsAreDisconnectedAndUnseen_data();
    void refusedIdsAreDisconnectedAndUnseen();
    void sameNicknameDifferentIdsBothLogIn();
    void messagesBeforeLoginAreIgnored();
    void closeBeforeLoginRaisesNothing();
    void logoutRaisesEventOnceAndTellsOthers();
    void keepAliveDropsSilentUserOnly();
    void pingIsAnsweredAndCountsAsAlive();
    void floodWithoutLineEndIsDiscarded();
    void unknownCodesAndLateLoginAreIgnored();
    void startFailureLeavesServerStopped();
    void stopClosesConnectionsWithoutLogoutEvents();
    void eventHandlerMayStopServerDuringLogout();
};

// Each row feeds SetMaxClients and names the value read back, so the setter clamps into 0..200.
// For example, 500 is stored as 200, -5 as 0, and 37 and 200 stay unchanged.
void TestServer::maxClientsIsClamped_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("above 200") << 500 << 200;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("in range") << 37 << 37;
    QTest::newRow("upper bound") << 200 << 200;
}

// The defaults are checked before the setter runs: 10 clients, port 5656, a keep-alive of 180000
// ms, inactive, and nobody logged in. Then the clamped value from the row is read back.
void TestServer::maxClientsIsClamped()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    TZWServer server;
    QCOMPARE(server.MaxClients(), 10);
    QCOMPARE(server.ListenPort(), 5656);
    QCOMPARE(server.KeepAliveInterval(), 180000);
    QVERIFY(!server.Active());
    QCOMPARE(server.LoggedInCount(), 0);
    server.SetMaxClients(value);
    QCOMPARE(server.MaxClients(), stored);
}

// Each row gives the fixture's client limit, one raw handshake line, and the single line the
// server must answer. An unknown head is echoed after "UNKNOWN COMMAND: " as head, slash, version,
// so "HELLO" with no version comes back as "HELLO/". A right head with a version other than 1.1,
// or with none, gets INVALID_VERSION.
void TestServer::greetsAndRefusesBadHandshakes_data()
{
    QTest::addColumn<int>("maxClients");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("unknown word") << 10 << QByteArray("HELLO\r\n") << QByteArray("UNKNOWN COMMAND: HELLO/\r\n");
    QTest::newRow("unknown head with version")
        << 10 << QByteArray("ZAWAMEKI SERVER/1.1\r\n") << QByteArray("UNKNOWN COMMAND: ZAWAMEKI SERVER/1.1\r\n");
    QTest::newRow("wrong version") << 10 << QByteArray("ZAWAMEKI CONNECT/1.2\r\n")
                                   << QByteArray("CONNECT ERROR/INVALID_VERSION\r\n");
    QTest::newRow("no version") << 10 << QByteArray("ZAWAMEKI CONNECT\r\n")
                                << QByteArray("CONNECT ERROR/INVALID_VERSION\r\n");
    // A limit of 0 refuses even the very first connection, since no logged-in count can be below
    // it.
    QTest::newRow("max clients 0") << 0 << QByteArray("ZAWAMEKI CONNECT/1.1\r\n")
                                   << QByteArray("CONNECT ERROR/SERVER_FULL\r\n");
    QTest::newRow("accepted") << 10 << QByteArray("ZAWAMEKI CONNECT/1.1\r\n") << QByteArray("CONNECT OK\r\n");
}

void TestServer::greetsAndRefusesBadHandshakes()
{
    QFETCH(int, maxClients);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);
    ServerFixture f(maxClients);
    QVERIFY(f.start());
    RawClient c;
    QVERIFY(c.connectTo(f.port));
    // The server speaks first: its banner arrives before the client has sent a byte.
    QCOMPARE(c.takeLine(), QByteArray("ZAWAMEKI SERVER/1.1\r\n"));
    c.sendRaw(line);
    QCOMPARE(c.takeLine(), answer);
    // Only the accepted handshake keeps the socket open. Every refusal is the last line sent:
    // after the close, nothing is left queued or half read.
    if (answer == "CONNECT OK\r\n") {
        QVERIFY(!c.closed);
        return;
    }
    QVERIFY(c.waitClosed());
    QVERIFY(c.lines.isEmpty());
    QVERIFY(c.pending.isEmpty());
}

void TestServer::serverFullCountsOnlyLoggedInUsers()
{
    // A limit of one is enough to show that connections which have passed the handshake but not
    // logged in are not counted.
    ServerFixture f(1);
    QVERIFY(f.start());
    // Two connections pass the handshake: neither is logged in yet.
    RawClient one, two;
    QVERIFY(one.handshake(f.port));
    QVERIFY(two.handshake(f.port));
    // The limit is not tested again at login: both get in.
    QCOMPARE(codesOf(one.loginOnly("one", "n1")).first(), int(LOGIN_OK));
    QCOMPARE(codesOf(two.loginOnly("two", "n2")).first(), int(LOGIN_OK));
    QCOMPARE(f.server.LoggedInCount(), 2);

    // With two users logged in and a limit of 1, the third handshake is refused, because the check
    // is made against logged-in users at handshake time.
    RawClient three;
    QVERIFY(three.connectTo(f.port));
    // Drops the banner; only the reply to the handshake matters here.
    three.takeLine();
    three.sendRaw(ZW_CONNECT);
    QCOMPARE(three.takeLine(), QByteArray("CONNECT ERROR/SERVER_FULL\r\n"));
    QVERIFY(three.waitClosed());
}

// A newcomer gets LOGIN_OK with an empty payload, then a user list between BEGIN and END. The list
// holds users in login order with the newcomer last, and a PING follows. Users already present get
// one USER_IN carrying the same record.
void TestServer::newcomerSequenceAndWhatOthersSee()
{
    ServerFixture f;
    QVERIFY(f.start());
    auto alice = f.user("alice", "Alice");
    QVERIFY(alice);

    RawClient bob;
    const QList<Msg> got = bob.login(f.port, "bob", "Bob");
    QCOMPARE(codesOf(got), (QList<int>{LOGIN_OK, USERLIST_BEGIN, USERLIST_ITEM, USERLIST_ITEM, USERLIST_END, PING}));
    QCOMPARE(got[0].payload, QByteArray());
    const TUserRecord first = TUserRecord::fromBytes(got[2].payload);
    const TUserRecord second = TUserRecord::fromBytes(got[3].payload);
    QCOMPARE(first.ID, QByteArray("alice"));
    QCOMPARE(first.Nick, QByteArray("Alice"));
    QCOMPARE(second.ID, QByteArray("bob"));
    QCOMPARE(second.Nick, QByteArray("Bob"));
    QCOMPARE(second.Room, 0);
    QCOMPARE(second.Stat, quint8(0));
    // User records go out at their fixed size, whatever the length of the ID and nickname.
    QCOMPARE(got[2].payload.size(), TUserRecord::Size);
    // Login time "m/d(ddd) h:nn": no leading zeros on month, day and hour.
    static const QRegularExpression timeForm(QStringLiteral("^[1-9]\\d?/[1-9]\\d?\\(.+\\) (1?\\d|2[0-3]):[0-5]\\d$"));
    QVERIFY2(timeForm.match(Sjis::decode(second.LoginTime)).hasMatch(), second.LoginTime.constData());

    // Alice sees exactly one USER_IN for bob, with room 0 and status 0.
    const QList<Msg> seen = alice->sync();
    QCOMPARE(codesOf(seen), QList<int>{USER_IN});
    const TUserRecord in = TUserRecord::fromBytes(seen[0].payload);
    QCOMPARE(in.ID, QByteArray("bob"));
    QCOMPARE(in.Nick, QByteArray("Bob"));
    QCOMPARE(in.Room, 0);
    QCOMPARE(in.LoginTime, second.LoginTime);
    QCOMPARE(f.server.LoggedInCount(), 2);
}

void TestServer::loginMessageAndRoomsAreSentToNewcomer()
{
    ServerFixture f;
    // The "\\n" in the source is a backslash and an n, not a line break. The bytes are later
    // compared as sent, so the server passes the pair through untouched.
    const QByteArray message = Sjis::encode(u"ようこそ\\n二行目");
    f.server.SetLoginMsg(message);
    QVERIFY(f.start());
    auto alice = f.user("alice");
    QVERIFY(alice);
    // Alice's room has a password, so it should be listed as locked. Her status change to 2 should
    // appear in her user record.
    alice->sendData(ROOM_CREATE, roomRecord(5, "five", "pw"));
    alice->sendData(USER_NOTIFY, notifyRecord(unStat, "2"));
    // The sync makes the server handle alice's requests before the next login, so the newcomer's
    // lists are complete.
    alice->sync();
    auto carol = f.user("carol");
    QVERIFY(carol);
    carol->sendData(ROOM_CREATE, roomRecord(2, "two"));
    carol->sync();

    QList<QByteArray> ids;
    QList<qint32> userRooms;
    QList<int> stats;
    QList<qint32> rooms;
    RawClient bob;
    const QList<Msg> got = bob.login(f.port, "bob");
    // After the user list come the rooms, in creation order, then the login message, then the PING
    // that opens keep-alive.
    QCOMPARE(codesOf(got), (QList<int>{LOGIN_OK, USERLIST_BEGIN, USERLIST_ITEM, USERLIST_ITEM, USERLIST_ITEM,
                                      USERLIST_END, ROOM_ADDED, ROOM_ADDED, LOGIN_MSG, PING}));
    // Entries 2 to 4 are the three USERLIST_ITEM records between BEGIN and END.
    for (int i = 2; i <= 4; ++i) {
        const TUserRecord u = TUserRecord::fromBytes(got[i].payload);
        ids << u.ID;
        userRooms << u.Room;
        stats << u.Stat;
    }
    QCOMPARE(ids, (QList<QByteArray>{"alice", "carol", "bob"}));
    QCOMPARE(userRooms, (QList<qint32>{5, 2, 0}));
    QCOMPARE(stats, (QList<int>{2, 0, 0}));
    const TRoomPayload r5 = TRoomPayload::fromBytes(got[6].payload);
    const TRoomPayload r2 = TRoomPayload::fromBytes(got[7].payload);
    QCOMPARE(r5.Room, 5);
    QCOMPARE(r5.Name, QByteArray("five"));
    QCOMPARE(r5.Members, 1);
    // 16 is the member limit the server gives a room the test did not set one for; the creator is
    // the only member.
    QCOMPARE(r5.MaxMembers, 16);
    QVERIFY(r5.Locked);
    QCOMPARE(r2.Room, 2);
    QVERIFY(!r2.Locked);
    QCOMPARE(got[8].payload, message);
}

// Two IDs that must be refused: one that a logged-in user holds, and an empty one.
void TestServer::refusedIdsAreDisconnectedAndUnseen_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("id in use") << QByteArray("alice");
    QTest::newRow("empty id") << QByteArray();
}

void TestServer::refusedIdsAreDisconnectedAndUnseen()
{
    QFETCH(QByteArray, id);
    ServerFixture f;
    QVERIFY(f.start());
    int logins = 0;
    // Alice's own login raises OnLogin once, so a count still at 1 at the end shows the refused
    // login raised nothing.
    f.server.OnLogin = [&](TZWServer *, const QByteArray &, const QByteArray &) { ++logins; };
    auto alice = f.user("alice");
    QVERIFY(alice);
    // A connection that has passed the handshake but not logged in: its empty
    // ID must not count as a match for an empty login ID either way.
    RawClient waiting;
    QVERIFY(waiting.handshake(f.port));

    RawClient intruder;
    // The refusal is a single ERR_ID_IN_USE with an empty payload, followed by the close. No user
    // list is sent and no USER_IN reaches others.
    const QList<Msg> got = intruder.login(f.port, id, "x");
    QCOMPARE(codesOf(got), QList<int>{ERR_ID_IN_USE});
    QCOMPARE(got[0].payload, QByteArray());
    QVERIFY(intruder.waitClosed());
    QVERIFY(alice->sync().isEmpty());
    QVERIFY(!alice->closed);
    QCOMPARE(logins, 1);
    QCOMPARE(f.server.LoggedInCount(), 1);
    // The waiting connection can still log in.
    QCOMPARE(codesOf(waiting.loginOnly("waiter", "w")).first(), int(LOGIN_OK));
}

void TestServer::sameNicknameDifferentIdsBothLogIn()
{
    ServerFixture f;
    QVERIFY(f.start());
    // IDs must be unique at login but nicknames need not: both users share "same".
    auto a = f.user("a1", "same");
    auto b = f.user("b1", "same");
    QVERIFY(a);
    QVERIFY(b);
    QCOMPARE(f.server.LoggedInCount(), 2);
}

void TestServer::messagesBeforeLoginAreIgnored()
{
    ServerFixture f;
    QVERIFY(f.start());
    auto alice = f.user("alice");
    QVERIFY(alice);
    RawClient early;
    QVERIFY(early.handshake(f.port));
    // Chat, a PING and a line with no valid header, all sent before login. None may be answered or
    // relayed. A PONG would sit in front of LOGIN_OK and fail the check below.
    early.sendText(CHAT, "too early");
    early.sendCommand(PING);
    early.sendRaw("junk\r\n");
    const QList<Msg> got = early.loginOnly("early", "e");
    QCOMPARE(codesOf(got).first(), int(LOGIN_OK));
    // Alice saw only the login.
    QCOMPARE(alice->syncCodes(), QList<int>{USER_IN});
}

void TestServer::closeBeforeLoginRaisesNothing()
{
    ServerFixture f;
    QVERIFY(f.start());
    int events = 0;
    f.server.OnLogin = [&](TZWServer *, const QByteArray &, const QByteArray &) { ++events; };
    f.server.OnLogOut = [&](TZWServer *, const QByteArray &) { ++events; };
    auto alice = f.user("alice");
    QVERIFY(alice);
    // Alice's login has already raised OnLogin, so the count restarts from zero.
    events = 0;
    {
        RawClient quitter;
        QVERIFY(quitter.handshake(f.port));
        quitter.socket.disconnectFromHost();
        QVERIFY(quitter.waitClosed());
    }
    // The server has noticed the close once a new connection is accepted after it.
    RawClient next;
    QVERIFY(next.handshake(f.port));
    QVERIFY(alice->sync().isEmpty());
    QCOMPARE(events, 0);
}

void TestServer::logoutRaisesEventOnceAndTellsOthers()
{
    ServerFixture f;
    QVERIFY(f.start());
    QList<QByteArray> loggedOut;
    int countDuringEvent = -1;
    // The handler checks that it gets the server itself, records the ID, and notes how many users
    // were counted while the event runs.
    f.server.OnLogOut = [&](TZWServer *sender, const QByteArray &id) {
        QCOMPARE(sender, &f.server);
        loggedOut << id;
        countDuringEvent = sender->LoggedInCount();
    };
    auto alice = f.user("alice");
    auto bob = f.user("bob");
    auto carol = f.user("carol");
    QVERIFY(alice && bob && carol);
    // Drains the USER_IN lines for later users, so the next message read is the logout notice.
    alice->sync();
    carol->sync();

    bob->socket.disconnectFromHost();
    // Waits until the server has noticed bob's close and raised OnLogOut.
    QVERIFY(waitUntil([&] { return !loggedOut.isEmpty(); }));
    const Msg a = alice->take();
    QCOMPARE(a.code, int(USER_OUT));
    QCOMPARE(a.payload, QByteArray("bob"));
    const Msg c = carol->take();
    QCOMPARE(c.code, int(USER_OUT));
    QCOMPARE(c.payload, QByteArray("bob"));
    QVERIFY(alice->sync().isEmpty());
    QCOMPARE(loggedOut, QList<QByteArray>{"bob"});
    QCOMPARE(countDuringEvent, 3);   // still counted while the event runs
    QCOMPARE(f.server.LoggedInCount(), 2);
}

void TestServer::keepAliveDropsSilentUserOnly()
{
    ServerFixture f;
    // A 400 ms interval keeps the test short. Each check pings users who answered, and drops those
    // who have not answered since the last check.
    f.server.SetKeepAliveInterval(400);
    QVERIFY(f.start());
    QList<QByteArray> loggedOut;
    f.server.OnLogOut = [&](TZWServer *, const QByteArray &id) { loggedOut << id; };
    auto live = f.user("live");
    QVERIFY(live);
    // autoPong answers every later PING. The explicit PONG covers the one that came with the
    // login, whose reply would not come from autoPong.
    live->autoPong = true;
    live->sendCommand(PONG);   // the answer to the login PING
    auto silent = f.user("silent");
    QVERIFY(silent);

    // Dropped at the second check after it fell silent at the latest.
    QVERIFY(silent->waitClosed(5000));
    QCOMPARE(loggedOut, QList<QByteArray>{"silent"});
    // Live's first lines are silent's USER_IN from its login, then its USER_OUT.
    QVERIFY(waitUntil([&] { return !live->lines.isEmpty(); }));
    const Msg out = live->take();
    QCOMPARE(out.code, int(USER_IN));
    const Msg out2 = live->take();
    QCOMPARE(out2.code, int(USER_OUT));
    QCOMPARE(out2.payload, QByteArray("silent"));

    // The client that answers keeps getting pinged and stays.
    const int pings = live->pingsSeen;
    QVERIFY(waitUntil([&] { return live->pingsSeen >= pings + 3; }));
    QVERIFY(!live->closed);
    QCOMPARE(f.server.LoggedInCount(), 1);
}

void TestServer::pingIsAnsweredAndCountsAsAlive()
{
    ServerFixture f;
    // Each pass: the client's PING is answered at once with a bare PONG, then the next check sends
    // a PING. The client's own PING counts as a sign of life in place of a PONG.
    f.server.SetKeepAliveInterval(300);
    QVERIFY(f.start());
    auto pinger = f.user("pinger");
    QVERIFY(pinger);
    // This client never answers the server's pings but pings by itself: the
    // server must answer PONG and count it alive, so every check sends it a
    // PING instead of dropping it.
    for (int round = 0; round < 3; ++round) {
        pinger->sendCommand(PING);
        const Msg pong = pinger->take();
        QCOMPARE(pong.code, int(PONG));
        QCOMPARE(pong.payload, QByteArray());
        QCOMPARE(pinger->take().code, int(PING));
    }
    QVERIFY(!pinger->closed);
    QCOMPARE(f.server.LoggedInCount(), 1);
}

void TestServer::floodWithoutLineEndIsDiscarded()
{
    ServerFixture f;
    QVERIFY(f.start());
    auto alice = f.user("alice");
    auto bob = f.user("bob");
    QVERIFY(alice && bob);
    alice->sync();
    // 0x78 ('x') is no command: whatever is left of the flood after the
    // discard reads as an ignored message once the line ends.
    bob->sendRaw(QByteArray(70000, 'x'));
    bob->sendRaw("\r\n");
    bob->sendText(CHAT, "still here");
    const Msg m = alice->take();
    QCOMPARE(m.code, int(CHAT));
    // Chat is relayed as sender ID, " > ", text; this proves bob's stream is in step again.
    QCOMPARE(m.payload, QByteArray("bob > still here"));
    QVERIFY(!bob->closed);
    QCOMPARE(f.server.LoggedInCount(), 2);
}

void TestServer::unknownCodesAndLateLoginAreIgnored()
{
    ServerFixture f;
    QVERIFY(f.start());
    auto alice = f.user("alice");
    auto bob = f.user("bob");
    QVERIFY(alice && bob);
    alice->sync();
    // A second LOGIN, a code the server itself sends, an unknown code 201, and a line too short
    // for a header. None may get a reply, reach alice, or drop bob.
    TLoginRecord again;
    again.ID = "other";
    bob->sendData(LOGIN, again.toBytes());
    bob->sendCommand(LOGIN_OK);
    bob->sendText(201, "odd");
    bob->sendRaw("\x14\r\n");   // shorter than a header
    QVERIFY(bob->sync().isEmpty());
    QVERIFY(alice->sync().isEmpty());
    QCOMPARE(f.server.LoggedInCount(), 2);
}

void TestServer::startFailureLeavesServerStopped()
{
    // The holder keeps a loopback port bound, so the server's own bind on that port must fail.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    TZWServer server;
    int starts = 0;
    server.OnServerStart = [&](TZWServer *) { ++starts; };
    server.SetListenAddress(QStringLiteral("127.0.0.1"));
    server.SetListenPort(holder.serverPort());
    bool thrown = false;
    // A failed start is reported by throwing EZWServerException with the message "Server Start
    // Error", not by a return value.
    try {
        server.SetActive(true);
    } catch (const EZWServerException &e) {
        thrown = true;
        QCOMPARE(e.Message(), QStringLiteral("Server Start Error"));
    }
    QVERIFY(thrown);
    QVERIFY(!server.Active());
    // The failure raises no OnServerStart and leaves no listening port.
    QCOMPARE(starts, 0);
    QCOMPARE(server.ListeningPort(), quint16(0));

    // Port 0 lets the system pick a free port; the same object starts normally after the earlier
    // failure.
    server.SetListenPort(0);
    server.SetActive(true);
    QVERIFY(server.Active());
    QCOMPARE(starts, 1);
    QVERIFY(server.ListeningPort() != 0);
}

void TestServer::stopClosesConnectionsWithoutLogoutEvents()
{
    ServerFixture f;
    QStringList events;
    f.server.OnServerStart = [&](TZWServer *) { events << "start"; };
    f.server.OnServerStop = [&](TZWServer *) { events << "stop"; };
    f.server.OnLogOut = [&](TZWServer *, const QByteArray &id) { events << "logout " + QString::fromLatin1(id); };
    QVERIFY(f.start());
    auto alice = f.user("alice");
    QVERIFY(alice);
    alice->sendData(ROOM_CREATE, roomRecord(3, "three"));
    alice->sync();
    RawClient waiting;
    QVERIFY(waiting.handshake(f.port));

    // Stopping raises OnServerStop only. Alice was logged in but gets no OnLogOut, and the count
    // drops to 0 at once.
    f.server.SetActive(false);
    QCOMPARE(events, (QStringList{"start", "stop"}));
    QVERIFY(!f.server.Active());
    QCOMPARE(f.server.LoggedInCount(), 0);
    QVERIFY(alice->waitClosed());
    QVERIFY(waiting.waitClosed());
    // Alice gets no USER_OUT or other line before the close.
    QVERIFY(alice->lines.isEmpty());

    // A restart begins with empty registries: the room number is free again.
    QVERIFY(f.start());
    auto bob = f.user("bob");
    QVERIFY(bob);
    bob->sendData(ROOM_CREATE, roomRecord(3, "three again"));
    // ROOM_JOINED shows room 3 was accepted, so the old room did not survive the stop.
    QCOMPARE(bob->take().code, int(ROOM_JOINED));
    // A second "start" is the only new event.
    QCOMPARE(events.size(), 3);
}

void TestServer::eventHandlerMayStopServerDuringLogout()
{
    ServerFixture f;
    f.server.SetKeepAliveInterval(300);
    QVERIFY(f.start());
    int stops = 0;
    f.server.OnServerStop = [&](TZWServer *) { ++stops; };
    // Stopping from inside the logout handler: the keep-alive check must not go on using
    // connections that the stop has already closed.
    f.server.OnLogOut = [&](TZWServer *sender, const QByteArray &) { sender->SetActive(false); };
    // Two silent users dropped by the same check: the first logout stops the
    // server, which must end the check cleanly.
    auto one = f.user("one");
    auto two = f.user("two");
    QVERIFY(one && two);
    QVERIFY(one->waitClosed());
    QVERIFY(two->waitClosed());
    // The stop is raised once, though both silent users were due to be dropped.
    QCOMPARE(stops, 1);
    QVERIFY(!f.server.Active());
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
