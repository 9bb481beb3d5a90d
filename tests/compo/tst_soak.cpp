// Soak: many lobby clients against one server in a process of its own. They
// log in, chat, change status and nickname, create, enter and leave rooms,
// send private messages and disconnect abruptly, in random order, for a
// bounded time; half-logged-in raw connections vanish mid-message. Then the
// server must still be up, and what every live client sees (users with
// nickname, room and status; rooms with member counts) must equal the
// truth the driver kept and what a newcomer is told at login.
//
// CI runs a short form without keep-alive checks. The full form (195 clients plus raw connections and
// the observer: 200 connections; memory compared between the second and the
// last minute) is run by hand:
//   ZW_SOAK_SECONDS=600 ZW_SOAK_CLIENTS=195 <build>/tests/compo_tst_soak
// ZW_SOAK_SEED picks the random sequence (printed at the start).
#include "child_process.h"

#include "ZWClient.h"
#include "ZWMes.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <set>
#include <vector>

namespace {

int envInt(const char *name, int def)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : def;
}

// One client slot: a TZWClient incarnation at a time, with the state the
// driver believes it has on the server.
struct Slot {
    std::unique_ptr<TZWClient> client;
    QByteArray id;
    QByteArray nick;
    quint8 stat = 0;
    int incarnation = 0;
    int nickChanges = 0;
    bool loggedIn = false;
    QElapsedTimer connecting;
    QElapsedTimer sinceLogin;
    QMap<qint32, qint32> rooms;   // room list as this client's events tell it
};

struct Stats {
    int logins = 0;
    int logouts = 0;
    int deletes = 0;
    int ghosts = 0;
    int chats = 0;
    int roomActions = 0;
    int nickChanges = 0;
    int unexpectedDrops = 0;
    int keepAliveDrops = 0;
    int loginErrors = 0;
    int serverFull = 0;
    int stuckLogins = 0;
};

class Soak {
public:
    Soak(quint16 port, int clients, quint32 seed) : m_port(port), m_rng(seed), m_slots(size_t(clients)) {}

    // Two actions per client and second while the timer keeps up; never more
    // than a few per tick, so that a slow machine lowers the pace instead of
    // starving every client's socket (late keep-alive answers would follow).
    void tick()
    {
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 due = m_clock.elapsed() * qint64(m_slots.size()) * 2 / 1000;
        const qint64 actions = qMin<qint64>(due - m_done, 8);
        for (qint64 k = 0; k < actions; ++k)
            act(m_slots[m_rng.bounded(quint32(m_slots.size()))]);
        m_done = due;
        if (m_rng.bounded(100) < 3 && m_ghosts < 4)
            ghost();
    }

    // Ends the random phase: no new actions; waits for pending logins.
    bool settle(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            bool pending = m_ghosts > 0;
            for (const Slot &s : m_slots)
                pending = pending || (s.client && !s.loggedIn);
            if (!pending)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return false;
    }

    // Logs every slot in (those that are not), so the final state has many users.
    void fillUp()
    {
        for (Slot &s : m_slots)
            if (!s.client)
                connect(s);
    }

    // Compares every live client's view, and the observer's, with the truth.
    bool consistent(TZWClient &observer, const QMap<qint32, qint32> &observerRooms, QString *why) const
    {
        struct U {
            QByteArray nick;
            qint32 room;
            quint8 stat;
            bool operator==(const U &) const = default;
        };
        QMap<QByteArray, U> users;
        QMap<qint32, qint32> rooms;
        for (const Slot &s : m_slots) {
            if (!s.client || !s.loggedIn)
                continue;
            const qint32 room = s.client->InRoom() ? s.client->RoomRecord().Room : 0;
            users.insert(s.id, U{s.nick, room, s.stat});
            if (room)
                rooms[room] += 1;
        }
        users.insert(observer.ID(), U{observer.Nick(), 0, 0});

        auto check = [&](const TZWClient &c, const QMap<qint32, qint32> &seenRooms, const QByteArray &who) {
            QMap<QByteArray, U> seen;
            if (const TUserList *list = c.UserList())
                for (const auto &u : *list)
                    seen.insert(u->ID, U{u->Nick, u->Room, u->Stat});
            if (seen.keys() != users.keys()) {
                *why = QStringLiteral("%1 sees %2 users, %3 are logged in").arg(QString::fromLatin1(who))
                           .arg(seen.size()).arg(users.size());
                return false;
            }
            for (auto it = users.cbegin(); it != users.cend(); ++it) {
                const U &u = seen[it.key()];
                if (!(u == it.value())) {
                    *why = QStringLiteral("%1 sees %2 as nick %3 room %4 stat %5, truth: %6 %7 %8")
                               .arg(QString::fromLatin1(who), QString::fromLatin1(it.key()), QString::fromLatin1(u.nick))
                               .arg(u.room).arg(u.stat)
                               .arg(QString::fromLatin1(it.value().nick)).arg(it.value().room).arg(it.value().stat);
                    return false;
                }
            }
            if (seenRooms != rooms) {
                *why = QStringLiteral("%1 sees %2 rooms, truth %3 rooms").arg(QString::fromLatin1(who))
                           .arg(seenRooms.size()).arg(rooms.size());
                return false;
            }
            return true;
        };
        if (!check(observer, observerRooms, "observer"))
            return false;
        for (const Slot &s : m_slots)
            if (s.client && s.loggedIn && !check(*s.client, s.rooms, s.id))
                return false;
        return true;
    }

    int live() const
    {
        int n = 0;
        for (const Slot &s : m_slots)
            n += s.client && s.loggedIn;
        return n;
    }

    void closeAll()
    {
        for (Slot &s : m_slots)
            drop(s);
    }

    Stats stats;

private:
    void act(Slot &s)
    {
        if (!s.client) {
            connect(s);
            return;
        }
        if (!s.loggedIn) {
            if (s.connecting.elapsed() > 15000) {
                ++stats.stuckLogins;
                drop(s);
            }
            return;
        }
        TZWClient &c = *s.client;
        const quint32 r = m_rng.bounded(100);
        const QByteArray text = "line " + QByteArray::number(m_rng.generate());
        if (r < 30) {
            c.SendChat(text);
            ++stats.chats;
        } else if (r < 40) {
            s.stat = quint8(m_rng.bounded(5));
            c.SetStat(s.stat);
        } else if (r < 46) {
            s.nick = s.id + "n" + QByteArray::number(++s.nickChanges);
            c.ChangeNick(s.nick);
            ++stats.nickChanges;
        } else if (r < 55) {
            if (!c.InRoom()) {
                TRoomRecord rec;
                rec.Room = qint32(m_rng.bounded(1, 41));
                rec.Leader = s.id;
                rec.Name = "soak " + QByteArray::number(rec.Room);
                rec.MaxMembers = qint32(m_rng.bounded(2, 17));
                c.CreateRoom(rec);
                ++stats.roomActions;
            }
        } else if (r < 68) {
            if (!c.InRoom() && !s.rooms.isEmpty()) {
                const auto keys = s.rooms.keys();
                c.EnterRoom(keys[qsizetype(m_rng.bounded(quint32(keys.size())))], QByteArray());
                ++stats.roomActions;
            }
        } else if (r < 76) {
            if (c.InRoom()) {
                c.LeaveRoom();
                ++stats.roomActions;
            }
        } else if (r < 86) {
            c.SendRoomChat(text);
        } else if (r < 93) {
            const Slot &to = m_slots[m_rng.bounded(quint32(m_slots.size()))];
            c.SendPrivateMessage(to.id.isEmpty() ? QByteArray("nobody") : to.id, text);
        } else if (r < 97) {
            ++stats.logouts;
            drop(s);   // LogOut: the connection is aborted at once
        } else {
            ++stats.deletes;
            s.loggedIn = false;
            s.client.reset();   // the object goes away with its socket
        }
    }

    void connect(Slot &s)
    {
        const int index = int(&s - &m_slots[0]);
        s.id = "s" + QByteArray::number(index) + "g" + QByteArray::number(++s.incarnation);
        s.nick = s.id;
        s.stat = 0;
        s.nickChanges = 0;
        s.loggedIn = false;
        s.rooms.clear();
        s.client = std::make_unique<TZWClient>();
        TZWClient *c = s.client.get();
        c->SetAddr(QStringLiteral("127.0.0.1"));
        c->SetPort(m_port);
        Slot *sp = &s;
        c->OnLogin = [this, sp](TZWClient *) {
            sp->loggedIn = true;
            sp->sinceLogin.start();
            ++stats.logins;
        };
        c->OnLoginError = [this](TZWClient *, int error) {
            if (error == TZWClient::LoginErrServerFull)
                ++stats.serverFull;
            else
                ++stats.loginErrors;
        };
        c->OnLogOut = [this, sp, c](TZWClient *) {
            // Only reached when the server ended the connection (or refused the login).
            if (sp->client.get() != c)
                return;
            // A login just before a keep-alive check, whose answer to the
            // login PING has not arrived when the check runs, is dropped by
            // that check: the server's rule. Any other drop is a fault.
            if (sp->loggedIn && sp->sinceLogin.elapsed() < 10000)
                ++stats.keepAliveDrops;
            else if (sp->loggedIn)
                ++stats.unexpectedDrops;
            sp->loggedIn = false;
            QTimer::singleShot(0, [sp, c] {
                if (sp->client.get() == c)
                    sp->client.reset();
            });
        };
        c->OnRoomNotify = [sp](TZWClient *, const TRoomPayload &room, int kind) {
            if (kind == TZWClient::rnAdded || kind == TZWClient::rnUpdated)
                sp->rooms.insert(room.Room, room.Members);
            else if (kind == TZWClient::rnRemoved)
                sp->rooms.remove(room.Room);
        };
        s.connecting.start();
        c->Connect(s.id, "pw", s.nick);
    }

    void drop(Slot &s)
    {
        if (!s.client)
            return;
        TZWClient *c = s.client.release();
        s.loggedIn = false;
        c->OnLogOut = nullptr;
        c->LogOut();
        c->deleteLater();
    }

    // A raw connection that logs in, starts a chat line and vanishes mid-message.
    void ghost()
    {
        ++m_ghosts;
        ++stats.ghosts;
        auto *sock = new QTcpSocket;
        TLoginRecord rec;
        rec.ID = "ghost" + QByteArray::number(stats.ghosts);
        rec.Nick = rec.ID;
        const QByteArray bytes = QByteArray(ZW_CONNECT)
            + TZWMessage::FrameData(LOGIN, rec.toBytes().constData(), TLoginRecord::Size)
            + TZWMessage::FrameText(CHAT, "half a li").left(9);
        QObject::connect(sock, &QTcpSocket::connected, sock, [sock, bytes] { sock->write(bytes); });
        const int lifeMs = int(m_rng.bounded(20, 300));
        QTimer::singleShot(lifeMs, sock, [this, sock] {
            sock->abort();
            sock->deleteLater();
            --m_ghosts;
        });
        sock->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QRandomGenerator m_rng;
    std::vector<Slot> m_slots;
    int m_ghosts = 0;
    QElapsedTimer m_clock;
    qint64 m_done = 0;   // actions taken so far
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void randomTrafficKeepsServerUpAndStateConsistent();
};

void TestSoak::randomTrafficKeepsServerUpAndStateConsistent()
{
    const int seconds = envInt("ZW_SOAK_SECONDS", 20);
    const int clients = qBound(2, envInt("ZW_SOAK_CLIENTS", 50), 195);
    const quint32 seed = quint32(envInt("ZW_SOAK_SEED", 20240601));
    qInfo("soak: %d s, %d clients, seed %u", seconds, clients, seed);

    child::ChildProcess server;
    // Keep-alive checks run every minute in a long soak; the short form has
    // none (the server tests cover them), so a slow machine cannot make it flaky.
    const int keepAliveMs = seconds >= 180 ? 60000 : 3600000;
    QVERIFY(server.start(QStringLiteral("serve"), {QString::number(keepAliveMs)}));
    QVERIFY(server.port() != 0);

    Soak soak(server.port(), clients, seed);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&soak] { soak.tick(); });
    ticker.start(10);

    // Resident memory of the server, sampled every second.
    QList<QPair<int, long>> rss;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { rss.append({int(clock.elapsed() / 1000), server.rssKiB()}); });
    sampler.start(1000);

    QDeadlineTimer end(qint64(seconds) * 1000);
    while (!end.hasExpired() && server.running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    sampler.stop();
    QVERIFY2(server.running(), "the server process ended during the run");

    // Quiet end: pending logins finish, then everybody logs in once more.
    QVERIFY2(soak.settle(30000), "logins still pending after the run");
    soak.fillUp();
    QVERIFY2(soak.settle(30000), "logins still pending after filling up");

    TZWClient observer;
    observer.SetAddr(QStringLiteral("127.0.0.1"));
    observer.SetPort(server.port());
    QMap<qint32, qint32> observerRooms;
    observer.OnRoomNotify = [&](TZWClient *, const TRoomPayload &room, int kind) {
        if (kind == TZWClient::rnAdded || kind == TZWClient::rnUpdated)
            observerRooms.insert(room.Room, room.Members);
        else if (kind == TZWClient::rnRemoved)
            observerRooms.remove(room.Room);
    };
    observer.Connect("observer", "pw", "observer");
    QTRY_VERIFY_WITH_TIMEOUT(observer.LoggedIn(), 15000);

    QString why;
    QDeadlineTimer agreeBy(30000);
    bool agreed = false;
    while (!(agreed = soak.consistent(observer, observerRooms, &why)) && !agreeBy.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const Stats &st = soak.stats;
    qInfo("soak: %d logins, %d log-outs, %d deleted clients, %d vanished raw connections, %d chats, "
          "%d room actions, %d nickname changes, %d fresh logins dropped by a keep-alive check, %d users at the end",
          st.logins, st.logouts, st.deletes, st.ghosts, st.chats, st.roomActions, st.nickChanges,
          st.keepAliveDrops, soak.live());
    QVERIFY2(agreed, qPrintable(why));
    QCOMPARE(st.unexpectedDrops, 0);
    QCOMPARE(st.loginErrors, 0);
    QCOMPARE(st.stuckLogins, 0);
    QVERIFY(st.logins > clients);
    QVERIFY(st.chats > 0 && st.roomActions > 0);

    // Memory: no growth between the second and the last minute of a long run.
    if (seconds >= 180) {
        auto average = [&](int from, int to) {
            long sum = 0, n = 0;
            for (const auto &s : rss)
                if (s.first >= from && s.first < to && s.second > 0) {
                    sum += s.second;
                    ++n;
                }
            return n ? sum / n : -1;
        };
        const long second = average(60, 120);
        const long last = average(seconds - 60, seconds);
        qInfo("soak: server memory %ld KiB in the second minute, %ld KiB in the last", second, last);
        QVERIFY(second > 0 && last > 0);
        QVERIFY2(last <= second + second / 10 + 2048,
                 qPrintable(QStringLiteral("server memory grew from %1 to %2 KiB").arg(second).arg(last)));
    }

    observer.LogOut();
    soak.closeAll();
    QCOMPARE(server.stop(), 0);   // a clean end of the server process
    // Let the closed clients go.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int main(int argc, char **argv)
{
    const int rc = child::childMain(argc, argv);
    if (rc >= 0)
        return rc;
    QCoreApplication app(argc, argv);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
