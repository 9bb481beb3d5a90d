// Room registry and room traffic of the server: who receives what, in which
// order, and which requests are ignored.
#include "server_rawclient.h"

using namespace servertest;

namespace {
// Fixture for every test below: one server plus three users logged in as alice, bob and carol,
// reached through a, b and c.
struct Lobby : ServerFixture {
    std::unique_ptr<RawClient> a, b, c;
    // Returns false when the server does not start or when user() gives back a null client for any
    // of the three, so each test's QVERIFY stops before it touches a missing client.
    bool setUp()
    {
        if (!start())
            return false;
        a = user("alice");
        b = user("bob");
        c = user("carol");
        if (!a || !b || !c)
            return false;
        // Drains what the three logins told each other, so that the next sync of any client holds
        // only what the test's own requests caused.
        syncAll();
        return true;
    }
    // Reads out what the latest request caused. The one who sent it goes
    // first: once it has its PONG, the server has handled the request.
    void syncAll(RawClient *actor = nullptr)
    {
        if (actor)
            actor->sync();
        // Null clients are skipped. The actor's second read here catches anything that arrived
        // after its PONG, and every read's result is thrown away.
        for (RawClient *each : {a.get(), b.get(), c.get()})
            if (each)
                each->sync();
    }
};

// Builds the record the server is expected to store: the bytes as sent, passed through TRoomRecord
// so that every other field stays as sent, with Leader replaced. For example, a record sent with
// leader "forged" by alice must come back with leader "alice".
QByteArray withLeader(const QByteArray &record, const QByteArray &leader)
{
    TRoomRecord r = TRoomRecord::fromBytes(record);
    r.Leader = leader;
    return r.toBytes();
}

TRoomPayload summaryOf(const Msg &m)
{
    return TRoomPayload::fromBytes(m.payload);
}

TNotifyRecord notifyOf(const Msg &m)
{
    return TNotifyRecord::fromBytes(m.payload);
}
}

// Each *_data slot fills the table for the test slot of the same name, which QtTest then runs once
// per row.
class TestServerRooms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createSequence();
    void createRefusals_data();
    void createRefusals();
    void enterSequence();
    void enterIsIgnored_data();
    void enterIsIgnored();
    void leaderLeavesTwoMemberRoom();
    void lastMemberLeavesRemovesRoom();
    void disconnectInRoomLeavesBeforeUserOut_data();
    void disconnectInRoomLeavesBeforeUserOut();
    void kickOrder();
    void kickIsIgnored_data();
    void kickIsIgnored();
    void settingsChange();
    void settingsByNonLeaderChangeNothing();
    void roomChatReachesOtherMembersOnly();
    void leadershipHandOver();
    void idLongerThanLeaderFieldNeverLeads();
};

void TestServerRooms::createSequence()
{
    Lobby l;
    QVERIFY(l.setUp());
    // The leader field is filled with "forged" on purpose: the stored record below shows that the
    // server puts the creator's ID there instead.
    const QByteArray sent = roomRecord(3, "three", "pw", 4, "forged");
    l.a->sendData(ROOM_CREATE, sent);
    const QList<Msg> got = l.a->sync();
    // The creator first gets its private replies: the stored record, an empty member list and
    // ROOM_CREATED. Next come the two broadcasts every user gets. A last ROOM_MEMBERS then lists
    // the room's members.
    QCOMPARE(codesOf(got), (QList<int>{ROOM_JOINED, ROOM_MEMBERS, ROOM_CREATED, ROOM_ADDED, USER_NOTIFY, ROOM_MEMBERS}));
    const QByteArray stored = withLeader(sent, "alice");
    QCOMPARE(got[0].payload, stored);
    // An empty member list means nobody else was in the room when the creator joined it.
    QCOMPARE(got[1].payload, QByteArray());
    QCOMPARE(got[2].payload, stored);
    const TRoomPayload s = summaryOf(got[3]);
    QCOMPARE(s.Room, 3);
    QCOMPARE(s.Name, QByteArray("three"));
    QCOMPARE(s.Explanation, QByteArray("three explained"));
    QCOMPARE(s.Members, 1);
    QCOMPARE(s.MaxMembers, 4);
    // "pw" is a non-empty password, so the summary reports the room as locked. The raw byte at
    // offset 116 is checked as well as the decoded flag.
    QVERIFY(s.Locked);
    QCOMPARE(got[3].payload.at(116), '\x01');
    QCOMPARE(notifyOf(got[4]).ID, QByteArray("alice"));
    QCOMPARE(int(notifyOf(got[4]).Kind), int(unRoom));
    // The room a user is in is told as decimal text; "0" stands for the lobby in the tests below.
    QCOMPARE(notifyOf(got[4]).Value, QByteArray("3"));
    QCOMPARE(got[5].payload, QByteArray("alice"));

    // Users outside the room get only the two broadcasts, byte for byte the same as the creator's.
    const QList<Msg> seen = l.b->sync();
    QCOMPARE(codesOf(seen), (QList<int>{ROOM_ADDED, USER_NOTIFY}));
    QCOMPARE(seen[0].payload, got[3].payload);
    QCOMPARE(seen[1].payload, got[4].payload);
}

void TestServerRooms::createRefusals_data()
{
    QTest::addColumn<int>("firstByAlice");   // a room alice creates before, 0 for none
    QTest::addColumn<int>("number");
    QTest::addColumn<QList<int>>("answer");
    // Only a number held by another room is answered, with ERR_ROOM_EXISTS. The other rows expect
    // no answer at all.
    QTest::newRow("number in use") << 0 << 3 << QList<int>{ERR_ROOM_EXISTS};
    QTest::newRow("number 0 is the lobby") << 0 << 0 << QList<int>{};
    QTest::newRow("negative number") << 0 << -4 << QList<int>{};
    // Alice first creates room 4; while she is in it, her request for room 5 is dropped.
    QTest::newRow("creator already in a room") << 4 << 5 << QList<int>{};
}

void TestServerRooms::createRefusals()
{
    QFETCH(int, firstByAlice);
    QFETCH(int, number);
    QFETCH(QList<int>, answer);
    Lobby l;
    QVERIFY(l.setUp());
    l.b->sendData(ROOM_CREATE, roomRecord(3, "bob's"));
    // Bob's room 3 exists in every row, which is what the "number in use" row collides with.
    l.b->sync();
    if (firstByAlice)
        l.a->sendData(ROOM_CREATE, roomRecord(firstByAlice, "alice's"));
    // With alice as the actor, her creation is handled before bob's and carol's queues are
    // drained.
    l.syncAll(l.a.get());

    l.a->sendData(ROOM_CREATE, roomRecord(number, "again"));
    const QList<Msg> got = l.a->sync();
    QCOMPARE(codesOf(got), answer);
    // A refusal carries an empty payload.
    if (!got.isEmpty())
        QCOMPARE(got[0].payload, QByteArray());
    QVERIFY(l.b->sync().isEmpty());
    QVERIFY(l.c->sync().isEmpty());

    // The registry holds what it held before.
    RawClient dave;
    // A newcomer gets one ROOM_ADDED per room in the registry. That is bob's room 3 alone, or also
    // alice's first room, giving 1 or 2.
    const QList<Msg> list = dave.login(l.port, "dave");
    QCOMPARE(codesOf(list).count(int(ROOM_ADDED)), firstByAlice ? 2 : 1);
}

void TestServerRooms::enterSequence()
{
    Lobby l;
    QVERIFY(l.setUp());
    const QByteArray sent = roomRecord(3, "three", "pw", 16);
    l.a->sendData(ROOM_CREATE, sent);
    l.syncAll(l.a.get());

    l.b->sendData(ROOM_ENTER, enterRecord(3, "pw"));
    QList<Msg> got = l.b->sync();
    // The entrant gets its private replies first: the stored record, the members already there and
    // its own ROOM_ENTER. Then come the broadcasts, with ROOM_UPDATE counting 2 members.
    QCOMPARE(codesOf(got), (QList<int>{ROOM_JOINED, ROOM_MEMBERS, ROOM_ENTER, USER_NOTIFY, ROOM_UPDATE}));
    QCOMPARE(got[0].payload, withLeader(sent, "alice"));
    QCOMPARE(got[1].payload, QByteArray("alice"));
    QCOMPARE(got[2].payload, QByteArray("bob"));
    QCOMPARE(notifyOf(got[3]).ID, QByteArray("bob"));
    QCOMPARE(notifyOf(got[3]).Value, QByteArray("3"));
    QCOMPARE(summaryOf(got[4]).Members, 2);

    got = l.a->sync();
    // Existing members hear ROOM_ENTER naming the newcomer. Carol, in the lobby, gets only the
    // broadcasts.
    QCOMPARE(codesOf(got), (QList<int>{ROOM_ENTER, USER_NOTIFY, ROOM_UPDATE}));
    QCOMPARE(got[0].payload, QByteArray("bob"));
    QCOMPARE(summaryOf(got[2]).Members, 2);
    QCOMPARE(codesOf(l.c->sync()), (QList<int>{USER_NOTIFY, ROOM_UPDATE}));

    // The third member is told of both who came before, in joining order.
    l.c->sendData(ROOM_ENTER, enterRecord(3, "pw"));
    got = l.c->sync();
    // value() returns an empty Msg for a short list, so a missing message fails the comparison
    // instead of crashing. The member names are joined by "<>".
    QCOMPARE(got.value(1).payload, QByteArray("alice<>bob"));
    QCOMPARE(summaryOf(got.last()).Members, 3);
}

void TestServerRooms::enterIsIgnored_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("maxMembers");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("bobInOwnRoom");
    QTest::newRow("wrong password") << QByteArray("nope") << 16 << 3 << false;
    QTest::newRow("no password for a locked room") << QByteArray() << 16 << 3 << false;
    // The password is compared byte for byte, so "PW" does not open a room locked with "pw".
    QTest::newRow("password differs in case") << QByteArray("PW") << 16 << 3 << false;
    // With a limit of 1, the creator alone fills the room.
    QTest::newRow("room full") << QByteArray("pw") << 1 << 3 << false;
    QTest::newRow("no such room") << QByteArray("pw") << 16 << 8 << false;
    // Bob creates room 7 first, so he is already in a room when he asks to enter room 3.
    QTest::newRow("already in a room") << QByteArray("pw") << 16 << 3 << true;
}

void TestServerRooms::enterIsIgnored()
{
    QFETCH(QByteArray, password);
    QFETCH(int, maxMembers);
    QFETCH(int, target);
    QFETCH(bool, bobInOwnRoom);
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three", "pw", maxMembers));
    l.a->sync();
    if (bobInOwnRoom) {
        l.b->sendData(ROOM_CREATE, roomRecord(7, "seven"));
        l.b->sync();
    }
    // Drains the creation broadcasts, so each client starts the entry attempt with an empty queue.
    l.syncAll();

    l.b->sendData(ROOM_ENTER, enterRecord(target, password));
    // Ignored means silence for everyone, the sender included: no error code comes back.
    QVERIFY(l.b->sync().isEmpty());
    QVERIFY(l.a->sync().isEmpty());
    QVERIFY(l.c->sync().isEmpty());
}

void TestServerRooms::leaderLeavesTwoMemberRoom()
{
    Lobby l;
    QVERIFY(l.setUp());
    // A record without a password leaves the room unlocked, so enterRecord(3) needs none.
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    l.a->sendCommand(ROOM_LEAVE);
    // Once out, alice is in the lobby and gets only what every user gets.
    QCOMPARE(codesOf(l.a->sync()), (QList<int>{ROOM_UPDATE, USER_NOTIFY}));
    QList<Msg> got = l.b->sync();
    // Bob, the only member left, is told of the leave, then named leader, before the count drops
    // to 1 and alice's move to room "0" is announced.
    QCOMPARE(codesOf(got), (QList<int>{ROOM_LEAVE, ROOM_LEADER, ROOM_UPDATE, USER_NOTIFY}));
    QCOMPARE(got[0].payload, QByteArray("alice"));
    QCOMPARE(got[1].payload, QByteArray("bob"));
    QCOMPARE(summaryOf(got[2]).Members, 1);
    QCOMPARE(notifyOf(got[3]).ID, QByteArray("alice"));
    QCOMPARE(notifyOf(got[3]).Value, QByteArray("0"));
    QCOMPARE(codesOf(l.c->sync()), (QList<int>{ROOM_UPDATE, USER_NOTIFY}));

    // Bob leads now: his settings change is taken, alice's second leave is ignored.
    l.b->sendData(ROOM_UPDATE, roomRecord(3, "bob's now"));
    // A leader's accepted change is answered with ROOM_CONFIG to the members, then the public
    // ROOM_UPDATE.
    QCOMPARE(codesOf(l.b->sync()), (QList<int>{ROOM_CONFIG, ROOM_UPDATE}));
    // Alice is in the lobby now, so this leave is dropped.
    l.a->sendCommand(ROOM_LEAVE);
    QCOMPARE(codesOf(l.a->sync()), QList<int>{ROOM_UPDATE});   // bob's change only
}

void TestServerRooms::lastMemberLeavesRemovesRoom()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(7, "seven"));
    l.syncAll(l.a.get());

    l.a->sendCommand(ROOM_LEAVE);
    for (RawClient *each : {l.a.get(), l.b.get(), l.c.get()}) {
        const QList<Msg> got = each->sync();
        QCOMPARE(codesOf(got), (QList<int>{ROOM_REMOVED, USER_NOTIFY}));
        // The payload is the room number as four little-endian bytes: 7 gives 07 00 00 00.
        QCOMPARE(got[0].payload, QByteArray("\x07\0\0\0", 4));
        QCOMPARE(notifyOf(got[1]).Value, QByteArray("0"));
    }
    // The number can be used again.
    l.b->sendData(ROOM_CREATE, roomRecord(7, "seven again"));
    // Room 7 has been freed, so bob's create is accepted and answered with ROOM_JOINED.
    QCOMPARE(l.b->sync().value(0).code, int(ROOM_JOINED));
}

void TestServerRooms::disconnectInRoomLeavesBeforeUserOut_data()
{
    QTest::addColumn<bool>("leaderQuits");
    QTest::newRow("member quits") << false;
    QTest::newRow("leader quits") << true;
}

void TestServerRooms::disconnectInRoomLeavesBeforeUserOut()
{
    QFETCH(bool, leaderQuits);
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    RawClient *quitter = leaderQuits ? l.a.get() : l.b.get();
    RawClient *stays = leaderQuits ? l.b.get() : l.a.get();
    const QByteArray quitterId = leaderQuits ? "alice" : "bob";
    // The socket is closed without any leave request; the server must notice this on its own.
    quitter->socket.disconnectFromHost();
    QVERIFY(quitter->waitClosed());
    // Waiting until two users remain makes sure the server has handled the disconnect before the
    // queues are read.
    QVERIFY(waitUntil([&] { return l.server.LoggedInCount() == 2; }));

    // The room leave, plus a new leader if the leader quit, is announced before USER_OUT. USER_OUT
    // is therefore always last, and both the first and the last payload name the quitter.
    QList<int> expected{ROOM_LEAVE};
    if (leaderQuits)
        expected << ROOM_LEADER;
    expected << ROOM_UPDATE << USER_NOTIFY << USER_OUT;
    const QList<Msg> got = stays->sync();
    QCOMPARE(codesOf(got), expected);
    QCOMPARE(got[0].payload, quitterId);
    QCOMPARE(got.last().payload, quitterId);
    // Carol, outside the room, sees the count change, the move and the logout, but no ROOM_LEAVE.
    QCOMPARE(codesOf(l.c->sync()), (QList<int>{ROOM_UPDATE, USER_NOTIFY, USER_OUT}));
}

void TestServerRooms::kickOrder()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.b->sync();
    l.c->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.c.get());

    // The target is named by its user ID, sent as text.
    l.a->sendText(ROOM_KICK, "bob");
    // The leader's queue is read first, so the kick is fully handled before bob's queue is read.
    const QList<Msg> atLeader = l.a->sync();
    QList<Msg> got = l.b->sync();
    // The kicked member hears of it last, after everybody saw the leave.
    QCOMPARE(codesOf(got), (QList<int>{ROOM_UPDATE, USER_NOTIFY, ROOM_KICK}));
    QCOMPARE(summaryOf(got[0]).Members, 2);
    QCOMPARE(notifyOf(got[1]).ID, QByteArray("bob"));
    QCOMPARE(notifyOf(got[1]).Value, QByteArray("0"));
    QCOMPARE(got[2].payload, QByteArray());
    for (RawClient *member : {l.a.get(), l.c.get()}) {
        // Alice's messages were already read above and are reused, since a second sync would miss
        // them.
        got = member == l.a.get() ? atLeader : member->sync();
        QCOMPARE(codesOf(got), (QList<int>{ROOM_LEAVE, ROOM_UPDATE, USER_NOTIFY}));
        QCOMPARE(got[0].payload, QByteArray("bob"));
    }
    // Bob is back in the lobby and may enter again.
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    // Bob's ROOM_MEMBERS (index 1) lists the two members still inside, in the order they joined.
    QCOMPARE(l.b->sync().value(1).payload, QByteArray("alice<>carol"));
}

void TestServerRooms::kickIsIgnored_data()
{
    QTest::addColumn<QByteArray>("kicker");
    QTest::addColumn<QByteArray>("target");
    // Bob is a member of room 3 but alice leads it, so his kick is ignored.
    QTest::newRow("kick by a member who does not lead") << QByteArray("bob") << QByteArray("alice");
    QTest::newRow("target in the lobby") << QByteArray("alice") << QByteArray("carol");
    QTest::newRow("target not logged in") << QByteArray("alice") << QByteArray("nobody");
    QTest::newRow("kick by a user in the lobby") << QByteArray("carol") << QByteArray("bob");
}

void TestServerRooms::kickIsIgnored()
{
    QFETCH(QByteArray, kicker);
    QFETCH(QByteArray, target);
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    // Any name other than alice or bob picks carol.
    RawClient *from = kicker == "alice" ? l.a.get() : kicker == "bob" ? l.b.get() : l.c.get();
    from->sendText(ROOM_KICK, target);
    // The kicker's own queue is read first; that confirms the server has handled the kick before
    // the others are checked for silence.
    QVERIFY(from->sync().isEmpty());
    for (RawClient *each : {l.a.get(), l.b.get(), l.c.get()})
        QVERIFY(each->sync().isEmpty());
}

void TestServerRooms::settingsChange()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three", "pw"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3, "pw"));
    l.syncAll(l.b.get());

    // The whole record is taken as sent, except that a room keeps its number.
    TRoomRecord changed = TRoomRecord::fromBytes(roomRecord(9, "renamed", {}, 6, "alice"));
    l.a->sendData(ROOM_UPDATE, changed.toBytes());
    // The room keeps number 3, so the expected echo is the sent record with only Room reset.
    changed.Room = 3;
    for (RawClient *member : {l.a.get(), l.b.get()}) {
        const QList<Msg> got = member->sync();
        QCOMPARE(codesOf(got), (QList<int>{ROOM_CONFIG, ROOM_UPDATE}));
        QCOMPARE(got[0].payload, changed.toBytes());
        const TRoomPayload s = summaryOf(got[1]);
        QCOMPARE(s.Room, 3);
        QCOMPARE(s.Name, QByteArray("renamed"));
        QCOMPARE(s.Members, 2);
        QCOMPARE(s.MaxMembers, 6);
        QVERIFY(!s.Locked);
    }
    // Users outside the room get only the public summary, not ROOM_CONFIG.
    QCOMPARE(codesOf(l.c->sync()), QList<int>{ROOM_UPDATE});
    // The new settings hold: no password is needed now.
    l.c->sendData(ROOM_ENTER, enterRecord(3));
    // The empty password removed the lock, so carol gets in without one. Her ROOM_JOINED carries
    // the new record.
    QCOMPARE(l.c->sync().value(0).payload, changed.toBytes());
}

void TestServerRooms::settingsByNonLeaderChangeNothing()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    // Bob is a member who does not lead; carol is in the lobby. Both updates must be dropped.
    l.b->sendData(ROOM_UPDATE, roomRecord(3, "hijacked", {}, 16, "bob"));
    l.c->sendData(ROOM_UPDATE, roomRecord(3, "from the lobby", {}, 16, "carol"));
    for (RawClient *each : {l.b.get(), l.c.get(), l.a.get()})
        QVERIFY(each->sync().isEmpty());
    RawClient dave;
    const QList<Msg> list = dave.login(l.port, "dave");
    // A newcomer's room list still shows the original name, so nothing was stored.
    const qsizetype at = codesOf(list).indexOf(ROOM_ADDED);
    QVERIFY(at >= 0);
    QCOMPARE(summaryOf(list[at]).Name, QByteArray("three"));
}

void TestServerRooms::roomChatReachesOtherMembersOnly()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    // The empty line is dropped, and the sender never gets its own line back.
    l.a->sendText(ROOM_CHAT, "");
    l.a->sendText(ROOM_CHAT, "gg > all");
    // Carol is in the lobby, so her room chat reaches nobody.
    l.c->sendText(ROOM_CHAT, "not in a room");
    QVERIFY(l.a->sync().isEmpty());
    QVERIFY(l.c->sync().isEmpty());
    const QList<Msg> got = l.b->sync();
    QCOMPARE(codesOf(got), QList<int>{ROOM_CHAT});
    // The line is prefixed with the sender's ID and " > "; a " > " inside the text stays as sent.
    QCOMPARE(got[0].payload, QByteArray("alice > gg > all"));
}

void TestServerRooms::leadershipHandOver()
{
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(ROOM_CREATE, roomRecord(3, "three"));
    l.a->sync();
    l.b->sendData(ROOM_ENTER, enterRecord(3));
    l.syncAll(l.b.get());

    l.b->sendText(ROOM_LEADER, "bob");   // not the leader: ignored
    QVERIFY(l.b->sync().isEmpty());
    QVERIFY(l.a->sync().isEmpty());

    // Both members hear the new leader's name; carol in the lobby hears nothing.
    l.a->sendText(ROOM_LEADER, "bob");
    for (RawClient *member : {l.a.get(), l.b.get()}) {
        const QList<Msg> got = member->sync();
        QCOMPARE(codesOf(got), QList<int>{ROOM_LEADER});
        QCOMPARE(got[0].payload, QByteArray("bob"));
    }
    QVERIFY(l.c->sync().isEmpty());
    // Only the new leader may kick now.
    l.a->sendText(ROOM_KICK, "bob");
    QVERIFY(l.a->sync().isEmpty());
    QVERIFY(l.b->sync().isEmpty());
    l.b->sendText(ROOM_KICK, "alice");
    // Bob's queue is drained; his kick makes alice's last message ROOM_KICK.
    l.b->sync();
    QCOMPARE(codesOf(l.a->sync()).last(), int(ROOM_KICK));
}

void TestServerRooms::idLongerThanLeaderFieldNeverLeads()
{
    Lobby l;
    QVERIFY(l.setUp());
    // The ID is two bytes longer than the 20 the record's leader field holds.
    const QByteArray longId = "abcdefghijklmnopqrstuv";   // 22 bytes
    auto d = l.user(longId);
    QVERIFY(d);
    d->sync();
    d->sendData(ROOM_CREATE, roomRecord(4, "four"));
    const QList<Msg> got = d->sync();
    QCOMPARE(got.value(0).code, int(ROOM_JOINED));
    // The stored leader is cut to the first 20 bytes. It no longer equals the full ID, so the
    // update below is ignored: the creator cannot lead its own room.
    QCOMPARE(TRoomRecord::fromBytes(got[0].payload).Leader, longId.left(20));
    d->sendData(ROOM_UPDATE, roomRecord(4, "changed"));
    QVERIFY(d->sync().isEmpty());
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestServerRooms)
#include "tst_server_rooms.moc"
