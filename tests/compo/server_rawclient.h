#pragma once
// A byte-level lobby client for the server tests: a plain QTcpSocket that
// collects the server's lines in arrival order, so tests can check exact
// bytes and the order of messages. Everything runs in the test's event loop.
#include "ZWCommon.h"
#include "ZWMes.h"
#include "ZWServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

namespace servertest {

constexpr int Timeout = 8000;

struct Msg {
    int code = -1;
    QByteArray payload;
};

template <typename Pred> bool waitUntil(Pred pred, int ms = Timeout)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class RawClient {
public:
    RawClient()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { collect(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            collect();
            closed = true;
        });
    }

    // Connects and waits for the greeting line (kept in `lines`).
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return waitUntil([this] { return !lines.isEmpty() || closed; });
    }

    // Connects and passes the handshake; true on "CONNECT OK".
    bool handshake(quint16 port)
    {
        if (!connectTo(port) || takeLine() != ZW_GREETING)
            return false;
        sendRaw(ZW_CONNECT);
        return takeLine() == ZW_CONNECT_OK;
    }

    // Handshake and login; returns the messages up to and including the
    // server's PING, or an empty list when the login did not complete.
    QList<Msg> login(quint16 port, const QByteArray &id, const QByteArray &nick = {})
    {
        if (!handshake(port))
            return {};
        return loginOnly(id, nick.isNull() ? id + "-nick" : nick);
    }

    QList<Msg> loginOnly(const QByteArray &id, const QByteArray &nick)
    {
        TLoginRecord rec;
        rec.ID = id;
        rec.Password = "secret";
        rec.Nick = nick;
        sendData(LOGIN, rec.toBytes());
        QList<Msg> got;
        for (;;) {
            Msg m = take();
            if (m.code < 0)
                return {};
            got << m;
            if (m.code == PING || m.code == ERR_ID_IN_USE)
                return got;
        }
    }

    void sendRaw(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void sendText(quint8 code, const QByteArray &text) { sendRaw(TZWMessage::FrameText(code, text)); }
    void sendData(quint8 code, const QByteArray &data)
    {
        sendRaw(TZWMessage::FrameData(code, data.constData(), int(data.size())));
    }
    void sendCommand(quint8 code) { sendRaw(TZWMessage::FrameData(code, nullptr, 0)); }

    // The next whole line as received, CR LF included; empty on timeout.
    QByteArray takeLine(int ms = Timeout)
    {
        if (!waitUntil([this] { return !lines.isEmpty(); }, ms))
            return {};
        return lines.takeFirst();
    }

    // The next message; code -1 on timeout.
    Msg take(int ms = Timeout)
    {
        const QByteArray line = takeLine(ms);
        Msg m;
        TZWHeader h;
        if (!line.isEmpty() && TZWMessage::ReadMessage(line, h, m.payload))
            m.code = h.Code;
        return m;
    }

    // Everything the server sent this client before the answer to a PING of
    // ours. The server handles one connection's lines in order, so whatever an
    // earlier request of this client caused has arrived by then.
    QList<Msg> sync()
    {
        sendCommand(PING);
        QList<Msg> got;
        for (;;) {
            Msg m = take();
            if (m.code < 0 || m.code == PONG)
                return got;
            got << m;
        }
    }

    // The codes of sync().
    QList<int> syncCodes()
    {
        QList<int> codes;
        for (const Msg &m : sync())
            codes << m.code;
        return codes;
    }

    bool waitClosed(int ms = Timeout)
    {
        return waitUntil([this] { return closed; }, ms);
    }

    QTcpSocket socket;
    QList<QByteArray> lines;
    QByteArray pending;
    bool closed = false;
    bool autoPong = false;   // answer the server's PINGs, like a live client
    int pingsSeen = 0;

private:
    void collect()
    {
        if (socket.isOpen())
            pending += socket.readAll();
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            QByteArray line = pending.left(end + 2);
            pending.remove(0, end + 2);
            if (line == TZWMessage::FrameData(PING, nullptr, 0)) {
                ++pingsSeen;
                if (autoPong) {
                    sendCommand(PONG);
                    continue;
                }
            }
            lines << line;
        }
    }
};

inline QList<int> codesOf(const QList<Msg> &msgs)
{
    QList<int> codes;
    for (const Msg &m : msgs)
        codes << m.code;
    return codes;
}

// A started server on 127.0.0.1 with a free port.
struct ServerFixture {
    TZWServer server;
    quint16 port = 0;

    explicit ServerFixture(int maxClients = 50)
    {
        server.SetListenAddress(QStringLiteral("127.0.0.1"));
        server.SetListenPort(0);
        server.SetMaxClients(maxClients);
    }
    bool start()
    {
        server.SetActive(true);
        port = server.ListeningPort();
        return server.Active() && port != 0;
    }

    // A logged-in client; nullptr when the login failed.
    std::unique_ptr<RawClient> user(const QByteArray &id, const QByteArray &nick = {})
    {
        auto c = std::make_unique<RawClient>();
        const QList<Msg> got = c->login(port, id, nick);
        if (got.isEmpty() || got.last().code != PING)
            return nullptr;
        return c;
    }
};

inline QByteArray roomRecord(qint32 number, const QByteArray &name, const QByteArray &password = {},
                             qint32 maxMembers = 16, const QByteArray &leader = "someone")
{
    TRoomRecord r;
    r.Room = number;
    r.Leader = leader;
    r.Name = name;
    r.Explanation = name + " explained";
    r.Message = "welcome to " + name;
    r.MaxMembers = maxMembers;
    r.Password = password;
    return r.toBytes();
}

inline QByteArray notifyRecord(quint8 kind, const QByteArray &value, const QByteArray &id = {})
{
    TNotifyRecord n;
    n.ID = id;
    n.Kind = kind;
    n.Value = value;
    return n.toBytes();
}

inline QByteArray enterRecord(qint32 room, const QByteArray &password = {})
{
    TEnterRecord e;
    e.Room = room;
    e.Password = password;
    return e.toBytes();
}

} // namespace servertest
