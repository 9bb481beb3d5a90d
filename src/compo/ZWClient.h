#pragma once
// The lobby client: one connection to a lobby server, the handshake and login,
// the keep-alive ping, the dispatch of incoming messages into events, the
// registry of logged-in users and the requests the application sends.
//
// Wire strings (IDs, nicknames, chat, profiles) are Shift-JIS byte strings.
#include "ZWCommon.h"
#include "ZWMes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class LineSocket;
class QTimer;
class TZWClient;

// Input errors of the client's operations; carries only a message.
class EZWClientException : public std::runtime_error {
public:
    explicit EZWClientException(const QString &message);
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// One logged-in user as the client knows it. Owned by the client's user
// registry; invalid once the user has left or the connection has ended.
struct TUser {
    QByteArray ID;         // at most 22 bytes; the registry's key
    QByteArray Nick;       // at most 40 bytes
    qint32 Room = 0;       // 0 = the lobby
    QByteArray LoginTime;  // the server's text, at most 15 bytes
    quint8 Stat = 0;       // 0 使用中 .. 4 退席中
};

// The user registry: in arrival order, owning its users.
using TUserList = std::vector<std::unique_ptr<TUser>>;

using TZWNotifyEvent = std::function<void(TZWClient *Sender)>;
using TZWLoginErrorEvent = std::function<void(TZWClient *Sender, int Error)>;
using TZWChatEvent = std::function<void(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes)>;
using TZWUserListEvent = std::function<void(TZWClient *Sender, const TUserList &UserList)>;
using TZWUserLoginEvent = std::function<void(TZWClient *Sender, TUser *NewUser)>;
using TZWUserLogoutEvent = std::function<void(TZWClient *Sender, TUser *DelUser)>;
using TZWUserNotifyEvent = std::function<void(TZWClient *Sender, TUser *AUser, TUNItem UNType)>;
using TZWRoomNotifyEvent = std::function<void(TZWClient *Sender, const TRoomPayload &ARoom, int Stat)>;
using TZWRoomInOutEvent = std::function<void(TZWClient *Sender, TUser *AUser, const QString &InOut)>;
using TZWRoomUsersEvent = std::function<void(TZWClient *Sender, const QList<QByteArray> &UserList)>;
using TZWSetLeaderEvent = std::function<void(TZWClient *Sender, TUser *NewLeader)>;
using TZWErrorEvent = std::function<void(TZWClient *Sender, int ErrorCode, const QByteArray &Msg)>;
using TZWLoginMsgEvent = std::function<void(TZWClient *Sender, const QByteArray &AMsg)>;
using TZWFileSentEvent = std::function<void(TZWClient *Sender, const TFTInfo &AFTInfo)>;
using TZWProfileEvent = std::function<void(TZWClient *Sender, TUser *AUser, const QByteArray &Profile)>;

class TZWClient : public QObject {
    Q_OBJECT
public:
    enum TState { csClosed, csConnecting, csGreeted, csAwaitingLogin, csLoggedIn };

    // Room notification kinds passed as Stat to OnRoomNotify.
    enum TRoomNotifyKind {
        rnRemoved = 0,     // 56: a room closed; only the number is set
        rnAdded = 1,       // 55: a room opened
        rnCreated = 2,     // 150: the own create request succeeded
        rnExists = 3,      // 220: the own create request failed
        rnUpdated = 4,     // 51: a room's data changed
        rnJoined = 5,      // 155: this user entered a room
        rnKicked = 6,      // 62: removed from the own room
        rnConfig = 7,      // 61: the own room's settings changed
    };

    // Login results passed to OnLoginError.
    static constexpr int LoginErrIdInUse = 200;
    static constexpr int LoginErrVersion = 201;
    static constexpr int LoginErrServerFull = 205;
    static constexpr int LoginErrNoConnection = 255;

    static constexpr quint32 DefaultPingInterval = 60;  // seconds
    static constexpr quint32 MinPingInterval = 30;      // seconds
    static constexpr int DefaultConnectTimeout = 10000; // ms
    static constexpr int DefaultPort = 5656;

    explicit TZWClient(QObject *parent = nullptr);
    ~TZWClient() override;

    // --- properties ---
    QString Addr() const { return m_addr; }
    void SetAddr(const QString &addr) { m_addr = addr; }
    int Port() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    const QByteArray &ID() const { return m_id; }
    const QByteArray &Pass() const { return m_pass; }
    const QByteArray &Nick() const { return m_nick; }
    // Own profile in wire form (line breaks as "<br>"); answered to every request.
    const QByteArray &ProfileStr() const { return m_profile; }
    void SetProfileStr(const QByteArray &profile) { m_profile = profile; }
    quint32 PingInterval() const { return m_pingInterval; }
    // Values below 30 become 30; a running ping timer takes the new interval at once.
    void SetPingInterval(quint32 seconds);
    // Time allowed from Connect until the server's greeting.
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }
    bool InRoom() const { return m_inRoom; }
    bool LoggedIn() const { return m_loggedIn; }
    TState State() const { return m_state; }
    // The status last given to SetStat (reset to 0 when a login is acknowledged).
    quint8 OwnStat() const { return m_ownStat; }
    // The room record of the room the user created or is in.
    const TRoomRecord &RoomRecord() const { return m_roomRecord; }

    // --- connection ---
    // Starts a connection and login attempt; the outcome arrives as OnLogin,
    // or OnLoginError followed by OnLogOut. Throws EZWClientException on bad input.
    void Connect(const QByteArray &ID, const QByteArray &Pass, const QByteArray &Nick);
    // Ends the connection at once, in any phase; OnLogOut is raised before it returns.
    void LogOut();

    // --- user registry ---
    TUser *FindUser(const QByteArray &id) const;
    QByteArray NickOf(const QByteArray &id) const;
    int UserCount() const;
    // The registry, or null before the server opened the user list.
    const TUserList *UserList() const { return m_users.get(); }

    // --- requests ---
    void SendChat(const QByteArray &text);
    void SendPrivateMessage(const QByteArray &targetID, const QByteArray &text);
    void SetStat(quint8 stat);
    void ChangeNick(const QByteArray &nick);
    void CreateRoom(const TRoomRecord &room);
    void ChangeRoomConfig(const TRoomRecord &room);
    void EnterRoom(qint32 room, const QByteArray &password);
    void LeaveRoom();
    void SendRoomChat(const QByteArray &text);
    void SetLeader(const QByteArray &id);
    void KickOut(const QByteArray &id);
    void RequestProfile(const QByteArray &id);
    // Sends the offer with a fresh transfer key and the own ID as sender; returns the sent record.
    TFTInfo NotifyFileSent(const TFTInfo &info);

    // --- test support ---
    // Sets the ping period in milliseconds, bypassing the 30 s floor. For tests only.
    void SetPingIntervalMsForTesting(int ms);
    // The running ping timer's period in ms, or -1 when no ping timer runs.
    int PingTimerIntervalMs() const;

    // --- events ---
    TZWNotifyEvent OnLogin;
    TZWNotifyEvent OnLogOut;
    TZWLoginErrorEvent OnLoginError;
    TZWChatEvent OnChat;
    TZWChatEvent OnPrivateMessage;
    TZWUserListEvent OnUserList;
    TZWUserLoginEvent OnUserLogin;
    TZWUserLogoutEvent OnUserLogout;
    TZWUserNotifyEvent OnUserNotify;
    TZWRoomNotifyEvent OnRoomNotify;
    TZWRoomInOutEvent OnRoomInOut;
    TZWRoomUsersEvent OnRoomUsers;
    TZWChatEvent OnRoomChat;
    TZWSetLeaderEvent OnSetLeader;
    TZWErrorEvent OnError;
    TZWLoginMsgEvent OnLoginMsg;
    TZWFileSentEvent OnFileSent;
    TZWProfileEvent OnProfile;

protected:
    virtual void DoUserLogin(const TUserRecord &rec);
    virtual void DoUserLogout(const QByteArray &id);
    virtual void DoUserNotify(const TNotifyRecord &rec);
    virtual void DoRoomNotify(const TRoomPayload &room, int Stat);
    virtual void DoRoomInOut(const QByteArray &id, const QString &InOut);
    virtual void DoRoomChat(const QByteArray &text);
    virtual void DoSetLeader(const QByteArray &id);
    virtual void DoError(int ErrorCode, const QByteArray &Msg);
    virtual void DoLoginError(int Error);
    virtual void DoLoginMsg(const QByteArray &AMsg);
    virtual void DoFileSent(const TFTInfo &info);
    virtual void DoProfile(const QByteArray &text);

private:
    void onLine(const QByteArray &line);
    void handleHandshake(const QByteArray &line);
    void handleMessage(const QByteArray &line);
    void handleLoginOk();
    void onTimer();
    void endConnection(bool closedByServer);
    void startPingTimer();

    QString m_addr;
    int m_port = DefaultPort;
    QByteArray m_id;
    QByteArray m_pass;
    QByteArray m_nick;
    quint8 m_ownStat = 0;
    QByteArray m_profile;
    quint32 m_pingInterval = DefaultPingInterval;
    int m_pingMsOverride = 0;
    int m_connectTimeout = DefaultConnectTimeout;
    LineSocket *m_socket = nullptr;  // present while a connection or attempt exists
    QTimer *m_timer = nullptr;
    bool m_timerIsPing = false;
    bool m_loggedIn = false;
    bool m_inRoom = false;
    int m_pendingLoginResult = 0;
    TState m_state = csClosed;
    quint64 m_generation = 0;        // changes with every end of a connection
    TZWMessage m_mes;
    std::unique_ptr<TUserList> m_users;
    TRoomRecord m_roomRecord;
};
