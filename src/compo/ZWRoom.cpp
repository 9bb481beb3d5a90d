/*
 * Keeps the server's rooms. A TRoom holds its fixed-size record, a number read from that record,
 * its members in joining order and their joined IDs, and relays messages to those members. TRooms
 * owns the rooms, and the server goes through it to create, enter and leave rooms, chat and change
 * leaders. Member lists hold peers they do not own. TRooms::Leave removes a room as soon as its
 * last member is gone.
 */
#include "ZWRoom.h"

#include "ZWPeer.h"

#include <algorithm>

namespace {
// Offsets in the 400-byte room record.
constexpr int RecRoom = 0;
// The leader field spans 1 + 20 bytes from offset 4, as the clearing in SetLeader shows.
constexpr int RecLeader = 4;
constexpr int LeaderCapacity = 20;
}

TRoom::TRoom(const QByteArray &record)
    : m_record(ZWRecord::block(record, TRoomRecord::Size))
{
    // The number is read once and kept; changes to the record later never alter it.
    m_number = ZWRecord::getInt32(m_record, RecRoom);
}

QByteArray TRoom::Leader() const
{
    return ZWRecord::getCounted(m_record, RecLeader, LeaderCapacity);
}

void TRoom::SetLeader(const QByteArray &id)
{
    // Clear the whole field so no bytes of a longer former leader remain.
    std::fill(m_record.begin() + RecLeader, m_record.begin() + RecLeader + 1 + LeaderCapacity, '\0');
    ZWRecord::putCounted(m_record, RecLeader, LeaderCapacity, id);
}

bool TRoom::IsLeader(const TZWPeer *peer) const
{
    // The field holds at most 20 bytes: a longer ID never matches.
    return peer && peer->ID == Leader();
}

TRoomPayload TRoom::Summary() const
{
    const TRoomRecord r = Fields();
    TRoomPayload s;
    s.Room = m_number;
    s.Name = r.Name;
    s.Explanation = r.Explanation;
    s.Members = MemberCount();
    s.MaxMembers = r.MaxMembers;
    // A room counts as locked whenever its password is not empty.
    s.Locked = !r.Password.isEmpty();
    return s;
}

void TRoom::ReplaceRecord(const QByteArray &record)
{
    m_record = ZWRecord::block(record, TRoomRecord::Size);
    // The number is the key the registry and every room list know the room by.
    ZWRecord::putInt32(m_record, RecRoom, m_number);
    // Members get the full stored record, while the server separately broadcasts only the summary.
    SendDataToAll(ROOM_CONFIG, m_record);
}

bool TRoom::Admits(const QByteArray &password) const
{
    const TRoomRecord r = Fields();
    // A MaxMembers of 0 or less admits no one; the password must match byte for byte.
    return MemberCount() < r.MaxMembers && password == r.Password;
}

void TRoom::AddMember(TZWPeer *peer)
{
    peer->SendData(ROOM_JOINED, m_record);
    peer->SendText(ROOM_MEMBERS, m_memberNames);
    // The append comes after the sends and the rebuild after the append. This keeps the new peer
    // out of its own ROOM_MEMBERS list but in every later one.
    m_members.append(peer);
    // The room number is set here, not in Enter, so the first member added by Create gets it too.
    peer->Room = m_number;
    RebuildNames();
}

void TRoom::RemoveMember(TZWPeer *peer)
{
    // removeOne fails for a non-member, so a second call for the same peer does nothing.
    if (!m_members.removeOne(peer))
        return;
    RebuildNames();
    // An empty room sends nothing and keeps its leader field; TRooms::Leave then removes it.
    if (m_members.isEmpty())
        return;
    SendTextToAll(ROOM_LEAVE, peer->ID);
    if (peer->ID == Leader()) {
        // The new leader is the first remaining member, the one that joined earliest.
        const QByteArray next = m_members.first()->ID;
        SetLeader(next);
        SendTextToAll(ROOM_LEADER, next);
    }
}

void TRoom::SendTextToAll(quint8 code, const QByteArray &text) const
{
    for (TZWPeer *m : m_members)
        m->SendText(code, text);
}

void TRoom::SendDataToAll(quint8 code, const QByteArray &data) const
{
    for (TZWPeer *m : m_members)
        m->SendData(code, data);
}

void TRoom::SendTextToAllBut(const TZWPeer *except, quint8 code, const QByteArray &text) const
{
    for (TZWPeer *m : m_members)
        if (m != except)
            m->SendText(code, text);
}

void TRoom::RebuildNames()
{
    // Members with IDs A and B give "A<>B".
    m_memberNames.clear();
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            m_memberNames += "<>";
        m_memberNames += m_members[i]->ID;
    }
}

TRoom *TRooms::Create(const QByteArray &record, TZWPeer *creator)
{
    auto room = std::make_unique<TRoom>(record);
    // The leader is set before AddMember, so the record sent with ROOM_JOINED already names the
    // creator as leader.
    room->SetLeader(creator->ID);
    room->AddMember(creator);
    // Create does not check for a duplicate number; RoomCreate checks Exists before calling it.
    m_rooms.push_back(std::move(room));
    return m_rooms.back().get();
}

TRoom *TRooms::Find(qint32 number) const
{
    for (const auto &r : m_rooms)
        if (r->Number() == number)
            return r.get();
    return nullptr;
}

bool TRooms::Enter(TZWPeer *peer, qint32 number, const QByteArray &password)
{
    TRoom *room = Find(number);
    if (!room || !room->Admits(password))
        return false;
    room->AddMember(peer);
    return true;
}

qint32 TRooms::Leave(TZWPeer *peer)
{
    // The peer's stored room number picks the room. Even when no room has that number, the peer's
    // number is still reset to 0.
    const qint32 number = peer->Room;
    if (number == 0)
        return 0;
    if (TRoom *room = Find(number)) {
        room->RemoveMember(peer);
        // The room is destroyed here, so no TRoom pointer may be held across a call to Leave.
        if (room->MemberCount() == 0)
            Remove(number);
    }
    peer->Room = 0;
    return number;
}

void TRooms::Remove(qint32 number)
{
    // Destroys the room object; its member peers are left untouched.
    std::erase_if(m_rooms, [number](const auto &r) { return r->Number() == number; });
}

void TRooms::Clear()
{
    m_rooms.clear();
}

void TRooms::SendRoomList(TZWPeer *peer) const
{
    for (const auto &r : m_rooms)
        peer->SendData(ROOM_ADDED, r->Summary().toBytes());
}

void TRooms::RoomChat(TZWPeer *peer, const QByteArray &text) const
{
    TRoom *room = Find(peer->Room);
    // Empty text is not relayed, and a peer in the lobby (room 0) finds no room.
    if (!room || text.isEmpty())
        return;
    room->SendTextToAllBut(peer, ROOM_CHAT, peer->ID + " > " + text);
}

void TRooms::SetLeader(TZWPeer *peer, const QByteArray &newLeader)
{
    TRoom *room = Find(peer->Room);
    // Only the current leader may hand the role on.
    if (!room || !room->IsLeader(peer))
        return;
    room->SetLeader(newLeader);
    room->SendTextToAll(ROOM_LEADER, newLeader);
}
