// The lobby client against a server played byte by byte by the test.
#include "client_test_util.h"

#include "ZWMisc.h"

#include <QRegularExpression>
#include <QtTest>

using namespace ClientTest;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// A TCP port on 127.0.0.1 with nobody listening on it.
quint16 deadPort()
{
    // Listening on port 0 lets the system choose a free port; closing the server right after
    // leaves that port with no listener, so a connect attempt to it is refused instead of waiting.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// Converts UTF-8 source text into the Shift JIS bytes that the client API and the records take, so
// tests can write full-width characters as literals.
QByteArray sjis(const char *utf8) { return Sjis::encode(QString::fromUtf8(utf8)); }

// Serializes a user record with a fixed login time; room and status default to 0 and are set only
// by rows that check whether the client ignores them.
QByteArray userRecord(const QByteArray &id, const QByteArray &nick, qint32 room = 0, quint8 stat = 0)
{
    TUserRecord r;
    r.ID = id;
    r.Nick = nick;
    r.Room = room;
    r.Stat = stat;
    r.LoginTime = "5/6(Tue) 7:08";
    return r.toBytes();
}

// Unlike the builder in the server helper header, this one takes the ID first; rows depend on that
// argument order.
QByteArray notifyRecord(const QByteArray &id, quint8 kind, const QByteArray &value)
{
    TNotifyRecord r;
    r.ID = id;
    r.Kind = kind;
    r.Value = value;
    return r.toBytes();
}
}

// Each private slot is one test run by QtTest; a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void handshakeAndLoginRecord();
    void noGreetingTimesOut();
    void connectionRefusedReports255();
    void loginRefused_data();
    void loginRefused();
    void logOutWhileConnecting();
    void logOutAfterGreetingReportsNoError();
    void connectWhileConnectedLeavesConnectionAlone();
    void connectInputErrors_data();
    void connectInputErrors();
    void pingIntervalFloor();
    void pingsWhileLoggedInAndAnswersServerPing();
    void requestConditions_data();
    void requestConditions();
    void ownStatusResetsAtLogin();
    void changeNickBlankThrows();
    void notifyFileSentFillsKeyAndSender();
    void profileRequestAnsweredAutomatically();
    void dispatch_data();
    void dispatch();
    void endOfConnectionClearsState();
    void logOutFromInsideHandlers_data();
    void logOutFromInsideHandlers();
};

// Checks the values a fresh client starts with: no address, a default port and intervals, the
// closed state, and no user registry at all rather than an empty one.
void TestClient::defaults()
{
    TZWClient c;
    QCOMPARE(c.Port(), 5656);
    QCOMPARE(c.PingInterval(), 60u);
    QCOMPARE(c.ConnectTimeout(), 10000);
    QVERIFY(c.Addr().isEmpty());
    QVERIFY(!c.LoggedIn());
    QVERIFY(!c.InRoom());
    QCOMPARE(c.State(), TZWClient::csClosed);
    QVERIFY(c.UserList() == nullptr);
    QCOMPARE(c.UserCount(), 0);
    QVERIFY(c.FindUser("x") == nullptr);
    QCOMPARE(c.NickOf("x"), QByteArray());
}

// Walks the handshake step by step and checks the exact bytes of the login record and which fields
// the client shortens or rewrites before sending them.
void TestClient::handshakeAndLoginRecord()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    c.SetAddr("127.0.0.1");
    c.SetPort(srv.port());
    const QByteArray longId(25, 'i');
    const QByteArray longPass(30, 'p');
    // Full-width space in front, ordinary space behind, angle brackets inside.
    const QByteArray nick = sjis("\u3000a<b> ");
    // The ID is 25 bytes and the password 30, so truncation to 22 bytes becomes visible in the
    // record while the properties keep the full values.
    c.Connect(longId, longPass, nick);
    QCOMPARE(c.State(), TZWClient::csConnecting);
    QVERIFY(srv.waitConnected());
    srv.send(ZW_GREETING);
    QByteArray line;
    QVERIFY(srv.takeLine(line));
    QCOMPARE(line, QByteArray("ZAWAMEKI CONNECT/1.1\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(c.State(), TZWClient::csGreeted, 5000);
    srv.send("CONNECT OK\r\n");
    QByteArray login;
    // 94 bytes is the whole login frame: a 5-byte header, an 87-byte record and CR LF, so 5 + 87 +
    // 2 = 94.
    QVERIFY(srv.takeBytes(login, 94));
    // Header bytes: code 0x01, then the payload length 0x57 = 87 as a little-endian 32-bit value.
    QCOMPARE(login.left(5), QByteArray("\x01\x57\0\0\0", 5));
    QCOMPARE(login.right(2), QByteArray("\r\n"));
    const TLoginRecord lr = TLoginRecord::fromBytes(login.mid(5, 87));
    QCOMPARE(lr.ID, longId.left(22));
    QCOMPARE(lr.Password, longPass.left(22));
    // The leading full-width space and the trailing space are trimmed, and the angle brackets are
    // replaced by their full-width forms.
    QCOMPARE(lr.Nick, sjis("a＜b＞"));
    // The properties keep the full strings.
    QCOMPARE(c.ID(), longId);
    QCOMPARE(c.Pass(), longPass);
    QCOMPARE(c.Nick(), sjis("a＜b＞"));
    QCOMPARE(c.State(), TZWClient::csAwaitingLogin);
    // Until the server answers the login record, the client has raised no event at all.
    QVERIFY(rec.log.isEmpty());

    srv.send(frameBytes(LOGIN_OK));
    QTRY_VERIFY_WITH_TIMEOUT(c.LoggedIn(), 5000);
    QCOMPARE(rec.log, QStringList{"Login"});
    QCOMPARE(c.State(), TZWClient::csLoggedIn);
    // The default ping interval is 60 seconds, so the timer runs at 60 × 1000 = 60000 ms once
    // logged in.
    QCOMPARE(c.PingTimerIntervalMs(), 60000);
}

void TestClient::noGreetingTimesOut()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    // With only 200 ms to wait, the missing greeting ends the attempt long before the 5-second
    // wait below.
    c.SetConnectTimeout(200);
    c.SetAddr("127.0.0.1");
    c.SetPort(srv.port());
    c.Connect("me", "pw", "nick");
    QVERIFY(srv.waitConnected());
    // A timed-out attempt reports the generic code 255 first and then LogOut, in that order.
    QTRY_COMPARE_WITH_TIMEOUT(rec.log, (QStringList{"LoginError 255", "LogOut"}), 5000);
    QCOMPARE(c.State(), TZWClient::csClosed);
    QTRY_VERIFY_WITH_TIMEOUT(srv.peerClosed(), 5000);
    // Nothing more follows.
    QTest::qWait(300);
    QCOMPARE(rec.log.size(), 2);
}

void TestClient::connectionRefusedReports255()
{
    TZWClient c;
    Recorder rec(c);
    c.SetAddr("127.0.0.1");
    c.SetPort(deadPort());
    c.Connect("me", "pw", "nick");
    QTRY_COMPARE_WITH_TIMEOUT(rec.log, (QStringList{"LoginError 255", "LogOut"}), 5000);
    QCOMPARE(c.State(), TZWClient::csClosed);
    // A new attempt is possible afterwards.
    RawServer srv;
    QVERIFY(rawLogin(c, srv, "me"));
}

void TestClient::loginRefused_data()
{
    // False rows answer the connect line right after the greeting; true rows first accept it and
    // read the 94-byte login record, then answer that.
    QTest::addColumn<bool>("afterLoginRecord");  // answer the login record instead of the connect line
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("expected");
    QTest::newRow("server full") << false << QByteArray("CONNECT ERROR/SERVER_FULL\r\n") << 205;
    QTest::newRow("invalid version") << false << QByteArray("CONNECT ERROR/INVALID_VERSION\r\n") << 201;
    // Refusal reasons other than the two listed ones fall back to 255.
    QTest::newRow("unknown refusal reason") << false << QByteArray("CONNECT ERROR/GO_AWAY\r\n") << 255;
    // An empty reply sends nothing, so only the close below ends the attempt.
    QTest::newRow("silent close after greeting") << false << QByteArray() << 255;
    QTest::newRow("id in use") << true << frameBytes(ERR_ID_IN_USE) << 200;
    // The ERR_ID_IN_USE frame without its CR LF still yields 200, so the client uses the
    // unterminated frame once the server has closed.
    QTest::newRow("id in use without line end") << true << frameBytes(ERR_ID_IN_USE).chopped(2) << 200;
    QTest::newRow("silent close after login record") << true << QByteArray() << 255;
}

void TestClient::loginRefused()
{
    QFETCH(bool, afterLoginRecord);
    QFETCH(QByteArray, reply);
    QFETCH(int, expected);
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    c.SetAddr("127.0.0.1");
    c.SetPort(srv.port());
    c.Connect("me", "pw", "nick");
    QVERIFY(srv.waitConnected());
    srv.send(ZW_GREETING);
    QByteArray line;
    QVERIFY(srv.takeLine(line));
    if (afterLoginRecord) {
        srv.send(ZW_CONNECT_OK);
        QVERIFY(srv.takeBytes(line, 94));
    }
    srv.send(reply);
    // The client waits for the server to close.
    QTest::qWait(50);
    QVERIFY(rec.log.isEmpty());
    srv.close();
    QTRY_COMPARE_WITH_TIMEOUT(rec.log, (QStringList{QString("LoginError %1").arg(expected), "LogOut"}), 5000);
    QCOMPARE(c.State(), TZWClient::csClosed);
    QVERIFY(!c.LoggedIn());
}

void TestClient::logOutWhileConnecting()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    c.SetAddr("127.0.0.1");
    c.SetPort(srv.port());
    c.Connect("me", "pw", "nick");
    QVERIFY(srv.waitConnected());
    // LogOut while the socket is connected but no greeting has arrived counts as a failed attempt.
    c.LogOut();
    // Reported before LogOut returns.
    QCOMPARE(rec.log, (QStringList{"LoginError 255", "LogOut"}));
    QCOMPARE(c.State(), TZWClient::csClosed);
    QTRY_VERIFY_WITH_TIMEOUT(srv.peerClosed(), 5000);
    QTest::qWait(100);
    QCOMPARE(rec.log.size(), 2);
    // LogOut while closed does nothing.
    c.LogOut();
    QCOMPARE(rec.log.size(), 2);
}

void TestClient::logOutAfterGreetingReportsNoError()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    c.SetAddr("127.0.0.1");
    c.SetPort(srv.port());
    c.Connect("me", "pw", "nick");
    QVERIFY(srv.waitConnected());
    srv.send(ZW_GREETING);
    QByteArray line;
    QVERIFY(srv.takeLine(line));
    QTRY_COMPARE_WITH_TIMEOUT(c.State(), TZWClient::csGreeted, 5000);
    // After the greeting, in contrast with logOutWhileConnecting, logging out raises LogOut alone,
    // without a LoginError.
    c.LogOut();
    QCOMPARE(rec.log, QStringList{"LogOut"});
    QTRY_VERIFY_WITH_TIMEOUT(srv.peerClosed(), 5000);
}

void TestClient::connectWhileConnectedLeavesConnectionAlone()
{
    RawServer srv;
    TZWClient c;
    QVERIFY(rawLogin(c, srv, "me"));
    // The recorder is attached after login, so only events caused by the second Connect appear in
    // its log.
    Recorder rec(c);
    c.Connect("other", "pw2", "nick2");
    // A Connect while logged in is rejected with 255 but does not raise LogOut, does not replace
    // the ID and opens no second connection, which accepted = 1 confirms.
    QCOMPARE(rec.log, QStringList{"LoginError 255"});
    QCOMPARE(c.ID(), QByteArray("me"));
    QVERIFY(c.LoggedIn());
    QCOMPARE(srv.accepted, 1);
    // The existing connection still carries traffic both ways.
    srv.in.clear();
    c.SendChat("still here");
    const QList<Frame> f = srv.framesUntil(CHAT);
    QVERIFY(f.contains(Frame{CHAT, "still here"}));
    // Incoming chat text is "sender > message"; the recorder logs it as sender|message.
    srv.send(textFrame(CHAT, "x > hi"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.log.last(), QString("Chat x|hi"), 5000);
    QVERIFY(!rec.log.contains("LogOut"));
}

void TestClient::connectInputErrors_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<QString>("message");
    // The message the client throws for a nick made only of blanks; the same text is checked in
    // changeNickBlankThrows.
    const QString blank = QString::fromUtf8("不正なニックネームです\r\n\r\n※空白のみのニックネームには出来ません");
    QTest::newRow("no address") << QString() << 5656 << QByteArray("n") << "Connect: No address assigned.";
    QTest::newRow("no port") << "127.0.0.1" << 0 << QByteArray("n") << "Connect: No Port assigned.";
    QTest::newRow("ascii blanks") << "127.0.0.1" << 5656 << QByteArray(" \t  ") << blank;
    QTest::newRow("full-width blanks") << "127.0.0.1" << 5656 << sjis("\u3000 \u3000") << blank;
    // 70000 does not fit a TCP port; this row expects a generic message and skips the check of the
    // stored ID, password and nick.
    QTest::newRow("port out of range") << "127.0.0.1" << 70000 << QByteArray("n") << "Connect: Error";
}

void TestClient::connectInputErrors()
{
    QFETCH(QString, addr);
    QFETCH(int, port);
    QFETCH(QByteArray, nick);
    QFETCH(QString, message);
    TZWClient c;
    Recorder rec(c);
    // A previous attempt left its values behind.
    c.SetAddr("127.0.0.1");
    c.SetPort(deadPort());
    c.Connect("oldid", "oldpw", "oldnick");
    // The old attempt must be fully over, LogOut included, before the log is cleared, or its late
    // events would break the empty-log check.
    QTRY_VERIFY_WITH_TIMEOUT(rec.log.contains("LogOut"), 5000);
    rec.log.clear();

    c.SetAddr(addr);
    c.SetPort(port);
    bool thrown = false;
    // Bad input is reported by throwing from Connect, not through OnLoginError.
    try {
        c.Connect("newid", "newpw", nick);
    } catch (const EZWClientException &e) {
        thrown = true;
        QCOMPARE(e.Message(), message);
    }
    QVERIFY(thrown);
    if (message != "Connect: Error") {
        QCOMPARE(c.ID(), QByteArray("oldid"));
        QCOMPARE(c.Pass(), QByteArray("oldpw"));
        QCOMPARE(c.Nick(), QByteArray("oldnick"));
    }
    QCOMPARE(c.State(), TZWClient::csClosed);
    // The pause shows that no event arrives later from the rejected call either.
    QTest::qWait(50);
    QVERIFY(rec.log.isEmpty());
}

void TestClient::pingIntervalFloor()
{
    TZWClient c;
    // Values below 30 seconds are raised to 30; 45 is kept as given.
    c.SetPingInterval(10);
    QCOMPARE(c.PingInterval(), 30u);
    c.SetPingInterval(45);
    QCOMPARE(c.PingInterval(), 45u);
    // -1 means the ping timer is not running; it only starts after login.
    QCOMPARE(c.PingTimerIntervalMs(), -1);  // no ping before login

    RawServer srv;
    QVERIFY(rawLogin(c, srv, "me"));
    QCOMPARE(c.PingTimerIntervalMs(), 45000);
    // Changing the interval while logged in restarts the timer at once: 0 is raised to 30, so the
    // period becomes 30 × 1000 = 30000 ms.
    c.SetPingInterval(0);
    QCOMPARE(c.PingInterval(), 30u);
    QCOMPARE(c.PingTimerIntervalMs(), 30000);
    // Huge values do not wrap the timer period.
    c.SetPingInterval(4000000000u);
    QVERIFY(c.PingTimerIntervalMs() > 30000);
}

void TestClient::pingsWhileLoggedInAndAnswersServerPing()
{
    RawServer srv;
    TZWClient c;
    QVERIFY(rawLogin(c, srv, "me"));
    // Clearing the handshake bytes means the only frame expected is the PONG answering the
    // server's PING.
    srv.in.clear();
    srv.send(frameBytes(PING));
    QList<Frame> got = srv.framesUntil(PONG);
    QCOMPARE(got, (QList<Frame>{Frame{PONG, {}}}));

    // A 40 ms period makes the client's own pings arrive within the wait instead of after a
    // minute.
    c.SetPingIntervalMsForTesting(40);
    // got is extended on every retry of the wait, so pings taken on earlier retries still count
    // towards the two required.
    QTRY_VERIFY_WITH_TIMEOUT((got = got + srv.takeFrames()).count(Frame{PING, {}}) >= 2, 5000);
    // Nothing but pings (and the one pong) was sent.
    for (const Frame &f : got)
        QVERIFY(f.code == PING || f.code == PONG);

    c.LogOut();
    // Logging out stops the ping timer, so no ping follows the end of the session.
    QCOMPARE(c.PingTimerIntervalMs(), -1);
}

namespace {
// One value per request scenario; requestConditions_data stores it as an int and requestConditions
// switches on it.
enum Action {
    StatTwice, StatZeroUnchanged, NickSameWithBlanks, NickNew, NickEscaped, CreateRoom20, CreateRoomSmall,
    LeaveOutside, ConfigOutside, SetLeaderOwn, SetLeaderOther, KickOwn, KickOther, ChatEmpty, ChatText,
    PrivateEmpty, PrivateText, RoomChatText, EnterRoomPw, ProfileReq
};

// Room 3 led by "me"; only MaxMembers varies between rows, so the capping of that one field is
// what the frames differ in.
TRoomRecord sampleRoom(qint32 max)
{
    TRoomRecord r;
    r.Room = 3;
    r.Leader = "me";
    r.Name = "room";
    r.Explanation = "expl";
    r.Message = "hello";
    r.MaxMembers = max;
    r.Password = "pw";
    return r;
}
}

void TestClient::requestConditions_data()
{
    QTest::addColumn<int>("action");
    // Each entry is a full encoded frame, header and CR LF included, so rows compare exact bytes.
    QTest::addColumn<QList<QByteArray>>("expected");  // frames, in order
    auto notify = [](const QByteArray &id, quint8 kind, const QByteArray &v) {
        return frameBytes(USER_NOTIFY, notifyRecord(id, kind, v));
    };
    TRoomRecord capped = sampleRoom(16);
    TEnterRecord enter;
    enter.Room = 7;
    enter.Password = "secret";

    // A status change is sent with an empty ID, and setting the same status again sends nothing.
    QTest::newRow("SetStat twice sends once") << int(StatTwice) << QList<QByteArray>{notify("", unStat, "2")};
    // The status after login is 0, so asking for 0 is no change and sends nothing.
    QTest::newRow("SetStat with the current status") << int(StatZeroUnchanged) << QList<QByteArray>{};
    // The nick is trimmed of ASCII and full-width blanks before comparing, so this equals the
    // current "nick" and sends nothing.
    QTest::newRow("ChangeNick same nick with blanks") << int(NickSameWithBlanks) << QList<QByteArray>{};
    QTest::newRow("ChangeNick new nick") << int(NickNew) << QList<QByteArray>{notify("me", unNick, "newnick")};
    // Leading and trailing spaces are trimmed and the brackets sent as their full-width forms, the
    // same rewriting as in the login record.
    QTest::newRow("ChangeNick escapes brackets")
        << int(NickEscaped) << QList<QByteArray>{notify("me", unNick, sjis("x＜y＞"))};
    // The expected record is sampleRoom(16), so 20 requested members are sent as 16 and every
    // other field is unchanged.
    QTest::newRow("CreateRoom with 20 members sends 16")
        << int(CreateRoom20) << QList<QByteArray>{frameBytes(ROOM_CREATE, capped.toBytes())};
    QTest::newRow("CreateRoom with 4 members unchanged")
        << int(CreateRoomSmall) << QList<QByteArray>{frameBytes(ROOM_CREATE, sampleRoom(4).toBytes())};
    // Requests that need a room, and leader or kick requests aimed at the client's own ID, send
    // nothing.
    QTest::newRow("LeaveRoom outside a room") << int(LeaveOutside) << QList<QByteArray>{};
    QTest::newRow("ChangeRoomConfig outside a room") << int(ConfigOutside) << QList<QByteArray>{};
    QTest::newRow("SetLeader own ID") << int(SetLeaderOwn) << QList<QByteArray>{};
    QTest::newRow("SetLeader other") << int(SetLeaderOther) << QList<QByteArray>{textFrame(ROOM_LEADER, "bob")};
    QTest::newRow("KickOut own ID") << int(KickOwn) << QList<QByteArray>{};
    QTest::newRow("KickOut other") << int(KickOther) << QList<QByteArray>{textFrame(ROOM_KICK, "bob")};
    // Empty chat and empty private messages are dropped without sending.
    QTest::newRow("empty chat") << int(ChatEmpty) << QList<QByteArray>{};
    QTest::newRow("chat") << int(ChatText) << QList<QByteArray>{textFrame(CHAT, "hello > all")};
    QTest::newRow("empty private message") << int(PrivateEmpty) << QList<QByteArray>{};
    // A private message is sent as "receiver > text".
    QTest::newRow("private message") << int(PrivateText) << QList<QByteArray>{textFrame(PRIVATE_MSG, "bob > hi")};
    QTest::newRow("room chat") << int(RoomChatText) << QList<QByteArray>{textFrame(ROOM_CHAT, "in room")};
    QTest::newRow("enter room")
        << int(EnterRoomPw) << QList<QByteArray>{frameBytes(ROOM_ENTER, enter.toBytes())};
    QTest::newRow("profile request") << int(ProfileReq) << QList<QByteArray>{textFrame(PROFILE_REQUEST, "bob")};
}

void TestClient::requestConditions()
{
    QFETCH(int, action);
    QFETCH(QList<QByteArray>, expected);
    RawServer srv;
    TZWClient c;
    // bob is in the user list so the leader, kick and private message requests target a known
    // user.
    QVERIFY(rawLogin(c, srv, "me", "nick", {"bob"}));
    // Dropping the handshake bytes keeps only frames caused by the action and the marker.
    srv.in.clear();
    switch (Action(action)) {
    case StatTwice: c.SetStat(2); c.SetStat(2); break;
    case StatZeroUnchanged: c.SetStat(0); break;
    case NickSameWithBlanks: c.ChangeNick(sjis("\u3000 nick  ")); break;
    case NickNew: c.ChangeNick("newnick"); break;
    case NickEscaped: c.ChangeNick(" x<y> "); break;
    case CreateRoom20:
        c.CreateRoom(sampleRoom(20));
        // The capped maximum is also what the client keeps as its room record, not only what it
        // sends.
        QCOMPARE(c.RoomRecord().MaxMembers, 16);
        QCOMPARE(c.RoomRecord().Name, QByteArray("room"));
        break;
    case CreateRoomSmall: c.CreateRoom(sampleRoom(4)); break;
    case LeaveOutside: c.LeaveRoom(); QVERIFY(!c.InRoom()); break;
    case ConfigOutside: c.ChangeRoomConfig(sampleRoom(4)); break;
    case SetLeaderOwn: c.SetLeader("me"); break;
    case SetLeaderOther: c.SetLeader("bob"); break;
    case KickOwn: c.KickOut("me"); break;
    case KickOther: c.KickOut("bob"); break;
    case ChatEmpty: c.SendChat(""); break;
    case ChatText: c.SendChat("hello > all"); break;
    case PrivateEmpty: c.SendPrivateMessage("bob", ""); break;
    case PrivateText: c.SendPrivateMessage("bob", "hi"); break;
    case RoomChatText: c.SendRoomChat("in room"); break;
    case EnterRoomPw: c.EnterRoom(7, "secret"); break;
    case ProfileReq: c.RequestProfile("bob"); break;
    }
    // A marker that the server sees after whatever the action sent.
    c.SendChat("END");
    QList<QByteArray> got;
    for (const Frame &f : srv.framesBefore(Frame{CHAT, "END"}))
        got << frameBytes(f.code, f.payload);
    QCOMPARE(got, expected);
    QVERIFY(c.LoggedIn());
}

void TestClient::ownStatusResetsAtLogin()
{
    RawServer srv;
    TZWClient c;
    // Remembered while logged out, nothing sent.
    c.SetStat(2);
    QCOMPARE(c.OwnStat(), quint8(2));
    QVERIFY(rawLogin(c, srv, "me"));
    // The server starts every login at 0, and so does the client.
    QCOMPARE(c.OwnStat(), quint8(0));
    srv.in.clear();
    c.SetStat(2);
    c.SetStat(0);
    // framesUntil may return as soon as the first notify arrives; the wait below collects until
    // both frames are there.
    QList<Frame> got = srv.framesUntil(USER_NOTIFY);
    QTRY_VERIFY_WITH_TIMEOUT((got += srv.takeFrames()).size() == 2, 5000);
    QCOMPARE(TNotifyRecord::fromBytes(got[0].payload).Value, QByteArray("2"));
    QCOMPARE(TNotifyRecord::fromBytes(got[1].payload).Value, QByteArray("0"));
    QCOMPARE(TNotifyRecord::fromBytes(got[1].payload).Kind, quint8(unStat));
}

void TestClient::changeNickBlankThrows()
{
    RawServer srv;
    TZWClient c;
    QVERIFY(rawLogin(c, srv, "me"));
    srv.in.clear();
    bool thrown = false;
    try {
        // Mixed ASCII and full-width blanks still count as blank only.
        c.ChangeNick(sjis(" \u3000 "));
    } catch (const EZWClientException &e) {
        thrown = true;
        QCOMPARE(e.Message(), QString::fromUtf8("不正なニックネームです\r\n\r\n※空白のみのニックネームには出来ません"));
    }
    QVERIFY(thrown);
    c.SendChat("END");
    // Nothing at all is sent before the marker, and the stored nick stays "nick".
    QCOMPARE(srv.framesBefore(Frame{CHAT, "END"}), QList<Frame>{});
    QCOMPARE(c.Nick(), QByteArray("nick"));
}

void TestClient::notifyFileSentFillsKeyAndSender()
{
    RawServer srv;
    TZWClient c;
    // A 22-byte ID shows how the sender field is filled from it.
    QVERIFY(rawLogin(c, srv, QByteArray(22, 'm')));
    srv.in.clear();
    TFTInfo offer;
    offer.SenderID = "someone-else";
    offer.ReceiverID = "bob";
    offer.Port = 5657;
    offer.FileName = "a.txt";
    offer.FileSize = 1234;
    // The caller's SenderID is ignored; the client fills in its own ID and a fresh key and returns
    // the completed offer.
    const TFTInfo sent = c.NotifyFileSent(offer);
    // The key is 32 uppercase hexadecimal characters.
    QVERIFY(QRegularExpression("^[0-9A-F]{32}$").match(QString::fromLatin1(sent.Key)).hasMatch());
    // Only 20 of the 22 bytes of the ID end up in the sender field.
    QCOMPARE(sent.SenderID, QByteArray(20, 'm'));
    QCOMPARE(sent.ReceiverID, QByteArray("bob"));
    QCOMPARE(sent.FileName, QByteArray("a.txt"));
    QCOMPARE(sent.FileSize, qint64(1234));
    const QList<Frame> got = srv.framesUntil(FILE_OFFER);
    // The FILE_OFFER payload is exactly the returned offer serialized, so what the caller gets
    // matches what the server got.
    QCOMPARE(got, (QList<Frame>{Frame{FILE_OFFER, sent.toBytes()}}));
    // Every offer gets its own key.
    QVERIFY(c.NotifyFileSent(offer).Key != sent.Key);
}

void TestClient::profileRequestAnsweredAutomatically()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    QVERIFY(rawLogin(c, srv, "me"));
    srv.in.clear();
    // Empty profile: no answer at all.
    srv.send(textFrame(PROFILE_REQUEST, "bob"));
    srv.send(frameBytes(PING));
    QCOMPARE(srv.framesUntil(PONG), (QList<Frame>{Frame{PONG, {}}}));
    c.SetProfileStr("line1<br>line2");
    srv.send(textFrame(PROFILE_REQUEST, "bob"));
    // The answer is the requester's ID, the separator "<>" and the profile text unchanged, "<br>"
    // included.
    QCOMPARE(srv.framesUntil(PROFILE), (QList<Frame>{Frame{PROFILE, "bob<>line1<br>line2"}}));
    // Answering requests raises no OnProfile event on the answering side.
    QCOMPARE(rec.only("Profile"), QStringList{});
}

void TestClient::dispatch_data()
{
    // Each row's bytes are sent after a login listing me, bob and carol, so bob and carol start at
    // room 0 and status 0 with nicks nick-bob and nick-carol.
    QTest::addColumn<QByteArray>("incoming");  // sent after login with users me, bob, carol
    QTest::addColumn<QStringList>("events");
    TRoomPayload summary;
    summary.Room = 9;
    summary.Name = "nine";
    summary.Members = 2;
    summary.MaxMembers = 8;
    summary.Locked = true;
    TFTInfo offer;
    offer.SenderID = "bob";
    offer.ReceiverID = "me";
    offer.SenderAddress = "10.0.0.2";
    offer.Port = 5657;
    offer.Key = "0123456789ABCDEF0123456789ABCDEF";
    offer.FileName = "f.bin";
    offer.FileSize = 99;

    // Only the first " > " separates sender from text; later ones stay in the message.
    QTest::newRow("chat splits at the first separator")
        << textFrame(CHAT, "bob > a > b") << QStringList{"Chat bob|a > b"};
    QTest::newRow("private message") << textFrame(PRIVATE_MSG, "carol > psst") << QStringList{"PM carol|psst"};
    QTest::newRow("room chat from unknown sender is passed as ID")
        << textFrame(ROOM_CHAT, "zed > yo") << QStringList{"RoomChat zed|yo"};
    // The record says room 5 and status 3, but the new user is registered at room 0 and status 0.
    QTest::newRow("user in is added at room 0 status 0")
        << frameBytes(USER_IN, userRecord("dave", "Dave", 5, 3)) << QStringList{"UserLogin dave Dave"};
    QTest::newRow("user out") << textFrame(USER_OUT, "bob") << QStringList{"UserLogout bob"};
    QTest::newRow("user out unknown") << textFrame(USER_OUT, "zed") << QStringList{};
    QTest::newRow("status notify")
        << frameBytes(USER_NOTIFY, notifyRecord("bob", unStat, "3"))
        << QStringList{"UserNotify bob 0 stat=3 room=0 nick=nick-bob"};
    // 300 does not fit a byte; 300 − 256 = 44 is the stored status.
    QTest::newRow("status notify keeps the low byte")
        << frameBytes(USER_NOTIFY, notifyRecord("bob", unStat, "300"))
        << QStringList{"UserNotify bob 0 stat=44 room=0 nick=nick-bob"};
    QTest::newRow("room notify")
        << frameBytes(USER_NOTIFY, notifyRecord("carol", unRoom, "4"))
        << QStringList{"UserNotify carol 1 stat=0 room=4 nick=nick-carol"};
    QTest::newRow("nick notify")
        << frameBytes(USER_NOTIFY, notifyRecord("bob", unNick, "Bobby"))
        << QStringList{"UserNotify bob 2 stat=0 room=0 nick=Bobby"};
    // An unknown kind 9 still raises the event, but no field of bob changes.
    QTest::newRow("unknown kind raises with nothing changed")
        << frameBytes(USER_NOTIFY, notifyRecord("bob", 9, "x"))
        << QStringList{"UserNotify bob 9 stat=0 room=0 nick=nick-bob"};
    // Notifies for unknown IDs and values that are not decimal numbers raise nothing and change
    // nothing; an empty room value counts as not decimal.
    QTest::newRow("notify for unknown ID") << frameBytes(USER_NOTIFY, notifyRecord("zed", unStat, "1")) << QStringList{};
    QTest::newRow("non-decimal status") << frameBytes(USER_NOTIFY, notifyRecord("bob", unStat, "3x")) << QStringList{};
    QTest::newRow("non-decimal room") << frameBytes(USER_NOTIFY, notifyRecord("bob", unRoom, "")) << QStringList{};
    // The number of the event tells the case: 0 removed, 1 added, 4 updated, 3 a refused create;
    // removed and refused carry no name or member counts.
    QTest::newRow("room removed") << frameBytes(ROOM_REMOVED, RoomNumberToBytes(7)) << QStringList{"RoomNotify 0 #7  0/0"};
    QTest::newRow("room added") << frameBytes(ROOM_ADDED, summary.toBytes()) << QStringList{"RoomNotify 1 #9 nine 2/8 locked"};
    QTest::newRow("room updated") << frameBytes(ROOM_UPDATE, summary.toBytes()) << QStringList{"RoomNotify 4 #9 nine 2/8 locked"};
    QTest::newRow("create refused") << frameBytes(ERR_ROOM_EXISTS) << QStringList{"RoomNotify 3 #0  0/0"};
    // A kick arriving while the client is in no room raises nothing.
    QTest::newRow("kick while not in a room") << frameBytes(ROOM_KICK) << QStringList{};
    // The member list is trimmed and split at "<>"; empty pieces are dropped, so "
    // bob<>carol<><>zed " gives three IDs.
    QTest::newRow("room members") << textFrame(ROOM_MEMBERS, " bob<>carol<><>zed ") << QStringList{"RoomUsers bob,carol,zed"};
    // An empty list still raises the event, with no IDs.
    QTest::newRow("empty member list") << textFrame(ROOM_MEMBERS, "") << QStringList{"RoomUsers "};
    QTest::newRow("enter of known user") << textFrame(ROOM_ENTER, "bob") << QStringList{"RoomInOut bob In"};
    QTest::newRow("leave of known user") << textFrame(ROOM_LEAVE, "carol") << QStringList{"RoomInOut carol Out"};
    // Room entries and leader changes naming users missing from the registry raise nothing.
    QTest::newRow("enter of unknown user") << textFrame(ROOM_ENTER, "zed") << QStringList{};
    QTest::newRow("new leader") << textFrame(ROOM_LEADER, "bob") << QStringList{"SetLeader bob"};
    QTest::newRow("unknown leader") << textFrame(ROOM_LEADER, "zed") << QStringList{};
    // The profile splits at the first "<>" only; an unknown sender still raises the event with a
    // null user.
    QTest::newRow("profile of known user") << textFrame(PROFILE, "bob<>a<>b<br>c") << QStringList{"Profile bob|a<>b<br>c"};
    QTest::newRow("profile of unknown user") << textFrame(PROFILE, "zed<>p") << QStringList{"Profile (null)|p"};
    QTest::newRow("nick refused") << textFrame(ERR_NICK_IN_USE, "taken") << QStringList{"Error 210 taken"};
    // The login message is passed on as received; the backslash and n are not turned into a line
    // break.
    QTest::newRow("login message") << textFrame(LOGIN_MSG, "hi\\nthere") << QStringList{"LoginMsg hi\\nthere"};
    QTest::newRow("file offer")
        << frameBytes(FILE_OFFER, offer.toBytes())
        << QStringList{"FileSent bob>me 10.0.0.2:5657 key=0123456789ABCDEF0123456789ABCDEF f.bin 99"};
    // None of these raise an event: a PONG, codes the client does not handle, and "abc\r\n", which
    // at 5 bytes is shorter than the 7-byte minimum of a frame.
    QTest::newRow("pong, unknown codes and short lines are ignored")
        << frameBytes(PONG) + frameBytes(1) + frameBytes(77, "xyz") + QByteArray("abc\r\n") << QStringList{};
    // Two frames in one write are both dispatched, in order.
    QTest::newRow("two messages in one segment")
        << textFrame(CHAT, "bob > 1") + textFrame(CHAT, "carol > 2") << QStringList{"Chat bob|1", "Chat carol|2"};
}

void TestClient::dispatch()
{
    QFETCH(QByteArray, incoming);
    QFETCH(QStringList, events);
    RawServer srv;
    TZWClient c;
    QVERIFY(rawLogin(c, srv, "me", "nick", {"bob", "carol"}));
    // Attached after login, so the log holds only events caused by the row's bytes and the end
    // marker.
    Recorder rec(c);
    const int before = c.UserCount();
    srv.send(incoming);
    // A final chat marks the end of what the test sent.
    srv.send(textFrame(CHAT, "end > end"));
    QTRY_VERIFY_WITH_TIMEOUT(rec.log.contains("Chat end|end"), 5000);
    rec.log.removeAll("Chat end|end");
    QCOMPARE(rec.log, events);
    const QString tag = QTest::currentDataTag();
    // "user out unknown" does not equal "user out", so it falls through to the unchanged-count
    // branch.
    if (tag.startsWith("user in"))
        QCOMPARE(c.UserCount(), before + 1);
    else if (tag == "user out") {
        QCOMPARE(c.UserCount(), before - 1);
        QVERIFY(c.FindUser("bob") == nullptr);
        QCOMPARE(c.NickOf("bob"), QByteArray());
    } else {
        QCOMPARE(c.UserCount(), before);
    }
    // These rows must not have touched bob, whose status and room stay at the values from login.
    if (tag.startsWith("non-decimal") || tag.startsWith("notify for unknown")) {
        QCOMPARE(c.FindUser("bob")->Stat, quint8(0));
        QCOMPARE(c.FindUser("bob")->Room, 0);
    }
    QVERIFY(!c.InRoom());
    QVERIFY(c.LoggedIn());
}

void TestClient::endOfConnectionClearsState()
{
    RawServer srv;
    TZWClient c;
    Recorder rec(c);
    QVERIFY(rawLogin(c, srv, "me", "nick", {"bob"}));
    TRoomRecord room = sampleRoom(5);
    room.Room = 12;
    // Joining a room is driven by the server alone; the client takes over the record it receives.
    srv.send(frameBytes(ROOM_JOINED, room.toBytes()));
    QTRY_VERIFY_WITH_TIMEOUT(c.InRoom(), 5000);
    QCOMPARE(c.RoomRecord().Room, 12);
    // Joining raises the room event with 5 and an empty summary.
    QCOMPARE(rec.log.last(), QString("RoomNotify 5 #0  0/0"));
    rec.log.clear();
    srv.close();
    // Losing the connection while logged in raises LogOut alone, with no LoginError.
    QTRY_COMPARE_WITH_TIMEOUT(rec.log, QStringList{"LogOut"}, 5000);
    QVERIFY(!c.InRoom());
    QVERIFY(!c.LoggedIn());
    QVERIFY(c.UserList() == nullptr);
    QCOMPARE(c.UserCount(), 0);
    QVERIFY(c.FindUser("bob") == nullptr);
    // The end of the connection also drops the room, the registry and the ping timer.
    QCOMPARE(c.PingTimerIntervalMs(), -1);
    QTest::qWait(100);
    // After the extra wait LogOut has still been raised only once.
    QCOMPARE(rec.logOuts, 1);
}

void TestClient::logOutFromInsideHandlers_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("trigger");
    // Each row names the event whose handler calls LogOut and the bytes that trigger that event.
    QTest::newRow("OnUserLogout") << "UserLogout" << textFrame(USER_OUT, "bob");
    QTest::newRow("OnChat, more lines buffered")
        << "Chat" << textFrame(CHAT, "bob > x") + textFrame(USER_OUT, "bob") + textFrame(CHAT, "bob > y");
    // USERLIST_END on its own after login raises the user list event again.
    QTest::newRow("OnUserList") << "UserList" << frameBytes(USERLIST_END);
    QTest::newRow("OnRoomNotify") << "RoomNotify" << frameBytes(ROOM_REMOVED, RoomNumberToBytes(1));
}

void TestClient::logOutFromInsideHandlers()
{
    QFETCH(QString, event);
    QFETCH(QByteArray, trigger);
    RawServer srv;
    TZWClient c;
    QVERIFY(rawLogin(c, srv, "me", "nick", {"bob"}));
    Recorder rec(c);
    // Runs after the event has been logged, so the log reads the event first and then the LogOut
    // it caused.
    rec.react = [&](const QString &name) {
        if (name == event)
            c.LogOut();
    };
    srv.send(trigger);
    QTRY_VERIFY_WITH_TIMEOUT(rec.log.contains("LogOut"), 5000);
    QCOMPARE(rec.log.last(), QString("LogOut"));
    // Exactly two entries: nothing from the trigger was dispatched after LogOut, and LogOut was
    // raised once.
    QCOMPARE(rec.log.size(), 2);
    QVERIFY(c.UserList() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(srv.peerClosed(), 5000);
    QTest::qWait(100);
    QCOMPARE(rec.logOuts, 1);
    // The client can log in again afterwards.
    RawServer srv2;
    // The relogin sends a user list of its own; without clearing the reaction, the UserList row
    // would log out again in the middle of it.
    rec.react = nullptr;
    QVERIFY(rawLogin(c, srv2, "me"));
}

// Runs the tests with a core application only, with no GUI needed.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
