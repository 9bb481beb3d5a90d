/*
 * Runs the lobby server. It accepts TCP connections, wraps each in a LineSocket and a TZWPeer, and
 * moves each peer through handshake, login and message phases according to the lines it sends.
 * Messages from logged-in peers are relayed to other peers, and room requests go to the TRooms
 * registry. A keep-alive timer drops logged-in peers that sent neither PING nor PONG between two
 * checks. Peers leave m_peers through RemovePeer or StopServer and are freed later by a
 * PeerGrave's deferred deletion. m_generation, raised on each start and stop, lets code that calls
 * out to event handlers see that the server was restarted or stopped meanwhile.
 */
#include "ZWServer.h"

#include "LineSocket.h"
#include "Sjis.h"
#include "ZWMisc.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// A connection being closed gracefully gets this long to hand its last lines
// to the network before it is cut.
constexpr int CloseTimeoutMs = 5000;

// Offsets of the fields the server rewrites.
constexpr int NotifyIdOffset = 0, NotifyIdCapacity = 22;
// Offsets in the file offer record: sender ID, receiver ID and sender address, each a counted
// field of up to 20 bytes.
constexpr int OfferSenderOffset = 0, OfferReceiverOffset = 21, OfferAddressOffset = 42;
constexpr int OfferIdCapacity = 20;

// Holds a removed peer until control is back in the event loop that removed
// it, so that no loop over peers under way is left with a dangling pointer.
class PeerGrave : public QObject {
public:
    // Calling deleteLater on the grave frees the peer once control returns to the event loop.
    PeerGrave(std::unique_ptr<TZWPeer> peer, QObject *parent) : QObject(parent), m_peer(std::move(peer)) {}

private:
    std::unique_ptr<TZWPeer> m_peer;
};

// Writes a counted string over a field, clearing what a longer text left there.
void replaceCounted(QByteArray &block, int offset, int capacity, const QByteArray &text)
{
    // offset + 1 + capacity covers the count byte and every data byte, for example 1 + 22 bytes
    // for the notify ID.
    std::fill(block.begin() + offset, block.begin() + offset + 1 + capacity, '\0');
    ZWRecord::putCounted(block, offset, capacity, text);
}

void closeSocket(LineSocket *socket)
{
    if (!socket)
        return;
    // close lets pending output drain, and the timer aborts the socket after CloseTimeoutMs. With
    // the socket as context, the abort is dropped if the socket is deleted first.
    socket->close();
    QTimer::singleShot(CloseTimeoutMs, socket, [socket] { socket->abort(); });
}
}

TZWServer::TZWServer(QObject *parent)
    : QObject(parent), m_listener(new QTcpServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &TZWServer::Accept);
}

TZWServer::~TZWServer()
{
    // Set first, so that a SetActive(false) reached during destruction stops without raising
    // OnServerStop.
    m_destroying = true;
    if (m_active)
        StopServer(false);
}

void TZWServer::SetActive(bool value)
{
    // Setting the current state again does nothing.
    if (value == m_active)
        return;
    if (value)
        StartServer();
    else
        StopServer(!m_destroying);
}

void TZWServer::SetMaxClients(int value)
{
    // Clamped to 0..MaxClientsLimit. A value of 0 refuses every handshake, because the logged-in
    // count is never below 0.
    m_maxClients = qBound(0, value, MaxClientsLimit);
}

quint16 TZWServer::ListeningPort() const
{
    // Reports 0 while the server is inactive.
    return m_active ? m_listener->serverPort() : 0;
}

int TZWServer::LoggedInCount() const
{
    if (!m_active)
        return 0;
    int n = 0;
    for (const auto &p : m_peers)
        if (p->LoggedIn)
            ++n;
    return n;
}

void TZWServer::DoNickChanged(const QByteArray &ID, const QByteArray &NewNick)
{
    if (OnNickChanged)
        OnNickChanged(this, ID, NewNick);
}

// ---------------------------------------------------------------- start, stop

void TZWServer::StartServer()
{
    if (m_listener->isListening())
        return;
    // State left from a previous run is cleared before listening again.
    m_peers.clear();
    m_bySocket.clear();
    m_rooms.Clear();

    QHostAddress address;
    const bool addressOk = address.setAddress(m_listenAddress);
    // An unparsable address, or a port outside 0..65535, fails like a failed listen:
    // EZWServerException is thrown, the server stays inactive and no timer is made.
    if (!addressOk || m_listenPort < 0 || m_listenPort > 65535
        || !m_listener->listen(address, quint16(m_listenPort)))
        throw EZWServerException(QStringLiteral("Server Start Error"));

    m_keepAlive = new QTimer(this);
    // qMax keeps the interval at 1 ms or more, so a zero or negative setting never makes a
    // zero-interval timer.
    m_keepAlive->setInterval(qMax(1, m_keepAliveInterval));
    connect(m_keepAlive, &QTimer::timeout, this, &TZWServer::KeepAliveCheck);
    m_keepAlive->start();

    m_active = true;
    // Raising the generation marks a new run for code that is waiting on event handlers.
    ++m_generation;
    if (OnServerStart)
        OnServerStart(this);
}

void TZWServer::StopServer(bool raiseEvents)
{
    // The timer is deleted first, so no keep-alive check runs during teardown.
    delete m_keepAlive;
    m_keepAlive = nullptr;
    ++m_generation;

    // Connections end without a word and without events; whatever their
    // sockets report later finds no peer.
    std::vector<std::unique_ptr<TZWPeer>> peers;
    // Peers are moved out first, so m_peers and m_bySocket are already empty while their sockets
    // close.
    peers.swap(m_peers);
    m_bySocket.clear();
    for (auto &p : peers) {
        p->Removed = true;
        LineSocket *socket = p->Socket();
        // The socket is detached before closing, so any later send on the buried peer writes
        // nothing.
        p->SetSocket(nullptr);
        closeSocket(socket);
        (new PeerGrave(std::move(p), this))->deleteLater();
    }

    m_listener->close();
    m_active = false;
    // Rooms are emptied along with the peers, so the next start begins with no rooms.
    m_rooms.Clear();
    if (raiseEvents && OnServerStop)
        OnServerStop(this);
}

// ---------------------------------------------------------------- connections

void TZWServer::Accept()
{
    // Takes every pending connection in this one call.
    while (m_listener->hasPendingConnections()) {
        QTcpSocket *raw = m_listener->nextPendingConnection();
        if (!raw)
            break;
        // The socket is freed by deleteLater in its onClosed handler, not by the peer that uses
        // it.
        auto *socket = new LineSocket(raw, this);
        auto peer = std::make_unique<TZWPeer>(socket);
        peer->Address = socket->peerAddress().toLatin1();
        TZWPeer *p = peer.get();
        m_peers.push_back(std::move(peer));
        // m_bySocket maps socket events back to their peer. RemovePeer and StopServer drop the
        // entry, so late events find no peer.
        m_bySocket.insert(socket, p);

        socket->onLine = [this, socket](const QByteArray &line) { HandleLine(socket, line); };
        socket->onClosed = [this, socket] {
            // A socket whose peer was already removed finds nothing here and is only deleted.
            if (TZWPeer *q = m_bySocket.value(socket))
                Disconnected(q);
            socket->deleteLater();
        };
        // The greeting goes out unasked; the peer starts in Greeted and waits for the handshake
        // line.
        p->SendRaw(ZW_GREETING);
    }
}

void TZWServer::HandleLine(LineSocket *socket, const QByteArray &line)
{
    TZWPeer *peer = m_bySocket.value(socket);
    // Lines that arrive from a removed peer before its socket closes are ignored.
    if (!peer || peer->Removed)
        return;
    switch (peer->State) {
    case TZWPeer::Phase::Greeted:
        HandleHandshake(peer, line);
        break;
    case TZWPeer::Phase::AwaitingLogin:
        HandleLogin(peer, line);
        break;
    case TZWPeer::Phase::LoggedIn:
        HandleMessage(peer, line);
        break;
    }
}

void TZWServer::HandleHandshake(TZWPeer *peer, const QByteArray &line)
{
    QByteArray head, version;
    SplitHandshakeLine(line, head, version);
    // A line "X/1\r\n" gives head "X" and version "1". An unknown head is echoed back in the reply
    // before the connection ends.
    if (head != ZW_CONNECT_HEAD) {
        peer->SendRaw(ZW_UNKNOWN_COMMAND + head + "/" + version + "\r\n");
        RemovePeer(peer);
    } else if (version != ZW_VERSION) {
        peer->SendRaw(ZW_INVALID_VERSION);
        RemovePeer(peer);
    } else if (LoggedInCount() >= m_maxClients) {
        peer->SendRaw(ZW_SERVER_FULL);
        RemovePeer(peer);
    } else {
        peer->State = TZWPeer::Phase::AwaitingLogin;
        peer->SendRaw(ZW_CONNECT_OK);
    }
}

void TZWServer::HandleLogin(TZWPeer *peer, const QByteArray &line)
{
    TZWHeader header;
    QByteArray payload;
    // A line that is not a LOGIN message is ignored, and the peer keeps waiting for login.
    if (!TZWMessage::ReadMessage(line, header, payload) || header.Code != LOGIN)
        return;
    ProcessLogin(peer, TLoginRecord::fromBytes(payload));
}

void TZWServer::ProcessLogin(TZWPeer *peer, const TLoginRecord &login)
{
    const QByteArray &id = login.ID;
    // An empty ID is what every connection not yet logged in has: refused too.
    bool inUse = id.isEmpty();
    // The search covers every listed peer, logged in or not; removed peers are no longer in
    // m_peers.
    for (const auto &p : m_peers)
        if (!inUse && p->ID == id)
            inUse = true;
    if (inUse) {
        peer->SendCommand(ERR_ID_IN_USE);
        RemovePeer(peer);
        return;
    }

    // The newcomer is marked logged in only after the USER_IN broadcast below, so that broadcast
    // reaches only the others.
    peer->SendCommand(LOGIN_OK);
    peer->ID = id;
    peer->Nick = login.Nick;
    // Formatted with the system locale, so day names follow that locale, then encoded to
    // Shift-JIS.
    peer->LoginTime = Sjis::encode(QLocale::system().toString(QDateTime::currentDateTime(),
                                                              QStringLiteral("M/d(ddd) H:mm")));
    TUserRecord newcomer;
    newcomer.ID = peer->ID;
    newcomer.Nick = peer->Nick;
    newcomer.LoginTime = peer->LoginTime;
    SendDataToAll(USER_IN, newcomer.toBytes());

    peer->LoggedIn = true;
    peer->State = TZWPeer::Phase::LoggedIn;

    peer->SendCommand(USERLIST_BEGIN);
    // Sent after LoggedIn is set, so the list includes the newcomer itself.
    for (TZWPeer *p : LoggedInPeers()) {
        TUserRecord u;
        u.ID = p->ID;
        u.Nick = p->Nick;
        u.Room = p->Room;
        u.LoginTime = p->LoginTime;
        u.Stat = p->Stat;
        peer->SendData(USERLIST_ITEM, u.toBytes());
    }
    peer->SendCommand(USERLIST_END);
    m_rooms.SendRoomList(peer);
    if (!m_loginMsg.isEmpty())
        peer->SendText(LOGIN_MSG, m_loginMsg);
    // Alive is still false, so the peer must answer with PONG (or send PING) before the next
    // keep-alive check, or it is dropped.
    peer->SendCommand(PING);

    if (OnLogin)
        OnLogin(this, peer->ID, peer->Nick);
}

void TZWServer::HandleMessage(TZWPeer *peer, const QByteArray &line)
{
    TZWHeader header;
    QByteArray payload;
    // Malformed lines are dropped, and unknown codes fall to default and are ignored.
    if (!TZWMessage::ReadMessage(line, header, payload))
        return;
    switch (header.Code) {
    case CHAT: Chat(peer, payload); break;
    case PRIVATE_MSG: PrivateMessage(peer, payload); break;
    case USER_NOTIFY: Notify(peer, payload); break;
    case PROFILE: ProfileAnswer(peer, payload); break;
    case PROFILE_REQUEST: ProfileRequest(peer, payload); break;
    case FILE_OFFER: FileOffer(peer, payload); break;
    case ROOM_CREATE: RoomCreate(peer, payload); break;
    case ROOM_UPDATE: RoomUpdate(peer, payload); break;
    case ROOM_ENTER: RoomEnter(peer, payload); break;
    case ROOM_LEAVE: RoomLeave(peer); break;
    case ROOM_CHAT: m_rooms.RoomChat(peer, payload); break;
    case ROOM_LEADER: m_rooms.SetLeader(peer, payload); break;
    case ROOM_KICK: RoomKick(peer, payload); break;
    case PING:
        // A PING from the peer also counts as a sign of life.
        peer->SendCommand(PONG);
        peer->Alive = true;
        break;
    case PONG:
        peer->Alive = true;
        break;
    default:
        break;
    }
}

void TZWServer::KeepAliveCheck()
{
    // Disconnected calls handlers that may delete or restart the server, and the guard and the
    // generation catch both. The snapshot keeps the loop off m_peers, which RemovePeer edits.
    const quint64 generation = m_generation;
    QPointer<TZWServer> self(this);
    QList<TZWPeer *> snapshot;
    for (const auto &p : m_peers)
        snapshot << p.get();
    for (TZWPeer *p : snapshot) {
        if (!self || generation != m_generation)
            return;
        if (p->Removed || !p->LoggedIn)
            continue;
        // A peer heard from since the last check has Alive cleared and is pinged again; one not
        // heard from is dropped.
        if (p->Alive) {
            p->Alive = false;
            p->SendCommand(PING);
        } else {
            Disconnected(p);
        }
    }
}

void TZWServer::Disconnected(TZWPeer *peer)
{
    if (peer->Removed)
        return;
    if (peer->LoggedIn) {
        const quint64 generation = m_generation;
        QPointer<TZWServer> self(this);
        const QByteArray id = peer->ID;
        // The handler may stop the server, which is why the checks after it return early.
        if (OnLogOut)
            OnLogOut(this, id);
        if (!self || generation != m_generation || peer->Removed)
            return;
        // The room is left first, so members and the room list are updated before USER_OUT goes
        // out.
        if (peer->Room != 0)
            RoomLeave(peer);
        // The leaving peer is still logged in, so it is skipped by its ID.
        for (TZWPeer *p : LoggedInPeers())
            if (p->ID != id)
                p->SendText(USER_OUT, id);
    }
    RemovePeer(peer);
}

void TZWServer::RemovePeer(TZWPeer *peer)
{
    if (peer->Removed)
        return;
    // Marking the peer first makes re-entrant calls and late socket events do nothing.
    peer->Removed = true;
    LineSocket *socket = peer->Socket();
    m_bySocket.remove(socket);
    peer->SetSocket(nullptr);
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        // The grave takes ownership before erase, so erasing the emptied slot frees nothing and
        // the peer lives until the event loop runs.
        if (it->get() == peer) {
            (new PeerGrave(std::move(*it), this))->deleteLater();
            m_peers.erase(it);
            break;
        }
    }
    // Lines just sent (a refusal) are still handed to the network first.
    closeSocket(socket);
}

// ---------------------------------------------------------------- lobby relay

TZWPeer *TZWServer::FindUser(const QByteArray &id) const
{
    // An empty ID never matches; peers not yet logged in all have one.
    if (id.isEmpty())
        return nullptr;
    for (const auto &p : m_peers)
        if (p->LoggedIn && p->ID == id)
            return p.get();
    return nullptr;
}

QList<TZWPeer *> TZWServer::LoggedInPeers() const
{
    QList<TZWPeer *> list;
    for (const auto &p : m_peers)
        if (p->LoggedIn)
            list << p.get();
    return list;
}

void TZWServer::SendTextToAll(quint8 code, const QByteArray &text) const
{
    for (TZWPeer *p : LoggedInPeers())
        p->SendText(code, text);
}

void TZWServer::SendDataToAll(quint8 code, const QByteArray &data) const
{
    for (TZWPeer *p : LoggedInPeers())
        p->SendData(code, data);
}

void TZWServer::Chat(TZWPeer *peer, const QByteArray &text)
{
    // The sender does not get its own line back.
    const QByteArray line = peer->ID + " > " + text;
    for (TZWPeer *p : LoggedInPeers())
        if (p->ID != peer->ID)
            p->SendText(CHAT, line);
}

void TZWServer::PrivateMessage(TZWPeer *peer, const QByteArray &text)
{
    QByteArray target, message;
    // "B > hi" reaches user B as sender ID + " > hi". Without " > ", the whole text is the target
    // and the message is empty.
    SplitAtFirst(text, " > ", target, message);
    // An unknown or empty target drops the message without a reply.
    if (TZWPeer *to = FindUser(target))
        to->SendText(PRIVATE_MSG, peer->ID + " > " + message);
}

void TZWServer::Notify(TZWPeer *peer, const QByteArray &payload)
{
    QByteArray record = ZWRecord::block(payload, TNotifyRecord::Size);
    // The sender's own ID overwrites any ID in the record, so a peer can only send notices about
    // itself.
    replaceCounted(record, NotifyIdOffset, NotifyIdCapacity, peer->ID);
    const TNotifyRecord n = TNotifyRecord::fromBytes(record);

    if (n.Kind == unStat) {
        bool ok = false;
        // Parsed in base 10: "3" gives Stat 3, and "300" is stored as 300 & 0xff = 44.
        const int value = n.Value.toInt(&ok, 10);
        if (!ok) {
            // Not a number: the sender's connection ends.
            Disconnected(peer);
            return;
        }
        peer->Stat = quint8(value & 0xff);
    } else if (n.Kind == unNick) {
        for (TZWPeer *p : LoggedInPeers()) {
            // The check includes the sender, so re-sending its current nick is refused too.
            if (p->Nick == n.Value) {
                peer->SendText(ERR_NICK_IN_USE, n.Value);
                return;
            }
        }
        // The stored nick is cut to 50 bytes, while the broadcast record carries the value as
        // received.
        peer->Nick = n.Value.left(50);
        const quint64 generation = m_generation;
        QPointer<TZWServer> self(this);
        DoNickChanged(peer->ID, peer->Nick);
        if (!self || generation != m_generation || peer->Removed)
            return;
    }
    // Stat changes and all other kinds reach every logged-in peer, the sender included.
    SendDataToAll(USER_NOTIFY, record);
}

void TZWServer::ProfileRequest(TZWPeer *peer, const QByteArray &text)
{
    // The owner answers with PROFILE, which ProfileAnswer routes back by the requester's ID.
    if (TZWPeer *owner = FindUser(text))
        owner->SendText(PROFILE_REQUEST, peer->ID);
}

void TZWServer::ProfileAnswer(TZWPeer *peer, const QByteArray &text)
{
    QByteArray requester, profile;
    SplitAtFirst(text, "<>", requester, profile);
    TZWPeer *to = FindUser(requester);
    // An empty profile is not forwarded.
    if (to && !profile.isEmpty())
        to->SendText(PROFILE, peer->ID + "<>" + profile);
}

void TZWServer::FileOffer(TZWPeer *peer, const QByteArray &payload)
{
    QByteArray record = ZWRecord::block(payload, TFTInfo::Size);
    // The server writes the sender's address and ID itself, so the receiver gets them whatever the
    // record held.
    replaceCounted(record, OfferAddressOffset, OfferIdCapacity, peer->Address);
    replaceCounted(record, OfferSenderOffset, OfferIdCapacity, peer->ID);
    const QByteArray receiver = ZWRecord::getCounted(record, OfferReceiverOffset, OfferIdCapacity);
    if (TZWPeer *to = FindUser(receiver))
        to->SendData(FILE_OFFER, record);
}

// ---------------------------------------------------------------- rooms

void TZWServer::NotifyRoom(TZWPeer *peer, qint32 room)
{
    TNotifyRecord n;
    n.ID = peer->ID;
    n.Kind = unRoom;
    n.Value = QByteArray::number(room);
    // Every logged-in peer, the mover included, learns the new room; 0 means back in the lobby.
    SendDataToAll(USER_NOTIFY, n.toBytes());
}

void TZWServer::RoomCreate(TZWPeer *peer, const QByteArray &payload)
{
    const QByteArray record = ZWRecord::block(payload, TRoomRecord::Size);
    const qint32 number = ZWRecord::getInt32(record, 0);
    // 0 is the lobby; and a user is in one room at most.
    if (number <= 0 || peer->Room != 0)
        return;
    if (m_rooms.Exists(number)) {
        peer->SendCommand(ERR_ROOM_EXISTS);
        return;
    }
    // Create makes the creator leader and member and sends it ROOM_JOINED; ROOM_CREATED and
    // ROOM_MEMBERS follow here.
    TRoom *room = m_rooms.Create(record, peer);
    peer->SendData(ROOM_CREATED, room->Record());
    SendDataToAll(ROOM_ADDED, room->Summary().toBytes());
    NotifyRoom(peer, number);
    peer->SendText(ROOM_MEMBERS, room->MemberNames());
}

void TZWServer::RoomUpdate(TZWPeer *peer, const QByteArray &payload)
{
    TRoom *room = m_rooms.Find(peer->Room);
    if (!room || !room->IsLeader(peer))
        return;
    room->ReplaceRecord(payload);
    SendDataToAll(ROOM_UPDATE, room->Summary().toBytes());
}

void TZWServer::RoomEnter(TZWPeer *peer, const QByteArray &payload)
{
    // A peer already in a room must leave first. An unknown number, a full room or a wrong
    // password fails without a reply.
    if (peer->Room != 0)
        return;
    const TEnterRecord enter = TEnterRecord::fromBytes(payload);
    if (!m_rooms.Enter(peer, enter.Room, enter.Password))
        return;
    // Enter succeeded, so Find returns the room.
    TRoom *room = m_rooms.Find(enter.Room);
    // The newcomer is already a member and gets ROOM_ENTER too.
    room->SendTextToAll(ROOM_ENTER, peer->ID);
    NotifyRoom(peer, enter.Room);
    SendDataToAll(ROOM_UPDATE, room->Summary().toBytes());
}

void TZWServer::RoomLeave(TZWPeer *peer)
{
    if (peer->Room == 0)
        return;
    const qint32 number = m_rooms.Leave(peer);
    // The room is gone when the peer was its last member, so everyone gets ROOM_REMOVED instead of
    // an updated summary.
    if (TRoom *room = m_rooms.Find(number))
        SendDataToAll(ROOM_UPDATE, room->Summary().toBytes());
    else
        SendDataToAll(ROOM_REMOVED, RoomNumberToBytes(number));
    NotifyRoom(peer, 0);
}

void TZWServer::RoomKick(TZWPeer *peer, const QByteArray &text)
{
    TRoom *room = m_rooms.Find(peer->Room);
    if (!room || !room->IsLeader(peer))
        return;
    TZWPeer *target = FindUser(text);
    if (!target || target->Room != peer->Room)
        return;
    // The target is taken out before it is told, so ROOM_KICK arrives after the room messages.
    RoomLeave(target);
    target->SendCommand(ROOM_KICK);
}
