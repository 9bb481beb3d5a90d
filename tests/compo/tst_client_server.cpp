// Lobby clients holding full sessions with a real lobby server in the same event loop.
#include "client_test_util.h"

#include "ZWServer.h"

#include <QRegularExpression>
#include <QtTest>

using namespace ClientTest;

namespace {
// Passes UTF-8 literals through Sjis::encode, so non-ASCII text reaches SendChat, ChangeNick and
// the other calls in that encoding, while the recorder's log lines are compared as UTF-8 QStrings.
QByteArray sjis(const char *utf8) { return Sjis::encode(QString::fromUtf8(utf8)); }

// The room name is derived from the number: roomRecord(3, ...) gives Name "room3", which is the
// name the RoomNotify lines show. With a non-empty password those lines end in "locked"; with an
// empty one they do not.
TRoomRecord roomRecord(qint32 number, const QByteArray &leader, qint32 max, const QByteArray &password)
{
    TRoomRecord r;
    r.Room = number;
    r.Leader = leader;
    r.Name = "room" + QByteArray::number(number);
    r.Explanation = "explanation";
    r.Message = "welcome to the room";
    r.MaxMembers = max;
    r.Password = password;
    return r;
}

// A running server on 127.0.0.1 and the clients logged in to it.
struct Lobby {
    // Server and clients share one thread, so the server only does work while a test spins the
    // event loop through qWaitFor, qWait or QTRY_*.
    TZWServer server;
    // unique_ptr keeps each client at a fixed address as the vector grows, so the raw pointers
    // handed out by make() stay valid. recorders is declared after clients, so the recorders are
    // destroyed before the clients they were built on.
    std::vector<std::unique_ptr<TZWClient>> clients;
    std::vector<std::unique_ptr<Recorder>> recorders;

    Lobby()
    {
        server.SetListenAddress("127.0.0.1");
        // Port 0 lets the system pick a free port. ListeningPort() reports it once the server is
        // active, which is why start() requires it to be non-zero.
        server.SetListenPort(0);
        // 200 is only a default; refusedLogins lowers the limit after start().
        server.SetMaxClients(200);
    }

    bool start()
    {
        // Must run before make(), because make() copies ListeningPort() into each new client.
        server.SetActive(true);
        return server.Active() && server.ListeningPort() != 0;
    }

    // A client with its recorder, not yet connected.
    std::pair<TZWClient *, Recorder *> make()
    {
        clients.push_back(std::make_unique<TZWClient>());
        TZWClient *c = clients.back().get();
        c->SetAddr("127.0.0.1");
        c->SetPort(server.ListeningPort());
        // The recorder is built on the client it watches and stored in step with clients, so both
        // vectors line up by index.
        recorders.push_back(std::make_unique<Recorder>(*c));
        return {c, recorders.back().get()};
    }

    // Logs a client in and waits for its initial user list.
    std::pair<TZWClient *, Recorder *> login(const QByteArray &id, const QByteArray &nick)
    {
        auto [c, rec] = make();
        c->Connect(id, "password", nick);
        // Connect only starts the login, so this spins the event loop for up to 5 s until a
        // UserList or a logout is recorded. A refused login therefore returns early instead of
        // timing out. The wait's result is ignored; callers check LoggedIn() or the log
        // themselves. rec is copied in by init-capture so the lambda holds a plain pointer.
        QTest::qWaitFor([rec = rec] { return !rec->only("UserList").isEmpty() || rec->logOuts > 0; }, 5000);
        return {c, rec};
    }
};

// Waits until the recorder holds the line, then returns true.
bool waitFor(Recorder *rec, const QString &line)
{
    // QStringList::contains matches a whole entry exactly, not a substring, so the line must equal
    // one recorded event in full.
    return QTest::qWaitFor([&] { return rec->log.contains(line); }, 5000);
}
}

// Each slot builds its own Lobby, so no server, client or log carries over from one test to the
// next.
class TestClientServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginAndInitialList();
    void refusedLogins_data();
    void refusedLogins();
    void chatBothWaysAndPrivateMessages();
    void statusAndNicknameChanges();
    void createRoomSequence();
    void createRefusedWhenNumberTaken();
    void enterRoomSequenceAndRoomTraffic();
    void leaderLeavesAndSettingsChange();
    void kickRemovesMember();
    void profileRequestAndAnswer();
    void fileOfferCarriesKeyAndSender();
    void endOfConnection();
    void serverStopEndsEverySession();
};

void TestClientServer::loginAndInitialList()
{
    Lobby lobby;
    // The C++ literal holds a real backslash followed by n. The expected log holds the same text,
    // which shows the message is relayed unchanged.
    lobby.server.SetLoginMsg("hello\\nworld");
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    QCOMPARE(ra->log, (QStringList{"Login", "UserList alice", "LoginMsg hello\\nworld"}));
    QVERIFY(a->LoggedIn());
    QCOMPARE(a->UserCount(), 1);
    QCOMPARE(a->PingTimerIntervalMs(), 60000);

    // A room open before the next login is announced to the newcomer.
    a->CreateRoom(roomRecord(3, "alice", 6, "pw"));
    QVERIFY(waitFor(ra, "RoomUsers alice"));

    auto [b, rb] = lobby.login("bob", "Bob");
    QVERIFY(waitFor(rb, "LoginMsg hello\\nworld"));
    // The newcomer receives, in this order, the full user list, one RoomNotify 1 for each open
    // room, and then the login message.
    QCOMPARE(rb->log, (QStringList{"Login", "UserList alice,bob", "RoomNotify 1 #3 room3 1/6 locked",
                                   "LoginMsg hello\\nworld"}));
    // Entries of the initial list carry room and status as the server has them.
    const TUser *alice = b->FindUser("alice");
    QVERIFY(alice);
    QCOMPARE(alice->Nick, QByteArray("Alice"));
    QCOMPARE(alice->Room, 3);
    QCOMPARE(alice->Stat, quint8(0));
    QVERIFY(!alice->LoginTime.isEmpty());
    QCOMPARE(b->NickOf("alice"), QByteArray("Alice"));
    QCOMPARE(b->NickOf("nobody"), QByteArray());
    // The list keeps the order the server sent, "alice,bob", so the newcomer itself is at index 1.
    QCOMPARE((*b->UserList())[1]->ID, QByteArray("bob"));

    QVERIFY(waitFor(ra, "UserLogin bob Bob"));
    QCOMPARE(a->UserCount(), 2);
    // Users announced through UserLogin start in room 0.
    QCOMPARE(a->FindUser("bob")->Room, 0);
    QCOMPARE(lobby.server.LoggedInCount(), 2);
}

void TestClientServer::refusedLogins_data()
{
    QTest::addColumn<int>("maxClients");
    QTest::addColumn<QByteArray>("secondId");
    QTest::addColumn<int>("expected");
    // A duplicate ID and an empty ID are refused with the same code. A full server gives a
    // different one.
    QTest::newRow("ID in use") << 10 << QByteArray("alice") << 200;
    QTest::newRow("empty ID") << 10 << QByteArray() << 200;
    QTest::newRow("server full") << 1 << QByteArray("bob") << 205;
}

void TestClientServer::refusedLogins()
{
    QFETCH(int, maxClients);
    QFETCH(QByteArray, secondId);
    QFETCH(int, expected);
    Lobby lobby;
    QVERIFY(lobby.start());
    // The limit is set after start() to show it applies to later logins. With 1, alice's login
    // fills the server.
    lobby.server.SetMaxClients(maxClients);
    auto [a, ra] = lobby.login("alice", "Alice");
    QVERIFY(a->LoggedIn());
    auto [b, rb] = lobby.make();
    b->Connect(secondId, "pw", "Second");
    // The whole log is compared, so the refused client records exactly the error and a single
    // LogOut, with nothing else in between.
    QTRY_COMPARE_WITH_TIMEOUT(rb->log, (QStringList{QString("LoginError %1").arg(expected), "LogOut"}), 5000);
    QVERIFY(!b->LoggedIn());
    QVERIFY(b->UserList() == nullptr);
    // The first user stays logged in and sees nothing of it.
    QTest::qWait(100);
    QVERIFY(a->LoggedIn());
    QCOMPARE(ra->log, (QStringList{"Login", "UserList alice"}));
    QCOMPARE(lobby.server.LoggedInCount(), 1);
}

void TestClientServer::chatBothWaysAndPrivateMessages()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    auto [c, rc] = lobby.login("carol", "Carol");
    QVERIFY(waitFor(ra, "UserLogin carol Carol"));
    // Clears the login traffic so the exact comparisons at the end cover only the chat lines.
    ra->log.clear();
    rb->log.clear();
    rc->log.clear();

    // The " > " in the text checks that characters resembling a separator pass through intact.
    a->SendChat("hi > there");
    QVERIFY(waitFor(rb, "Chat alice|hi > there"));
    QVERIFY(waitFor(rc, "Chat alice|hi > there"));
    b->SendChat(sjis("こんにちは"));
    QVERIFY(waitFor(ra, "Chat bob|" + QString::fromUtf8("こんにちは")));
    QVERIFY(waitFor(rc, "Chat bob|" + QString::fromUtf8("こんにちは")));
    // Private: only the target gets it, split at the first separator only.
    a->SendPrivateMessage("bob", "x > y");
    QVERIFY(waitFor(rb, "PM alice|x > y"));
    // Unknown target: dropped; a later message still arrives.
    a->SendPrivateMessage("nobody", "lost");
    c->SendPrivateMessage("alice", "last");
    QVERIFY(waitFor(ra, "PM carol|last"));
    // A short extra wait so any stray line lands before the exact comparisons.
    QTest::qWait(50);
    QCOMPARE(ra->log, (QStringList{"Chat bob|" + QString::fromUtf8("こんにちは"), "PM carol|last"}));
    QCOMPARE(rb->log, (QStringList{"Chat alice|hi > there", "PM alice|x > y"}));
    QCOMPARE(rc->log, (QStringList{"Chat alice|hi > there", "Chat bob|" + QString::fromUtf8("こんにちは")}));
}

void TestClientServer::statusAndNicknameChanges()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    QVERIFY(waitFor(ra, "UserLogin bob Bob"));
    ra->log.clear();
    rb->log.clear();

    // Status: the echo reaches everybody, the sender included.
    a->SetStat(2);
    // A status change reaches both clients as a UserNotify whose second field is 0. The nickname
    // change below uses 2.
    const QString statLine = "UserNotify alice 0 stat=2 room=0 nick=Alice";
    QVERIFY(waitFor(ra, statLine));
    QVERIFY(waitFor(rb, statLine));
    QCOMPARE(a->FindUser("alice")->Stat, quint8(2));
    QCOMPARE(b->FindUser("alice")->Stat, quint8(2));

    // Nickname: normalised and escaped; the own Nick follows the server.
    a->ChangeNick(sjis("\u3000New<Nick> "));
    QCOMPARE(a->Nick(), QByteArray("Alice"));  // not before the server agrees
    const QString nickLine = "UserNotify alice 2 stat=2 room=0 nick=" + QString::fromUtf8("New＜Nick＞");
    QVERIFY(waitFor(ra, nickLine));
    QVERIFY(waitFor(rb, nickLine));
    QCOMPARE(a->Nick(), sjis("New＜Nick＞"));
    QCOMPARE(b->NickOf("alice"), sjis("New＜Nick＞"));

    // A nickname somebody has is refused to the asker only.
    b->ChangeNick(sjis("New<Nick>"));
    QVERIFY(waitFor(rb, "Error 210 " + QString::fromUtf8("New＜Nick＞")));
    QCOMPARE(b->Nick(), QByteArray("Bob"));
    QTest::qWait(50);
    QCOMPARE(ra->log, (QStringList{statLine, nickLine}));
}

void TestClientServer::createRoomSequence()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    QVERIFY(waitFor(ra, "UserLogin bob Bob"));
    ra->log.clear();
    rb->log.clear();

    // MaxMembers 20 is asked for, but the log and RoomRecord show 16, so the server caps it. The
    // creator sees six lines in order; other users see only the broadcast RoomNotify 1 and
    // UserNotify.
    a->CreateRoom(roomRecord(3, "alice", 20, "pw"));
    QVERIFY(waitFor(ra, "RoomUsers alice"));
    QCOMPARE(ra->log, (QStringList{
                          "RoomNotify 5 #0  0/0",
                          "RoomUsers ",
                          "RoomNotify 2 #3 room3 1/16",
                          "RoomNotify 1 #3 room3 1/16 locked",
                          "UserNotify alice 1 stat=0 room=3 nick=Alice",
                          "RoomUsers alice",
                      }));
    QVERIFY(a->InRoom());
    QCOMPARE(a->RoomRecord().Room, 3);
    QCOMPARE(a->RoomRecord().MaxMembers, 16);
    QCOMPARE(a->RoomRecord().Message, QByteArray("welcome to the room"));
    QVERIFY(waitFor(rb, "UserNotify alice 1 stat=0 room=3 nick=Alice"));
    QCOMPARE(rb->log, (QStringList{"RoomNotify 1 #3 room3 1/16 locked", "UserNotify alice 1 stat=0 room=3 nick=Alice"}));
    QVERIFY(!b->InRoom());
}

void TestClientServer::createRefusedWhenNumberTaken()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    // The empty password gives a RoomNotify without the "locked" suffix.
    a->CreateRoom(roomRecord(3, "alice", 4, ""));
    QVERIFY(waitFor(rb, "RoomNotify 1 #3 room3 1/4"));
    rb->log.clear();
    b->CreateRoom(roomRecord(3, "bob", 4, ""));
    // A taken number is answered to the asker only, with a single RoomNotify 3 for room #0, and
    // bob stays outside any room.
    QVERIFY(waitFor(rb, "RoomNotify 3 #0  0/0"));
    QCOMPARE(rb->log, QStringList{"RoomNotify 3 #0  0/0"});
    QVERIFY(!b->InRoom());
}

namespace {
// alice creates room 3 (password "pw"); bob enters it. Logs are cleared afterwards.
bool twoInRoom(Lobby &lobby, TZWClient *&a, Recorder *&ra, TZWClient *&b, Recorder *&rb)
{
    std::tie(a, ra) = lobby.login("alice", "Alice");
    std::tie(b, rb) = lobby.login("bob", "Bob");
    a->CreateRoom(roomRecord(3, "alice", 4, "pw"));
    // alice and bob talk over separate connections. Waiting here ensures room 3 exists on both
    // sides before bob's EnterRoom is sent.
    if (!waitFor(rb, "UserNotify alice 1 stat=0 room=3 nick=Alice") || !waitFor(ra, "RoomUsers alice"))
        return false;
    b->EnterRoom(3, "pw");
    // 2/4 confirms bob counts as a member on both sides before the logs are cleared.
    if (!waitFor(ra, "RoomNotify 4 #3 room3 2/4 locked") || !waitFor(rb, "RoomNotify 4 #3 room3 2/4 locked"))
        return false;
    ra->log.clear();
    rb->log.clear();
    return a->InRoom() && b->InRoom();
}
}

void TestClientServer::enterRoomSequenceAndRoomTraffic()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    a->CreateRoom(roomRecord(3, "alice", 4, "pw"));
    QVERIFY(waitFor(rb, "UserNotify alice 1 stat=0 room=3 nick=Alice"));
    QVERIFY(waitFor(ra, "RoomUsers alice"));
    ra->log.clear();
    rb->log.clear();

    // A wrong password gets no answer at all.
    b->EnterRoom(3, "wrong");
    b->EnterRoom(3, "pw");
    QVERIFY(waitFor(rb, "RoomNotify 4 #3 room3 2/4 locked"));
    // The entering member receives the existing member list, its own In event, its UserNotify and
    // then the updated count.
    QCOMPARE(rb->log, (QStringList{
                          "RoomNotify 5 #0  0/0",
                          "RoomUsers alice",
                          "RoomInOut bob In",
                          "UserNotify bob 1 stat=0 room=3 nick=Bob",
                          "RoomNotify 4 #3 room3 2/4 locked",
                      }));
    QVERIFY(b->InRoom());
    QCOMPARE(b->RoomRecord().Room, 3);
    QCOMPARE(b->RoomRecord().Leader, QByteArray("alice"));
    QCOMPARE(b->RoomRecord().Message, QByteArray("welcome to the room"));
    QVERIFY(waitFor(ra, "RoomNotify 4 #3 room3 2/4 locked"));
    QCOMPARE(ra->log, (QStringList{
                          "RoomInOut bob In",
                          "UserNotify bob 1 stat=0 room=3 nick=Bob",
                          "RoomNotify 4 #3 room3 2/4 locked",
                      }));
    ra->log.clear();
    rb->log.clear();

    // Room chat reaches the other member only; an empty line is not relayed.
    b->SendRoomChat("");
    b->SendRoomChat("yo > all");
    QVERIFY(waitFor(ra, "RoomChat bob|yo > all"));
    a->SendRoomChat("back");
    QVERIFY(waitFor(rb, "RoomChat alice|back"));
    QCOMPARE(ra->log, QStringList{"RoomChat bob|yo > all"});
    QCOMPARE(rb->log, QStringList{"RoomChat alice|back"});
}

void TestClientServer::leaderLeavesAndSettingsChange()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    TZWClient *a, *b;
    Recorder *ra, *rb;
    QVERIFY(twoInRoom(lobby, a, ra, b, rb));

    // Settings from a member who does not lead change nothing.
    TRoomRecord changed = roomRecord(3, "alice", 4, "");
    changed.Name = "renamed";
    b->ChangeRoomConfig(changed);
    // The server handles bob's lines in order: once the chat is through, so is the refused update.
    b->SendRoomChat("sync");
    QVERIFY(waitFor(ra, "RoomChat bob|sync"));
    ra->log.clear();
    // Leadership handed on, then the new leader changes the settings.
    a->SetLeader("bob");
    QVERIFY(waitFor(rb, "SetLeader bob"));
    QVERIFY(waitFor(ra, "SetLeader bob"));
    // The record bob sends names bob as leader. Afterwards both clients' RoomRecord show the new
    // name, and alice's shows leader "bob".
    changed.Leader = "bob";
    b->ChangeRoomConfig(changed);
    QVERIFY(waitFor(ra, "RoomNotify 4 #3 renamed 2/4"));
    QVERIFY(waitFor(rb, "RoomNotify 4 #3 renamed 2/4"));
    // alice sees a RoomNotify 7 before the updated room line, and nothing from bob's earlier
    // refused attempt.
    QCOMPARE(ra->log, (QStringList{"SetLeader bob", "RoomNotify 7 #0  0/0", "RoomNotify 4 #3 renamed 2/4"}));
    QCOMPARE(a->RoomRecord().Name, QByteArray("renamed"));
    QCOMPARE(a->RoomRecord().Leader, QByteArray("bob"));
    QCOMPARE(b->RoomRecord().Name, QByteArray("renamed"));
    ra->log.clear();
    rb->log.clear();

    // The leader leaves: the remaining member leads.
    b->LeaveRoom();
    QVERIFY(!b->InRoom());
    QVERIFY(waitFor(ra, "UserNotify bob 1 stat=0 room=0 nick=Bob"));
    // The remaining member is made leader before the new count of 1/4 is sent.
    QCOMPARE(ra->log, (QStringList{"RoomInOut bob Out", "SetLeader alice", "RoomNotify 4 #3 renamed 1/4",
                                   "UserNotify bob 1 stat=0 room=0 nick=Bob"}));
    QVERIFY(waitFor(rb, "UserNotify bob 1 stat=0 room=0 nick=Bob"));
    QCOMPARE(rb->log, (QStringList{"RoomNotify 4 #3 renamed 1/4", "UserNotify bob 1 stat=0 room=0 nick=Bob"}));

    // The last member leaves: the room closes for everybody.
    a->LeaveRoom();
    QVERIFY(waitFor(rb, "RoomNotify 0 #3  0/0"));
    QVERIFY(waitFor(ra, "RoomNotify 0 #3  0/0"));
    QVERIFY(!a->InRoom());
}

void TestClientServer::kickRemovesMember()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    TZWClient *a, *b;
    Recorder *ra, *rb;
    QVERIFY(twoInRoom(lobby, a, ra, b, rb));

    // Only the leader may remove, and never itself.
    b->KickOut("alice");
    a->KickOut("alice");
    a->KickOut("bob");
    QVERIFY(waitFor(rb, "RoomNotify 6 #0  0/0"));
    QVERIFY(!b->InRoom());
    QCOMPARE(rb->log, (QStringList{"RoomNotify 4 #3 room3 1/4 locked", "UserNotify bob 1 stat=0 room=0 nick=Bob",
                                   "RoomNotify 6 #0  0/0"}));
    QVERIFY(waitFor(ra, "UserNotify bob 1 stat=0 room=0 nick=Bob"));
    QCOMPARE(ra->log, (QStringList{"RoomInOut bob Out", "RoomNotify 4 #3 room3 1/4 locked",
                                   "UserNotify bob 1 stat=0 room=0 nick=Bob"}));
    QVERIFY(a->InRoom());
}

void TestClientServer::profileRequestAndAnswer()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    auto [c, rc] = lobby.login("carol", "Carol");
    // Only stored on alice's client. The answer seen by carol below shows the text, <br> included,
    // is returned unchanged.
    a->SetProfileStr(sjis("趣味<br>囲碁"));
    // bob has no profile: nobody answers.
    c->RequestProfile("bob");
    c->RequestProfile("alice");
    const QString answer = "Profile alice|" + QString::fromUtf8("趣味<br>囲碁");
    QVERIFY(waitFor(rc, answer));
    // Leaves time for any answer about bob, so the exact check sees only alice's profile.
    QTest::qWait(100);
    QCOMPARE(rc->only("Profile"), QStringList{answer});
    // The asked clients raise nothing.
    QVERIFY(ra->only("Profile").isEmpty());
    QVERIFY(rb->only("Profile").isEmpty());
}

void TestClientServer::fileOfferCarriesKeyAndSender()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    auto [a, ra] = lobby.login("alice", "Alice");
    auto [b, rb] = lobby.login("bob", "Bob");
    TFTInfo offer;
    offer.ReceiverID = "bob";
    offer.Port = 5657;
    offer.FileName = sjis("写真.jpg");
    // A size above 32 bits, which must appear unchanged in the received line.
    offer.FileSize = 123456789012LL;
    // The returned copy has Key and SenderID filled in. The key is 32 upper-case hex characters.
    const TFTInfo sent = a->NotifyFileSent(offer);
    QVERIFY(QRegularExpression("^[0-9A-F]{32}$").match(QString::fromLatin1(sent.Key)).hasMatch());
    QCOMPARE(sent.SenderID, QByteArray("alice"));
    const QString line = QString("FileSent alice>bob 127.0.0.1:5657 key=%1 %2 123456789012")
                             .arg(QString::fromLatin1(sent.Key), QString::fromUtf8("写真.jpg"));
    QVERIFY(waitFor(rb, line));
    QVERIFY(ra->only("FileSent").isEmpty());
}

void TestClientServer::endOfConnection()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    TZWClient *a, *b;
    Recorder *ra, *rb;
    QVERIFY(twoInRoom(lobby, a, ra, b, rb));

    // LogOut completes on the client synchronously, so every check below runs without waiting.
    b->LogOut();
    // Everything is reported before LogOut returns.
    QCOMPARE(rb->log, QStringList{"LogOut"});
    QVERIFY(!b->InRoom());
    QVERIFY(!b->LoggedIn());
    QVERIFY(b->UserList() == nullptr);
    QCOMPARE(b->UserCount(), 0);
    // -1 once logged out, against the 60000 seen after login in loginAndInitialList.
    QCOMPARE(b->PingTimerIntervalMs(), -1);

    // The others see the member leave the room, then the user leave the lobby.
    QVERIFY(waitFor(ra, "UserLogout bob"));
    // For the others, leaving the room comes first, then a UserNotify with room 0, and only then
    // UserLogout.
    QCOMPARE(ra->log, (QStringList{"RoomInOut bob Out", "RoomNotify 4 #3 room3 1/4 locked",
                                   "UserNotify bob 1 stat=0 room=0 nick=Bob", "UserLogout bob"}));
    QVERIFY(a->FindUser("bob") == nullptr);
    QCOMPARE(a->UserCount(), 1);
    // The server's count is updated asynchronously, hence the retrying comparison.
    QTRY_COMPARE_WITH_TIMEOUT(lobby.server.LoggedInCount(), 1, 5000);
    QTest::qWait(100);
    // The server closing its side afterwards must not raise a second LogOut.
    QCOMPARE(rb->logOuts, 1);

    // The same client logs in again with the same ID.
    b->Connect("bob", "password", "Bob");
    QVERIFY(waitFor(rb, "UserList alice,bob"));
    // Room 3 is still open with alice in it, so it is announced again to bob on his return.
    QCOMPARE(rb->log, (QStringList{"LogOut", "Login", "UserList alice,bob", "RoomNotify 1 #3 room3 1/4 locked"}));
}

void TestClientServer::serverStopEndsEverySession()
{
    Lobby lobby;
    QVERIFY(lobby.start());
    TZWClient *a, *b;
    Recorder *ra, *rb;
    QVERIFY(twoInRoom(lobby, a, ra, b, rb));
    // Stopping the server must end every session. Each client records exactly one LogOut and
    // nothing else.
    lobby.server.SetActive(false);
    QTRY_COMPARE_WITH_TIMEOUT(ra->log, QStringList{"LogOut"}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rb->log, QStringList{"LogOut"}, 5000);
    for (TZWClient *c : {a, b}) {
        QVERIFY(!c->InRoom());
        QVERIFY(!c->LoggedIn());
        QVERIFY(c->UserList() == nullptr);
    }
    QTest::qWait(100);
    QCOMPARE(ra->logOuts, 1);
    QCOMPARE(rb->logOuts, 1);
}

// A QCoreApplication with no GUI is enough; the sockets still need its event loop.
QTEST_GUILESS_MAIN(TestClientServer)
#include "tst_client_server.moc"
