#pragma once
// Helpers for the lobby client tests: a recorder that turns every client
// event into one readable log line, and a scripted raw lobby server.
#include "Sjis.h"
#include "ZWClient.h"
#include "ZWMes.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace ClientTest {

inline QString txt(const QByteArray &b) { return Sjis::decode(b); }

// Records every event of one client, in order, as text.
struct Recorder {
    QStringList log;
    TZWClient *client = nullptr;
    int logOuts = 0;
    // Extra reaction run after an event has been logged (name, client).
    std::function<void(const QString &event)> react;

    void add(const QString &line)
    {
        log << line;
        if (react)
            react(line.section(' ', 0, 0));
    }

    explicit Recorder(TZWClient &c) : client(&c)
    {
        c.OnLogin = [this](TZWClient *s) { QVERIFY(s == client); add("Login"); };
        c.OnLogOut = [this](TZWClient *s) { QVERIFY(s == client); ++logOuts; add("LogOut"); };
        c.OnLoginError = [this](TZWClient *, int e) { add(QString("LoginError %1").arg(e)); };
        c.OnChat = [this](TZWClient *, const QByteArray &f, const QByteArray &m) { add("Chat " + txt(f) + "|" + txt(m)); };
        c.OnPrivateMessage = [this](TZWClient *, const QByteArray &f, const QByteArray &m) { add("PM " + txt(f) + "|" + txt(m)); };
        c.OnRoomChat = [this](TZWClient *, const QByteArray &f, const QByteArray &m) { add("RoomChat " + txt(f) + "|" + txt(m)); };
        c.OnUserList = [this](TZWClient *, const TUserList &list) {
            QStringList ids;
            for (const auto &u : list)
                ids << txt(u->ID);
            add("UserList " + ids.join(','));
        };
        c.OnUserLogin = [this](TZWClient *, TUser *u) { add("UserLogin " + txt(u->ID) + " " + txt(u->Nick)); };
        c.OnUserLogout = [this](TZWClient *s, TUser *u) {
            // The user is still in the registry while the event runs.
            QVERIFY(s->FindUser(u->ID) == u);
            add("UserLogout " + txt(u->ID));
        };
        c.OnUserNotify = [this](TZWClient *, TUser *u, TUNItem k) {
            add(QString("UserNotify %1 %2 stat=%3 room=%4 nick=%5")
                    .arg(txt(u->ID)).arg(int(k)).arg(u->Stat).arg(u->Room).arg(txt(u->Nick)));
        };
        c.OnRoomNotify = [this](TZWClient *, const TRoomPayload &r, int stat) {
            add(QString("RoomNotify %1 #%2 %3 %4/%5%6")
                    .arg(stat).arg(r.Room).arg(txt(r.Name)).arg(r.Members).arg(r.MaxMembers)
                    .arg(r.Locked ? " locked" : ""));
        };
        c.OnRoomInOut = [this](TZWClient *, TUser *u, const QString &io) { add("RoomInOut " + txt(u->ID) + " " + io); };
        c.OnRoomUsers = [this](TZWClient *, const QList<QByteArray> &ids) {
            QStringList l;
            for (const auto &i : ids)
                l << txt(i);
            add("RoomUsers " + l.join(','));
        };
        c.OnSetLeader = [this](TZWClient *, TUser *u) { add("SetLeader " + txt(u->ID)); };
        c.OnError = [this](TZWClient *, int code, const QByteArray &m) { add(QString("Error %1 ").arg(code) + txt(m)); };
        c.OnLoginMsg = [this](TZWClient *, const QByteArray &m) { add("LoginMsg " + txt(m)); };
        c.OnFileSent = [this](TZWClient *, const TFTInfo &f) {
            add(QString("FileSent %1>%2 %3:%4 key=%5 %6 %7")
                    .arg(txt(f.SenderID), txt(f.ReceiverID), txt(f.SenderAddress)).arg(f.Port)
                    .arg(txt(f.Key), txt(f.FileName)).arg(f.FileSize));
        };
        c.OnProfile = [this](TZWClient *, TUser *u, const QByteArray &p) {
            add("Profile " + (u ? txt(u->ID) : QString("(null)")) + "|" + txt(p));
        };
    }

    // Entries of the log that start with the given prefix.
    QStringList only(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : log)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
};

struct Frame {
    quint8 code = 0;
    QByteArray payload;
    bool operator==(const Frame &o) const { return code == o.code && payload == o.payload; }
};

inline QByteArray frameBytes(quint8 code, const QByteArray &payload = QByteArray())
{
    return TZWMessage::FrameData(code, payload.constData(), int(payload.size()));
}

inline QByteArray textFrame(quint8 code, const QByteArray &text)
{
    return TZWMessage::FrameText(code, text);
}

// A lobby server played by the test, byte by byte, on 127.0.0.1.
class RawServer {
public:
    QTcpServer server;
    QPointer<QTcpSocket> conn;
    QByteArray in;  // everything the client sent and nobody has taken yet
    int accepted = 0;

    RawServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++accepted;
                conn = s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s == conn)
                        in += s->readAll();
                });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    bool waitConnected() { return QTest::qWaitFor([this] { return !conn.isNull(); }, 5000); }

    void send(const QByteArray &bytes)
    {
        if (conn) {
            conn->write(bytes);
            conn->flush();
        }
    }

    void close()
    {
        if (conn)
            conn->disconnectFromHost();
    }

    bool peerClosed() const { return conn.isNull() || conn->state() == QAbstractSocket::UnconnectedState; }

    // Waits for one CR LF terminated line from the client and takes it.
    bool takeLine(QByteArray &line, int timeout = 5000)
    {
        if (!QTest::qWaitFor([this] { return in.contains("\r\n"); }, timeout))
            return false;
        const qsizetype end = in.indexOf("\r\n") + 2;
        line = in.left(end);
        in.remove(0, end);
        return true;
    }

    // Waits for n bytes from the client and takes them.
    bool takeBytes(QByteArray &bytes, int n, int timeout = 5000)
    {
        if (!QTest::qWaitFor([this, n] { return in.size() >= n; }, timeout))
            return false;
        bytes = in.left(n);
        in.remove(0, n);
        return true;
    }

    // Complete frames received so far (header length decides the payload), taken.
    QList<Frame> takeFrames()
    {
        QList<Frame> out;
        while (in.size() >= 7) {
            const qint32 len = qFromLittleEndian<qint32>(in.constData() + 1);
            const int n = qMax(0, len);
            if (in.size() < 5 + n + 2)
                break;
            out << Frame{quint8(in[0]), in.mid(5, n)};
            in.remove(0, 5 + n + 2);
        }
        return out;
    }

    // Waits for the exact marker frame; returns the frames that came before it (the marker is taken too).
    QList<Frame> framesBefore(const Frame &marker, int timeout = 5000)
    {
        QList<Frame> got;
        QTest::qWaitFor([&] {
            got << takeFrames();
            return got.contains(marker);
        }, timeout);
        const qsizetype at = got.indexOf(marker);
        return at < 0 ? got : got.mid(0, at);
    }

    // Waits until a frame with the given code has arrived; returns the frames up to and including it.
    QList<Frame> framesUntil(quint8 code, int timeout = 5000)
    {
        QList<Frame> got;
        QTest::qWaitFor([&] {
            got << takeFrames();
            for (const Frame &f : got)
                if (f.code == code)
                    return true;
            return false;
        }, timeout);
        return got;
    }
};

// Drives the client through the handshake to LOGIN_OK and an initial user list.
// `others` are the IDs listed besides the client's own.
inline bool rawLogin(TZWClient &client, RawServer &srv, const QByteArray &id,
                     const QByteArray &nick = "nick", const QList<QByteArray> &others = {})
{
    client.SetAddr("127.0.0.1");
    client.SetPort(srv.port());
    client.Connect(id, "pw", nick);
    if (!srv.waitConnected())
        return false;
    srv.send(ZW_GREETING);
    QByteArray line;
    if (!srv.takeLine(line) || line != ZW_CONNECT)
        return false;
    srv.send(ZW_CONNECT_OK);
    QByteArray login;
    if (!srv.takeBytes(login, 94))
        return false;
    QByteArray list = frameBytes(LOGIN_OK) + frameBytes(USERLIST_BEGIN);
    QList<QByteArray> ids = others;
    ids.prepend(id);
    for (const QByteArray &u : ids) {
        TUserRecord r;
        r.ID = u;
        r.Nick = u == id ? nick : "nick-" + u;
        r.LoginTime = "1/2(Mon) 3:04";
        list += frameBytes(USERLIST_ITEM, r.toBytes());
    }
    list += frameBytes(USERLIST_END);
    srv.send(list);
    return QTest::qWaitFor([&] { return client.LoggedIn() && client.UserCount() == ids.size(); }, 5000);
}

} // namespace ClientTest
