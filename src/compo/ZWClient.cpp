/*
 * Drives one lobby connection as a small state machine. Connect opens a LineSocket and starts the
 * connect timer; lines are read as handshake while connecting or greeted, and as framed messages
 * after the login has been sent. LOGIN_OK turns the same timer into the periodic PING, and each
 * message is handed to a Do* method that updates the user registry, room flag or own nick before
 * raising the matching On* handler. Every end of a connection, whether LogOut, connect timeout or
 * server close, passes through endConnection, which releases the socket, resets state, bumps
 * m_generation and reports any pending login error before OnLogOut. Handlers may reenter the
 * client, so code that runs after a handler checks the generation before touching state.
 */
#include "ZWClient.h"

#include "LineSocket.h"
#include "Sjis.h"
#include "ZWMisc.h"

#include <QTimer>
#include <algorithm>
#include <climits>

namespace {

// " > " splits the sender from the text of chat and private messages; "<>" splits profile owner
// from profile and separates room member IDs.
const QByteArray ChatSeparator(" > ");
const QByteArray ListSeparator("<>");

QString blankNickMessage()
{
    return QStringLiteral("不正なニックネームです\r\n\r\n※空白のみのニックネームには出来ません");
}

// A whole decimal integer: optional sign, at least one digit, nothing else, within 32 bits.
bool parseDecimal(const QByteArray &text, qint32 &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty string or a sign with no digits is rejected.
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Stopping at INT_MAX + 1 bounds the accumulator while still letting "-2147483648"
        // through; "2147483648" passes here but fails the range test below.
        if (v > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = qint32(v);
    return true;
}

} // namespace

EZWClientException::EZWClientException(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

TZWClient::TZWClient(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this))
{
    // One repeating timer serves two roles, told apart by m_timerIsPing: the connect timeout
    // before the greeting and the PING period after login.
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &TZWClient::onTimer);
}

TZWClient::~TZWClient()
{
    // No events from a client that is going away.
    if (m_socket) {
        // The pointer is cleared first, so the socket's callbacks, which compare against m_socket,
        // do nothing; no OnLogOut is raised here.
        LineSocket *s = m_socket;
        m_socket = nullptr;
        m_mes.SetSocket(nullptr);
        s->dispose();
    }
}

// ---------------------------------------------------------------------------
// Properties

void TZWClient::SetPingInterval(quint32 seconds)
{
    // SetPingInterval(10) stores 30; clearing the override lets the seconds value govern again.
    m_pingInterval = std::max(seconds, MinPingInterval);
    m_pingMsOverride = 0;
    // Only a ping timer that is already running is restarted; otherwise the value is picked up
    // when LOGIN_OK starts the timer.
    if (m_loggedIn && m_timerIsPing && m_timer->isActive())
        startPingTimer();
}

void TZWClient::SetPingIntervalMsForTesting(int ms)
{
    m_pingMsOverride = ms;
    if (m_loggedIn && m_timerIsPing && m_timer->isActive())
        startPingTimer();
}

int TZWClient::PingTimerIntervalMs() const
{
    return (m_timerIsPing && m_timer->isActive()) ? m_timer->interval() : -1;
}

void TZWClient::startPingTimer()
{
    int ms = m_pingMsOverride;
    if (ms <= 0)
        ms = int(std::min<qint64>(qint64(m_pingInterval) * 1000, INT_MAX));
    m_timerIsPing = true;
    m_timer->start(ms);
}

// ---------------------------------------------------------------------------
// Connection

void TZWClient::Connect(const QByteArray &ID, const QByteArray &Pass, const QByteArray &Nick)
{
    // A second Connect reports LoginErrNoConnection through OnLoginError alone, with no OnLogOut.
    if (m_socket) {
        // An attempt or a connection exists: it is left alone.
        DoLoginError(LoginErrNoConnection);
        return;
    }
    if (m_addr.isEmpty())
        throw EZWClientException(QStringLiteral("Connect: No address assigned."));
    if (m_port == 0)
        throw EZWClientException(QStringLiteral("Connect: No Port assigned."));
    // A blank nick throws before any stored field changes.
    QByteArray nick = Nick;
    NormalizeBlanks(nick);
    if (nick.isEmpty())
        throw EZWClientException(blankNickMessage());

    m_id = ID;
    m_pass = Pass;
    m_nick = EscapeAngleBrackets(nick);
    m_loggedIn = false;

    // This check comes after ID, password and nick have been stored, so a bad port throws with
    // them already replaced.
    if (m_port < 0 || m_port > 65535)
        throw EZWClientException(QStringLiteral("Connect: Error"));

    m_timerIsPing = false;
    // Until the greeting, the timer counts the connect timeout, and the pending result is
    // NoConnection, so a close or timeout before the greeting reports 255.
    m_timer->start(m_connectTimeout);
    m_pendingLoginResult = LoginErrNoConnection;
    m_state = csConnecting;

    LineSocket *s = new LineSocket(this);
    m_socket = s;
    m_mes.SetSocket(s);
    // Callbacks of a socket that has been let go of are ignored.
    s->onLine = [this, s](const QByteArray &line) {
        if (m_socket == s)
            onLine(line);
    };
    s->onClosed = [this, s] {
        if (m_socket == s)
            endConnection(true);
    };
    s->connectToHost(m_addr, quint16(m_port));
}

void TZWClient::LogOut()
{
    endConnection(false);
}

void TZWClient::onTimer()
{
    if (m_timerIsPing) {
        if (m_loggedIn)
            m_mes.SendCommand(PING);
        return;
    }
    // Connect timeout: no greeting came in time.
    m_timer->stop();
    if (!m_socket)
        return;
    // The timeout path reports through endConnection(false): OnLoginError with 255, then OnLogOut.
    m_pendingLoginResult = LoginErrNoConnection;
    endConnection(false);
}

void TZWClient::endConnection(bool closedByServer)
{
    if (!m_socket)
        return;
    LineSocket *s = m_socket;
    m_socket = nullptr;
    m_mes.SetSocket(nullptr);
    // This may run inside one of the socket's own callbacks: leave them in
    // place (they ignore a socket that is no longer ours) and free it later.
    s->abort();
    s->deleteLater();

    // The pending result is 0 once greeted, unless CONNECT ERROR or ERR_ID_IN_USE has set a code
    // since.
    int result = m_pendingLoginResult;
    // The server ended the attempt after its greeting without saying why.
    if (closedByServer && result == 0 && (m_state == csGreeted || m_state == csAwaitingLogin))
        result = LoginErrNoConnection;

    m_loggedIn = false;
    m_inRoom = false;
    m_timer->stop();
    m_timerIsPing = false;
    m_pendingLoginResult = 0;
    m_state = csClosed;
    // Dropping the registry invalidates every TUser pointer handed to handlers; the generation
    // bump lets callers that ran a handler notice.
    m_users.reset();
    ++m_generation;

    // Handlers may start a new connection; nothing of this one is touched afterwards.
    if (result != 0)
        DoLoginError(result);
    if (OnLogOut)
        OnLogOut(this);
}

void TZWClient::onLine(const QByteArray &line)
{
    if (m_state == csConnecting || m_state == csGreeted)
        handleHandshake(line);
    else
        handleMessage(line);
}

void TZWClient::handleHandshake(const QByteArray &line)
{
    QByteArray head, reason;
    SplitHandshakeLine(line, head, reason);
    // The greeting is answered with ZW_CONNECT, which stops the connect timer and clears the
    // pending result, so from here on only an explicit error or the greeted-close rule sets one.
    if (head == ZW_SERVER_HEAD) {
        m_mes.SendRaw(QByteArray(ZW_CONNECT));
        m_timer->stop();
        m_pendingLoginResult = 0;
        m_state = csGreeted;
    } else if (head == "CONNECT OK") {
        TLoginRecord rec;
        rec.ID = m_id;
        rec.Password = m_pass;
        rec.Nick = m_nick;
        m_mes.SendData(LOGIN, rec.toBytes());
        m_state = csAwaitingLogin;
    } else if (head == ZW_CONNECT_ERROR_HEAD) {
        // Other reasons leave the result at 0; the close then turns it into 255, because the state
        // is still csGreeted.
        if (reason == "INVALID_VERSION")
            m_pendingLoginResult = LoginErrVersion;
        else if (reason == "SERVER_FULL")
            m_pendingLoginResult = LoginErrServerFull;
        // The server closes the connection; the close reports the result.
    }
}

void TZWClient::handleLoginOk()
{
    m_timer->stop();
    m_loggedIn = true;
    m_state = csLoggedIn;
    // A new login starts at status 0 on the server.
    m_ownStat = 0;
    // OnLogin may call LogOut or Connect; the ping timer starts only if this login is still the
    // current one.
    const quint64 gen = m_generation;
    if (OnLogin)
        OnLogin(this);
    if (gen != m_generation || !m_loggedIn)
        return;
    startPingTimer();
}

// ---------------------------------------------------------------------------
// Dispatch

void TZWClient::handleMessage(const QByteArray &line)
{
    TZWHeader hdr;
    QByteArray payload;
    // Lines that do not parse as a message are dropped silently.
    if (!TZWMessage::ReadMessage(line, hdr, payload))
        return;

    switch (hdr.Code) {
    case LOGIN_MSG:
        DoLoginMsg(payload);
        break;
    case USER_IN:
        // User events before USERLIST_BEGIN are ignored, since there is no registry yet.
        if (m_users)
            DoUserLogin(TUserRecord::fromBytes(payload));
        break;
    case USER_OUT:
        if (m_users)
            DoUserLogout(payload);
        break;
    case USERLIST_BEGIN:
        // A second BEGIN keeps the existing registry, so the following items are appended to it.
        if (!m_users)
            m_users = std::make_unique<TUserList>();
        break;
    case USERLIST_ITEM:
        if (m_users) {
            // List items keep the Room and Stat the server sent, whereas USER_IN starts a user in
            // the lobby with status 0.
            const TUserRecord rec = TUserRecord::fromBytes(payload);
            auto u = std::make_unique<TUser>();
            u->ID = rec.ID;
            u->Nick = rec.Nick;
            u->Room = rec.Room;
            u->LoginTime = rec.LoginTime;
            u->Stat = rec.Stat;
            m_users->push_back(std::move(u));
        }
        break;
    case USERLIST_END:
        if (OnUserList) {
            // Without a registry, handlers get an empty list instead of null.
            static const TUserList empty;
            OnUserList(this, m_users ? *m_users : empty);
        }
        break;
    case CHAT:
    case PRIVATE_MSG: {
        QByteArray from, mes;
        SplitAtFirst(payload, ChatSeparator, from, mes);
        // Chat and private messages share one split into sender and text and differ only in the
        // handler raised.
        const TZWChatEvent &ev = hdr.Code == CHAT ? OnChat : OnPrivateMessage;
        if (ev)
            ev(this, from, mes);
        break;
    }
    case USER_NOTIFY:
        DoUserNotify(TNotifyRecord::fromBytes(payload));
        break;
    case ROOM_UPDATE:
        DoRoomNotify(TRoomPayload::fromBytes(payload), rnUpdated);
        break;
    case ROOM_ENTER:
        DoRoomInOut(payload, QStringLiteral("In"));
        break;
    case ROOM_LEAVE:
        DoRoomInOut(payload, QStringLiteral("Out"));
        break;
    case ROOM_ADDED:
        DoRoomNotify(TRoomPayload::fromBytes(payload), rnAdded);
        break;
    case ROOM_REMOVED: {
        TRoomPayload room;
        // A removed room carries only its number; every other field keeps its default.
        room.Room = RoomNumberFromBytes(payload);
        DoRoomNotify(room, rnRemoved);
        break;
    }
    case ROOM_MEMBERS: {
        QList<TSplitItem> items;
        SplitList(payload, &items, ListSeparator);
        QList<QByteArray> ids;
        ids.reserve(items.size());
        for (const TSplitItem &it : items)
            ids.append(it.text);
        if (OnRoomUsers)
            OnRoomUsers(this, ids);
        break;
    }
    case ROOM_CHAT:
        DoRoomChat(payload);
        break;
    case ROOM_LEADER:
        DoSetLeader(payload);
        break;
    case ROOM_CONFIG:
        // The record is stored before notifying, so handlers can read it through RoomRecord().
        m_roomRecord = TRoomRecord::fromBytes(payload);
        DoRoomNotify(TRoomPayload(), rnConfig);
        break;
    case ROOM_KICK:
        DoRoomNotify(TRoomPayload(), rnKicked);
        break;
    case PROFILE:
        DoProfile(payload);
        break;
    case PROFILE_REQUEST:
        // Answered whatever the application listens to; an empty profile gets no answer.
        if (!m_profile.isEmpty())
            m_mes.SendText(PROFILE, payload + ListSeparator + m_profile);
        break;
    case FILE_OFFER:
        DoFileSent(TFTInfo::fromBytes(payload));
        break;
    case PING:
        m_mes.SendCommand(PONG);
        break;
    case LOGIN_OK:
        handleLoginOk();
        break;
    case ROOM_CREATED:
        DoRoomNotify(TRoomPayload(), rnCreated);
        break;
    case ROOM_JOINED:
        m_roomRecord = TRoomRecord::fromBytes(payload);
        DoRoomNotify(TRoomPayload(), rnJoined);
        break;
    case ERR_ID_IN_USE:
        // The server closes next; the close reports it.
        m_pendingLoginResult = LoginErrIdInUse;
        break;
    case ERR_NICK_IN_USE:
        DoError(ERR_NICK_IN_USE, payload);
        break;
    case ERR_ROOM_EXISTS:
        DoRoomNotify(TRoomPayload(), rnExists);
        break;
    default:
        break;  // PONG and codes this side does not handle
    }
}

void TZWClient::DoUserLogin(const TUserRecord &rec)
{
    if (!m_users)
        return;
    // The pointer given to OnUserLogin stays owned by the registry and is valid until that user
    // leaves or the connection ends.
    auto u = std::make_unique<TUser>();
    u->ID = rec.ID;
    u->Nick = rec.Nick;
    u->LoginTime = rec.LoginTime;
    u->Room = 0;
    u->Stat = 0;
    TUser *user = u.get();
    m_users->push_back(std::move(u));
    if (OnUserLogin)
        OnUserLogin(this, user);
}

void TZWClient::DoUserLogout(const QByteArray &id)
{
    TUser *user = FindUser(id);
    if (!user)
        return;
    // The handler still finds the user in the registry; removal happens afterwards, by ID again,
    // because the handler may have changed the list.
    const quint64 gen = m_generation;
    if (OnUserLogout)
        OnUserLogout(this, user);
    // The handler may have ended the connection (and with it the registry).
    if (gen != m_generation || !m_users)
        return;
    auto it = std::find_if(m_users->begin(), m_users->end(),
                           [&](const std::unique_ptr<TUser> &u) { return u->ID == id; });
    if (it != m_users->end())
        m_users->erase(it);
}

void TZWClient::DoUserNotify(const TNotifyRecord &rec)
{
    TUser *user = FindUser(rec.ID);
    if (!user)
        return;
    switch (rec.Kind) {
    case unStat: {
        qint32 v = 0;
        if (!parseDecimal(rec.Value, v))
            return;
        // The status is narrowed to 8 bits, so 260 becomes 4. A value that fails to parse raises
        // no event.
        user->Stat = quint8(v);
        break;
    }
    case unRoom: {
        qint32 v = 0;
        if (!parseDecimal(rec.Value, v))
            return;
        user->Room = v;
        break;
    }
    case unNick:
        // The registry keeps at most 40 bytes, but the own m_nick takes the full value. This is
        // how a ChangeNick request takes effect locally.
        user->Nick = Sjis::cut(rec.Value, 40);
        if (rec.ID == m_id)
            m_nick = rec.Value;
        break;
    default:
        break;
    }
    // Unknown kinds still raise the event, with the user unchanged.
    if (OnUserNotify)
        OnUserNotify(this, user, TUNItem(rec.Kind));
}

void TZWClient::DoRoomNotify(const TRoomPayload &room, int Stat)
{
    TRoomPayload copy = room;
    // The creation notice is built from the record saved by CreateRoom, as an unlocked room with
    // one member.
    if (Stat == rnCreated) {
        copy.Room = m_roomRecord.Room;
        copy.Name = Sjis::cut(m_roomRecord.Name, 50);
        copy.Explanation = Sjis::cut(m_roomRecord.Explanation, 50);
        copy.Members = 1;
        copy.MaxMembers = m_roomRecord.MaxMembers;
        copy.Locked = false;
    }
    if (Stat == rnCreated || Stat == rnJoined)
        m_inRoom = true;
    // A kick while not in a room is dropped without any event.
    if (Stat == rnKicked) {
        if (!m_inRoom)
            return;
        m_inRoom = false;
    }
    if (OnRoomNotify)
        OnRoomNotify(this, copy, Stat);
}

void TZWClient::DoRoomInOut(const QByteArray &id, const QString &InOut)
{
    TUser *user = FindUser(id);
    // IDs missing from the registry produce no event.
    if (user && OnRoomInOut)
        OnRoomInOut(this, user, InOut);
}

void TZWClient::DoRoomChat(const QByteArray &text)
{
    QByteArray from, mes;
    SplitAtFirst(text, ChatSeparator, from, mes);
    if (OnRoomChat)
        OnRoomChat(this, from, mes);
}

void TZWClient::DoSetLeader(const QByteArray &id)
{
    TUser *user = FindUser(id);
    if (user && OnSetLeader)
        OnSetLeader(this, user);
}

void TZWClient::DoError(int ErrorCode, const QByteArray &Msg)
{
    if (OnError)
        OnError(this, ErrorCode, Msg);
}

void TZWClient::DoLoginError(int Error)
{
    if (OnLoginError)
        OnLoginError(this, Error);
}

void TZWClient::DoLoginMsg(const QByteArray &AMsg)
{
    if (OnLoginMsg)
        OnLoginMsg(this, AMsg);
}

void TZWClient::DoFileSent(const TFTInfo &info)
{
    if (OnFileSent)
        OnFileSent(this, info);
}

void TZWClient::DoProfile(const QByteArray &text)
{
    QByteArray owner, profile;
    SplitAtFirst(text, ListSeparator, owner, profile);
    if (OnProfile)
        OnProfile(this, FindUser(owner), profile);
}

// ---------------------------------------------------------------------------
// Registry

TUser *TZWClient::FindUser(const QByteArray &id) const
{
    if (!m_users)
        return nullptr;
    for (const auto &u : *m_users)
        if (u->ID == id)
            return u.get();
    return nullptr;
}

QByteArray TZWClient::NickOf(const QByteArray &id) const
{
    const TUser *u = FindUser(id);
    return u ? u->Nick : QByteArray();
}

int TZWClient::UserCount() const
{
    return m_users ? int(m_users->size()) : 0;
}

// ---------------------------------------------------------------------------
// Requests

void TZWClient::SendChat(const QByteArray &text)
{
    // Nothing is sent while logged out or for empty text.
    if (!m_loggedIn || text.isEmpty())
        return;
    m_mes.SendText(CHAT, text);
}

void TZWClient::SendPrivateMessage(const QByteArray &targetID, const QByteArray &text)
{
    if (!m_loggedIn || text.isEmpty())
        return;
    m_mes.SendText(PRIVATE_MSG, targetID + ChatSeparator + text);
}

void TZWClient::SetStat(quint8 stat)
{
    // A status set before login is stored but not sent, and LOGIN_OK resets it to 0; an unchanged
    // value sends nothing.
    if (stat == m_ownStat)
        return;
    m_ownStat = stat;
    if (!m_loggedIn)
        return;
    TNotifyRecord rec;
    rec.Kind = unStat;
    rec.Value = QByteArray::number(stat);
    m_mes.SendData(USER_NOTIFY, rec.toBytes());
}

void TZWClient::ChangeNick(const QByteArray &nick)
{
    QByteArray n = nick;
    NormalizeBlanks(n);
    if (n.isEmpty())
        throw EZWClientException(blankNickMessage());
    n = EscapeAngleBrackets(n);
    // The comparison uses the normalized, escaped form. m_nick is not changed here; it waits for
    // the server's unNick notice about the own ID.
    if (n == m_nick)
        return;
    TNotifyRecord rec;
    rec.ID = m_id;
    rec.Kind = unNick;
    rec.Value = n;
    m_mes.SendData(USER_NOTIFY, rec.toBytes());
}

void TZWClient::CreateRoom(const TRoomRecord &room)
{
    TRoomRecord copy = room;
    // The capped copy is sent and saved, and the later rnCreated notice reports MaxMembers from
    // it.
    if (copy.MaxMembers > 16)
        copy.MaxMembers = 16;
    m_mes.SendData(ROOM_CREATE, copy.toBytes());
    m_roomRecord = copy;
}

void TZWClient::ChangeRoomConfig(const TRoomRecord &room)
{
    // A config change is sent only while in a room.
    if (!m_inRoom)
        return;
    m_mes.SendData(ROOM_UPDATE, room.toBytes());
}

void TZWClient::EnterRoom(qint32 room, const QByteArray &password)
{
    TEnterRecord rec;
    rec.Room = room;
    rec.Password = password;
    m_mes.SendData(ROOM_ENTER, rec.toBytes());
}

void TZWClient::LeaveRoom()
{
    if (m_inRoom)
        m_mes.SendCommand(ROOM_LEAVE);
    // The flag is cleared even when no request was sent.
    m_inRoom = false;
}

void TZWClient::SendRoomChat(const QByteArray &text)
{
    m_mes.SendText(ROOM_CHAT, text);
}

void TZWClient::SetLeader(const QByteArray &id)
{
    // Requests naming the own ID are ignored, here and in KickOut.
    if (id == m_id)
        return;
    m_mes.SendText(ROOM_LEADER, id);
}

void TZWClient::KickOut(const QByteArray &id)
{
    if (id == m_id)
        return;
    m_mes.SendText(ROOM_KICK, id);
}

void TZWClient::RequestProfile(const QByteArray &id)
{
    m_mes.SendText(PROFILE_REQUEST, id);
}

TFTInfo TZWClient::NotifyFileSent(const TFTInfo &info)
{
    TFTInfo offer = info;
    // The key and sender are cut to 32 and 20 bytes; the offer is returned so the caller keeps the
    // key that was sent.
    offer.Key = Sjis::cut(NewTransferKey(), 32);
    offer.SenderID = Sjis::cut(m_id, 20);
    m_mes.SendData(FILE_OFFER, offer.toBytes());
    return offer;
}
