#pragma once
// The server's room registry: numbered rooms with their members, leader and
// the 400-byte room record their creator set.
#include "ZWCommon.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

class TZWPeer;

class TRoom {
public:
    // `record` is the room record as stored (400 bytes); its number is the room's key.
    explicit TRoom(const QByteArray &record);

    qint32 Number() const { return m_number; }
    int MemberCount() const { return int(m_members.size()); }
    const QList<TZWPeer *> &Members() const { return m_members; }
    bool HasMember(const TZWPeer *peer) const { return m_members.contains(peer); }
    // Member IDs in joining order, joined by "<>".
    const QByteArray &MemberNames() const { return m_memberNames; }

    QByteArray Leader() const;
    void SetLeader(const QByteArray &id);   // cut to 20 bytes
    bool IsLeader(const TZWPeer *peer) const;

    // The stored room record, 400 bytes.
    const QByteArray &Record() const { return m_record; }
    TRoomRecord Fields() const { return TRoomRecord::fromBytes(m_record); }
    TRoomPayload Summary() const;
    // Replaces the record (its room number stays the room's key) and sends
    // every member ROOM_CONFIG with it.
    void ReplaceRecord(const QByteArray &record);
    // Below the member limit and the password matches exactly.
    bool Admits(const QByteArray &password) const;

    // Sends `peer` ROOM_JOINED and ROOM_MEMBERS (the others), then appends it.
    void AddMember(TZWPeer *peer);
    // Takes `peer` out; the remaining members get ROOM_LEAVE and, when the
    // leader left, ROOM_LEADER with the new leader. Does nothing for a non-member.
    void RemoveMember(TZWPeer *peer);

    void SendTextToAll(quint8 code, const QByteArray &text) const;
    void SendDataToAll(quint8 code, const QByteArray &data) const;
    void SendTextToAllBut(const TZWPeer *except, quint8 code, const QByteArray &text) const;

private:
    void RebuildNames();

    qint32 m_number = 0;
    QList<TZWPeer *> m_members;   // not owned
    QByteArray m_record;
    QByteArray m_memberNames;
};

class TRooms {
public:
    // Creates a room from `record` with `creator` as its leader and first
    // member and appends it to the registry.
    TRoom *Create(const QByteArray &record, TZWPeer *creator);
    TRoom *Find(qint32 number) const;
    bool Exists(qint32 number) const { return Find(number) != nullptr; }
    // Adds `peer` to room `number` when the room exists and admits the password.
    bool Enter(TZWPeer *peer, qint32 number, const QByteArray &password);
    // Takes `peer` out of its room, removing the room when it becomes empty.
    // Returns the number of the room left, 0 when the peer was in none.
    qint32 Leave(TZWPeer *peer);
    void Remove(qint32 number);
    void Clear();
    int Count() const { return int(m_rooms.size()); }
    // One ROOM_ADDED per room, in creation order.
    void SendRoomList(TZWPeer *peer) const;

    // ROOM_CHAT from `peer`: the other members get "ID > text".
    void RoomChat(TZWPeer *peer, const QByteArray &text) const;
    // ROOM_LEADER from `peer`: accepted from the leader only.
    void SetLeader(TZWPeer *peer, const QByteArray &newLeader);

private:
    std::vector<std::unique_ptr<TRoom>> m_rooms;
};
