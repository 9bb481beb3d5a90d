// The lobby relay of the server: chat, private messages, notifications,
// profiles and file offers, byte for byte from raw sockets.
#include "server_rawclient.h"

using namespace servertest;

namespace {
// Three logged-in users; their login traffic has been read.
struct Lobby : ServerFixture {
    // The three clients of alice, bob and carol, held until the fixture goes out of scope.
    std::unique_ptr<RawClient> a, b, c;
    // Starts the server, logs the three users in with the given nicknames, and drains all login
    // traffic. It returns false on any failure so the caller's QVERIFY fails.
    bool setUp(const QByteArray &nickA = "NickA", const QByteArray &nickB = "NickB", const QByteArray &nickC = "NickC")
    {
        if (!start())
            return false;
        a = user("alice", nickA);
        b = user("bob", nickB);
        c = user("carol", nickC);
        if (!a || !b || !c)
            return false;
        a->sync();
        b->sync();
        c->sync();
        return true;
    }
};
}

class TestServerRelay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chatGoesToOthersWithoutEcho_data();
    void chatGoesToOthersWithoutEcho();
    void privateMessageSplitsAtFirstSeparator_data();
    void privateMessageSplitsAtFirstSeparator();
    void statusChangeIsStampedStoredAndRelayed_data();
    void statusChangeIsStampedStoredAndRelayed();
    void statusThatIsNotANumberDropsSender();
    void nicknameChangeIsRelayedAfterEvent();
    void nicknameInUseIsRefused_data();
    void nicknameInUseIsRefused();
    void roomKindFromClientIsOnlyRelayed();
    void profileRequestAndAnswer();
    void profileAnswerIsDroppedWhenEmptyOrUnknown_data();
    void profileAnswerIsDroppedWhenEmptyOrUnknown();
    void fileOfferIsStampedAndForwarded();
    void fileOfferIsDroppedWhenReceiverUnknown_data();
    void fileOfferIsDroppedWhenReceiverUnknown();
};

// Chat is relayed as the sender's ID, not the nickname ("NickA"), then " > " and the text. Empty
// text, a separator inside the text, and Shift-JIS bytes all pass through unchanged.
void TestServerRelay::chatGoesToOthersWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("relayed");
    QTest::newRow("plain") << QByteArray("hello") << QByteArray("alice > hello");
    QTest::newRow("empty is relayed as is") << QByteArray() << QByteArray("alice > ");
    QTest::newRow("separator inside") << QByteArray("a > b") << QByteArray("alice > a > b");
    QTest::newRow("shift-jis") << QByteArray("\x82\xa0\x82\xa2") << QByteArray("alice > \x82\xa0\x82\xa2");
}

// The sender gets no echo; each of the other two gets exactly one CHAT.
void TestServerRelay::chatGoesToOthersWithoutEcho()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, relayed);
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendText(CHAT, text);
    QVERIFY(l.a->sync().isEmpty());
    for (RawClient *other : {l.b.get(), l.c.get()}) {
        const QList<Msg> got = other->sync();
        QCOMPARE(codesOf(got), QList<int>{CHAT});
        QCOMPARE(got[0].payload, relayed);
    }
}

// The text is "<target> > <message>", split at the first " > ". The target gets "<sender ID> >
// <message>". With no separator the whole text is the target and the message is empty. The target
// must match a logged-in ID exactly and case-sensitively; an empty target matches nobody.
void TestServerRelay::privateMessageSplitsAtFirstSeparator_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("atBob");   // null: nothing reaches anybody
    QTest::newRow("plain") << QByteArray("bob > hi") << QByteArray("alice > hi");
    QTest::newRow("only the first separator splits") << QByteArray("bob > x > y") << QByteArray("alice > x > y");
    QTest::newRow("no separator: empty message") << QByteArray("bob") << QByteArray("alice > ");
    QTest::newRow("line break pair kept") << QByteArray("bob > a\\nb") << QByteArray("alice > a\\nb");
    QTest::newRow("target not logged in") << QByteArray("nobody > hi") << QByteArray();
    QTest::newRow("empty target") << QByteArray(" > hi") << QByteArray();
    QTest::newRow("target differs in case") << QByteArray("BOB > hi") << QByteArray();
}

void TestServerRelay::privateMessageSplitsAtFirstSeparator()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, atBob);
    Lobby l;
    QVERIFY(l.setUp());
    // A connection still before its login has an empty ID: it must never be
    // taken for the target of an empty ID.
    RawClient waiting;
    QVERIFY(waiting.handshake(l.port));
    l.a->sendText(PRIVATE_MSG, text);
    QVERIFY(l.a->sync().isEmpty());
    const QList<Msg> got = l.b->sync();
    // A null expected payload means the message must reach nobody, bob included.
    if (atBob.isNull()) {
        QVERIFY(got.isEmpty());
    } else {
        QCOMPARE(codesOf(got), QList<int>{PRIVATE_MSG});
        QCOMPARE(got[0].payload, atBob);
    }
    QVERIFY(l.c->sync().isEmpty());
    QVERIFY(waiting.lines.isEmpty());
    QVERIFY(!waiting.closed);
}

// Each row gives the ID the client claims, the status as text, and the byte the server stores.
// Only the low byte is kept: 300 mod 256 is 44, and -1 is stored as 255. A claimed ID of carol is
// replaced by the sender's.
void TestServerRelay::statusChangeIsStampedStoredAndRelayed_data()
{
    QTest::addColumn<QByteArray>("claimedId");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("value 3, empty id") << QByteArray() << QByteArray("3") << 3;
    QTest::newRow("forged id is overwritten") << QByteArray("carol") << QByteArray("4") << 4;
    QTest::newRow("300 keeps its low byte") << QByteArray() << QByteArray("300") << 44;
    QTest::newRow("negative") << QByteArray() << QByteArray("-1") << 255;
}

void TestServerRelay::statusChangeIsStampedStoredAndRelayed()
{
    QFETCH(QByteArray, claimedId);
    QFETCH(QByteArray, value);
    QFETCH(int, stored);
    Lobby l;
    QVERIFY(l.setUp());
    l.a->sendData(USER_NOTIFY, notifyRecord(unStat, value, claimedId));
    // A status change goes back to the sender too, as a fixed-size record stamped with the
    // sender's real ID. The value text is left unchanged.
    for (RawClient *each : {l.a.get(), l.b.get(), l.c.get()}) {
        const QList<Msg> got = each->sync();
        QCOMPARE(codesOf(got), QList<int>{USER_NOTIFY});
        QCOMPARE(got[0].payload.size(), TNotifyRecord::Size);
        const TNotifyRecord n = TNotifyRecord::fromBytes(got[0].payload);
        QCOMPARE(n.ID, QByteArray("alice"));
        QCOMPARE(int(n.Kind), int(unStat));
        QCOMPARE(n.Value, value);   // relayed as text, unchanged
    }
    // The stored status shows in a newcomer's user list.
    RawClient dave;
    const QList<Msg> list = dave.login(l.port, "dave");
    QVERIFY(list.size() > 2);
    QCOMPARE(TUserRecord::fromBytes(list[2].payload).ID, QByteArray("alice"));
    QCOMPARE(int(TUserRecord::fromBytes(list[2].payload).Stat), stored);
}

void TestServerRelay::statusThatIsNotANumberDropsSender()
{
    Lobby l;
    QList<QByteArray> loggedOut;
    // The handler is set before setUp, so the later drop is caught. A status that is not a number
    // drops the sender like a logout: the others get USER_OUT and OnLogOut is raised once.
    l.server.OnLogOut = [&](TZWServer *, const QByteArray &id) { loggedOut << id; };
    QVERIFY(l.setUp());
    l.a->sendData(USER_NOTIFY, notifyRecord(unStat, "busy"));
    QVERIFY(l.a->waitClosed());
    QVERIFY(l.a->lines.isEmpty());
    // The drop happens after alice's socket closes on the client side, so the test waits for the
    // count to fall.
    QVERIFY(waitUntil([&] { return l.server.LoggedInCount() == 2; }));
    const QList<Msg> got = l.b->sync();
    QCOMPARE(codesOf(got), QList<int>{USER_OUT});
    QCOMPARE(got[0].payload, QByteArray("alice"));
    QCOMPARE(loggedOut, QList<QByteArray>{"alice"});
    QCOMPARE(l.server.LoggedInCount(), 2);
}

void TestServerRelay::nicknameChangeIsRelayedAfterEvent()
{
    Lobby l;
    QVERIFY(l.setUp());
    QList<QByteArray> changes;
    // The change is recorded as "id=nick"; the event must be raised once and with the server as
    // sender.
    l.server.OnNickChanged = [&](TZWServer *sender, const QByteArray &id, const QByteArray &nick) {
        QCOMPARE(sender, &l.server);
        changes << id + "=" + nick;
    };
    l.a->sendData(USER_NOTIFY, notifyRecord(unNick, "Fresh", "alice"));
    for (RawClient *each : {l.a.get(), l.b.get(), l.c.get()}) {
        const QList<Msg> got = each->sync();
        QCOMPARE(codesOf(got), QList<int>{USER_NOTIFY});
        const TNotifyRecord n = TNotifyRecord::fromBytes(got[0].payload);
        QCOMPARE(n.ID, QByteArray("alice"));
        QCOMPARE(int(n.Kind), int(unNick));
        QCOMPARE(n.Value, QByteArray("Fresh"));
    }
    QCOMPARE(changes, QList<QByteArray>{"alice=Fresh"});
    RawClient dave;
    const QList<Msg> list = dave.login(l.port, "dave");
    QVERIFY(list.size() > 2);
    // The new nickname is stored: a later newcomer sees it in alice's record.
    QCOMPARE(TUserRecord::fromBytes(list[2].payload).Nick, QByteArray("Fresh"));
}

// Each row gives bob's login nickname and the nickname asked for. A nickname is refused if any
// logged-in user has it, the asker included.
void TestServerRelay::nicknameInUseIsRefused_data()
{
    QTest::addColumn<QByteArray>("nickB");
    QTest::addColumn<QByteArray>("wanted");
    QTest::newRow("own current nickname") << QByteArray("NickB") << QByteArray("NickA");
    QTest::newRow("another user's nickname") << QByteArray("NickB") << QByteArray("NickB");
    // Two users may have logged in with the same nickname; nobody else may take it.
    QTest::newRow("nickname shared by two") << QByteArray("NickA") << QByteArray("NickA");
}

void TestServerRelay::nicknameInUseIsRefused()
{
    QFETCH(QByteArray, nickB);
    QFETCH(QByteArray, wanted);
    Lobby l;
    QVERIFY(l.setUp("NickA", nickB, "NickC"));
    int changes = 0;
    l.server.OnNickChanged = [&](TZWServer *, const QByteArray &, const QByteArray &) { ++changes; };
    // In the shared row alice and bob both hold NickA, so carol asks for it; in the other rows
    // alice asks.
    RawClient *asker = wanted == "NickA" && nickB == "NickA" ? l.c.get() : l.a.get();
    asker->sendData(USER_NOTIFY, notifyRecord(unNick, wanted));
    const QList<Msg> got = asker->sync();
    // Only the asker hears of the refusal, with the wanted nickname as payload; the others get
    // nothing and no event is raised.
    QCOMPARE(codesOf(got), QList<int>{ERR_NICK_IN_USE});
    QCOMPARE(got[0].payload, wanted);
    for (RawClient *each : {l.a.get(), l.b.get(), l.c.get()})
        if (each != asker)
            QVERIFY(each->sync().isEmpty());
    QCOMPARE(changes, 0);
}

void TestServerRelay::roomKindFromClientIsOnlyRelayed()
{
    Lobby l;
    QVERIFY(l.setUp());
    // The room kind is relayed to everyone, sender included, with the sender's ID stamped on it,
    // but the server stores nothing from it.
    l.a->sendData(USER_NOTIFY, notifyRecord(unRoom, "9"));
    QCOMPARE(codesOf(l.a->sync()), QList<int>{USER_NOTIFY});
    const QList<Msg> got = l.b->sync();
    QCOMPARE(codesOf(got), QList<int>{USER_NOTIFY});
    QCOMPARE(TNotifyRecord::fromBytes(got[0].payload).ID, QByteArray("alice"));
    // Nothing was stored: alice is still in the lobby.
    RawClient dave;
    const QList<Msg> list = dave.login(l.port, "dave");
    QVERIFY(list.size() > 2);
    QCOMPARE(TUserRecord::fromBytes(list[2].payload).Room, 0);
}

void TestServerRelay::profileRequestAndAnswer()
{
    Lobby l;
    QVERIFY(l.setUp());
    // A request naming bob reaches only bob, with the requester's ID as payload.
    l.a->sendText(PROFILE_REQUEST, "bob");
    QVERIFY(l.a->sync().isEmpty());
    QList<Msg> got = l.b->sync();
    QCOMPARE(codesOf(got), QList<int>{PROFILE_REQUEST});
    QCOMPARE(got[0].payload, QByteArray("alice"));

    // The answer is "<requester><><profile>". It goes only to the requester, with the requester's
    // ID replaced by the answerer's.
    l.b->sendText(PROFILE, "alice<>likes go<>tokyo");
    QVERIFY(l.b->sync().isEmpty());
    got = l.a->sync();
    QCOMPARE(codesOf(got), QList<int>{PROFILE});
    QCOMPARE(got[0].payload, QByteArray("bob<>likes go<>tokyo"));
    QVERIFY(l.c->sync().isEmpty());

    // A request for somebody not logged in goes nowhere.
    l.a->sendText(PROFILE_REQUEST, "nobody");
    QVERIFY(l.a->sync().isEmpty());
    QVERIFY(l.b->sync().isEmpty());
    QVERIFY(l.c->sync().isEmpty());
}

// Answers that must go nowhere: nothing after the "<>" separator, no separator at all, or a
// requester who is not logged in.
void TestServerRelay::profileAnswerIsDroppedWhenEmptyOrUnknown_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty profile") << QByteArray("alice<>");
    QTest::newRow("no separator") << QByteArray("alice");
    QTest::newRow("unknown requester") << QByteArray("nobody<>text");
}

void TestServerRelay::profileAnswerIsDroppedWhenEmptyOrUnknown()
{
    QFETCH(QByteArray, text);
    Lobby l;
    QVERIFY(l.setUp());
    l.b->sendText(PROFILE, text);
    QVERIFY(l.b->sync().isEmpty());
    QVERIFY(l.a->sync().isEmpty());
    QVERIFY(l.c->sync().isEmpty());
}

void TestServerRelay::fileOfferIsStampedAndForwarded()
{
    Lobby l;
    QVERIFY(l.setUp());
    TFTInfo offer;
    // The server must overwrite both sender fields from the connection itself, ignoring what the
    // client wrote.
    offer.SenderID = "carol";          // forged: the server stamps the real sender
    offer.SenderAddress = "10.9.8.7";  // likewise
    offer.ReceiverID = "bob";
    offer.Port = 5657;
    offer.Key = "0123456789ABCDEF0123456789ABCDEF";
    offer.FileName = "game.zip";
    offer.FileSize = 123456789;
    l.a->sendData(FILE_OFFER, offer.toBytes());
    QVERIFY(l.a->sync().isEmpty());
    const QList<Msg> got = l.b->sync();
    QCOMPARE(codesOf(got), QList<int>{FILE_OFFER});
    QCOMPARE(got[0].payload.size(), TFTInfo::Size);
    // Apart from the stamped sender ID and peer address, the forwarded record matches the sent one
    // byte for byte, and only the receiver gets it.
    TFTInfo expected = offer;
    expected.SenderID = "alice";
    expected.SenderAddress = "127.0.0.1";
    QCOMPARE(got[0].payload, expected.toBytes());
    QVERIFY(l.c->sync().isEmpty());
}

// Each row names a receiver that must match nobody.
void TestServerRelay::fileOfferIsDroppedWhenReceiverUnknown_data()
{
    QTest::addColumn<QByteArray>("receiverId");
    QTest::newRow("not logged in") << QByteArray("nobody");
    // The receiver field holds 20 bytes: a 21-byte ID is cut and matches nobody.
    QTest::newRow("receiver id longer than 20 bytes") << QByteArray("abcdefghijklmnopqrstu");
    QTest::newRow("empty") << QByteArray();
}

void TestServerRelay::fileOfferIsDroppedWhenReceiverUnknown()
{
    QFETCH(QByteArray, receiverId);
    Lobby l;
    QVERIFY(l.setUp());
    // A user logged in with the full 21-byte ID, so a cut field that happened to match a prefix
    // search would be caught.
    auto longId = l.user("abcdefghijklmnopqrstu");
    QVERIFY(longId);
    for (RawClient *each : {longId.get(), l.a.get(), l.b.get(), l.c.get()})
        each->sync();
    // A pre-login connection has an empty ID, so the empty-receiver row checks it is not taken as
    // a match.
    RawClient waiting;
    QVERIFY(waiting.handshake(l.port));
    TFTInfo offer;
    offer.ReceiverID = receiverId;
    offer.FileName = "f.txt";
    offer.FileSize = 10;
    l.a->sendData(FILE_OFFER, offer.toBytes());
    QVERIFY(l.a->sync().isEmpty());
    for (RawClient *each : {l.b.get(), l.c.get(), longId.get()})
        QVERIFY(each->sync().isEmpty());
    QVERIFY(waiting.lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestServerRelay)
#include "tst_server_relay.moc"
