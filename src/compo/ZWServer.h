#pragma once
// The lobby server: listens for clients, runs the handshake and login, keeps
// the user and room registries, relays lobby and room traffic and drops users
// who stop answering its keep-alive pings.
#include "ZWCommon.h"
#include "ZWPeer.h"
#include "ZWRoom.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class LineSocket;
class QTcpServer;
class QTimer;

class EZWServerException : public std::runtime_error {
public:
    explicit EZWServerException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

class TZWServer : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultListenPort = 5656;
    static constexpr int DefaultMaxClients = 10;
    static constexpr int MaxClientsLimit = 200;
    static constexpr int DefaultKeepAliveInterval = 180000;

    explicit TZWServer(QObject *parent = nullptr);
    ~TZWServer() override;

    // Running state. Setting it true starts (throws EZWServerException
    // "Server Start Error" when the port cannot be opened; Active stays false),
    // false stops.
    bool Active() const { return m_active; }
    void SetActive(bool value);
    void Start() { SetActive(true); }
    void Stop() { SetActive(false); }

    // Port to listen on, read at start. 0 picks a free port (see ListeningPort).
    int ListenPort() const { return m_listenPort; }
    void SetListenPort(int port) { m_listenPort = port; }
    // The port actually listened on while active, 0 otherwise.
    quint16 ListeningPort() const;
    // Local address to listen on, read at start; "0.0.0.0" (all) by default.
    QString ListenAddress() const { return m_listenAddress; }
    void SetListenAddress(const QString &address) { m_listenAddress = address; }

    // Most users logged in at once; kept within 0 to 200.
    int MaxClients() const { return m_maxClients; }
    void SetMaxClients(int value);

    // Sent as LOGIN_MSG after each login when not empty (Shift-JIS, line
    // breaks as backslash and "n"). May change while running.
    QByteArray LoginMsg() const { return m_loginMsg; }
    void SetLoginMsg(const QByteArray &msg) { m_loginMsg = msg; }

    // Stored only: logins are never checked against accounts.
    bool Anonymous() const { return m_anonymous; }
    void SetAnonymous(bool value) { m_anonymous = value; }

    // Milliseconds between keep-alive checks, read at start.
    int KeepAliveInterval() const { return m_keepAliveInterval; }
    void SetKeepAliveInterval(int ms) { m_keepAliveInterval = ms; }

    // Logged-in users; 0 while stopped.
    int LoggedInCount() const;

    std::function<void(TZWServer *Sender)> OnServerStart;
    std::function<void(TZWServer *Sender)> OnServerStop;
    std::function<void(TZWServer *Sender, const QByteArray &ID, const QByteArray &Nick)> OnLogin;
    std::function<void(TZWServer *Sender, const QByteArray &ID)> OnLogOut;
    std::function<void(TZWServer *Sender, const QByteArray &ID, const QByteArray &NewNick)> OnNickChanged;

protected:
    virtual void DoNickChanged(const QByteArray &ID, const QByteArray &NewNick);

private:
    void StartServer();
    void StopServer(bool raiseEvents);
    void Accept();
    void HandleLine(LineSocket *socket, const QByteArray &line);
    void HandleHandshake(TZWPeer *peer, const QByteArray &line);
    void HandleLogin(TZWPeer *peer, const QByteArray &line);
    void ProcessLogin(TZWPeer *peer, const TLoginRecord &login);
    void HandleMessage(TZWPeer *peer, const QByteArray &line);
    void KeepAliveCheck();
    void Disconnected(TZWPeer *peer);
    void RemovePeer(TZWPeer *peer);

    // Lobby relay.
    void Chat(TZWPeer *peer, const QByteArray &text);
    void PrivateMessage(TZWPeer *peer, const QByteArray &text);
    void Notify(TZWPeer *peer, const QByteArray &payload);
    void ProfileRequest(TZWPeer *peer, const QByteArray &text);
    void ProfileAnswer(TZWPeer *peer, const QByteArray &text);
    void FileOffer(TZWPeer *peer, const QByteArray &payload);

    // Room traffic.
    void RoomCreate(TZWPeer *peer, const QByteArray &payload);
    void RoomUpdate(TZWPeer *peer, const QByteArray &payload);
    void RoomEnter(TZWPeer *peer, const QByteArray &payload);
    void RoomLeave(TZWPeer *peer);
    void RoomKick(TZWPeer *peer, const QByteArray &text);
    void NotifyRoom(TZWPeer *peer, qint32 room);

    TZWPeer *FindUser(const QByteArray &id) const;
    QList<TZWPeer *> LoggedInPeers() const;
    void SendTextToAll(quint8 code, const QByteArray &text) const;
    void SendDataToAll(quint8 code, const QByteArray &data) const;

    QTcpServer *m_listener;
    QTimer *m_keepAlive = nullptr;
    std::vector<std::unique_ptr<TZWPeer>> m_peers;   // in accepting order
    QHash<LineSocket *, TZWPeer *> m_bySocket;
    TRooms m_rooms;
    bool m_active = false;
    bool m_destroying = false;
    quint64 m_generation = 0;   // changes at every start and stop

    int m_listenPort = DefaultListenPort;
    QString m_listenAddress = QStringLiteral("0.0.0.0");
    int m_maxClients = DefaultMaxClients;
    QByteArray m_loginMsg;
    bool m_anonymous = false;
    int m_keepAliveInterval = DefaultKeepAliveInterval;
};
