/*
 * Packs and unpacks the lobby protocol's fixed-size payload records. Each toBytes starts from a
 * zero-filled block of the record's Size and writes the fields at fixed offsets. Each fromBytes
 * first passes the payload through block(), so a short payload reads as zeros and a long one is
 * cut. A string is a one-byte count followed by up to capacity bytes, so a field at offset o with
 * capacity c fills o to o+c, and the next field starts at o+c+1 or later. Bytes that no field
 * covers stay zero.
 */
#include "ZWCommon.h"

#include <QtEndian>
#include <cstring>

namespace ZWRecord {

// Example: a 10-byte payload with size 87 copies bytes 0..9 and leaves 10..86 zero, so the later
// fields decode as empty strings and zero integers.
QByteArray block(QByteArrayView payload, int size)
{
    QByteArray b(size, '\0');
    const qsizetype n = qMin<qsizetype>(payload.size(), size);
    if (n > 0)
        std::memcpy(b.data(), payload.data(), size_t(n));
    return b;
}

// Text longer than capacity is cut byte by byte to capacity. The count byte holds the stored
// length, which fits in one byte because every capacity used here is at most 255. The caller must
// keep offset+1+capacity inside the block.
void putCounted(QByteArray &block, int offset, int capacity, const QByteArray &text)
{
    const int len = int(qMin<qsizetype>(text.size(), capacity));
    block[offset] = char(len);
    if (len > 0)
        std::memcpy(block.data() + offset + 1, text.constData(), size_t(len));
}

QByteArray getCounted(const QByteArray &block, int offset, int capacity)
{
    // The count is clamped to capacity, so a damaged count byte cannot read into the next field;
    // for example, count 200 with capacity 22 yields 22 bytes.
    const int len = qMin(int(uchar(block[offset])), capacity);
    return block.mid(offset + 1, len);
}

void putInt32(QByteArray &block, int offset, qint32 v)
{
    // Writes 4 bytes little-endian; offset+4 must lie within the block, as with the other
    // fixed-width accessors.
    qToLittleEndian<qint32>(v, block.data() + offset);
}

qint32 getInt32(const QByteArray &block, int offset)
{
    return qFromLittleEndian<qint32>(block.constData() + offset);
}

void putInt64(QByteArray &block, int offset, qint64 v)
{
    qToLittleEndian<qint64>(v, block.data() + offset);
}

qint64 getInt64(const QByteArray &block, int offset)
{
    return qFromLittleEndian<qint64>(block.constData() + offset);
}

} // namespace ZWRecord

using namespace ZWRecord;

QByteArray TLoginRecord::toBytes() const
{
    // Layout: ID 0-22, Password 23-45, Nick 46-86, which fills all 87 bytes.
    QByteArray b(Size, '\0');
    putCounted(b, 0, 22, ID);
    putCounted(b, 23, 22, Password);
    putCounted(b, 46, 40, Nick);
    return b;
}

TLoginRecord TLoginRecord::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    return {getCounted(b, 0, 22), getCounted(b, 23, 22), getCounted(b, 46, 40)};
}

QByteArray TUserRecord::toBytes() const
{
    // Layout: ID 0-22, Nick 23-63, Room 64-67, LoginTime 68-83, Stat at byte 84.
    QByteArray b(Size, '\0');
    putCounted(b, 0, 22, ID);
    putCounted(b, 23, 40, Nick);
    putInt32(b, 64, Room);
    putCounted(b, 68, 15, LoginTime);
    b[84] = char(Stat);
    return b;
}

TUserRecord TUserRecord::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TUserRecord r;
    r.ID = getCounted(b, 0, 22);
    r.Nick = getCounted(b, 23, 40);
    r.Room = getInt32(b, 64);
    r.LoginTime = getCounted(b, 68, 15);
    r.Stat = quint8(b[84]);
    return r;
}

QByteArray TNotifyRecord::toBytes() const
{
    QByteArray b(Size, '\0');
    putCounted(b, 0, 22, ID);
    b[23] = char(Kind);
    putCounted(b, 24, 50, Value);
    return b;
}

TNotifyRecord TNotifyRecord::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TNotifyRecord r;
    r.ID = getCounted(b, 0, 22);
    r.Kind = quint8(b[23]);
    r.Value = getCounted(b, 24, 50);
    return r;
}

QByteArray TEnterRecord::toBytes() const
{
    // Password ends at byte 14; byte 15 stays zero.
    QByteArray b(Size, '\0');
    putInt32(b, 0, Room);
    putCounted(b, 4, 10, Password);
    return b;
}

TEnterRecord TEnterRecord::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TEnterRecord r;
    r.Room = getInt32(b, 0);
    r.Password = getCounted(b, 4, 10);
    return r;
}

QByteArray TRoomRecord::toBytes() const
{
    // Bytes 383 and 399 belong to no field and stay zero.
    QByteArray b(Size, '\0');
    putInt32(b, 0, Room);
    putCounted(b, 4, 20, Leader);
    putCounted(b, 25, 50, Name);
    putCounted(b, 76, 50, Explanation);
    putCounted(b, 127, 255, Message);
    putInt32(b, 384, MaxMembers);
    putCounted(b, 388, 10, Password);
    return b;
}

TRoomRecord TRoomRecord::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TRoomRecord r;
    r.Room = getInt32(b, 0);
    r.Leader = getCounted(b, 4, 20);
    r.Name = getCounted(b, 25, 50);
    r.Explanation = getCounted(b, 76, 50);
    r.Message = getCounted(b, 127, 255);
    r.MaxMembers = getInt32(b, 384);
    r.Password = getCounted(b, 388, 10);
    return r;
}

QByteArray TRoomPayload::toBytes() const
{
    // Bytes 106-107 and 117-119 belong to no field and stay zero.
    QByteArray b(Size, '\0');
    putInt32(b, 0, Room);
    putCounted(b, 4, 50, Name);
    putCounted(b, 55, 50, Explanation);
    putInt32(b, 108, Members);
    putInt32(b, 112, MaxMembers);
    b[116] = Locked ? 1 : 0;
    return b;
}

TRoomPayload TRoomPayload::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TRoomPayload r;
    r.Room = getInt32(b, 0);
    r.Name = getCounted(b, 4, 50);
    r.Explanation = getCounted(b, 55, 50);
    r.Members = getInt32(b, 108);
    r.MaxMembers = getInt32(b, 112);
    // Any nonzero byte reads as locked, not only 1.
    r.Locked = b[116] != 0;
    return r;
}

QByteArray RoomNumberToBytes(qint32 room)
{
    QByteArray b(4, '\0');
    putInt32(b, 0, room);
    return b;
}

qint32 RoomNumberFromBytes(QByteArrayView payload)
{
    // A shorter payload is zero-padded first; for example, the bytes 05 00 give room 5.
    return getInt32(block(payload, 4), 0);
}

QByteArray TFTInfo::toBytes() const
{
    // Byte 67, between SenderAddress and Key, stays zero; FileSize and ResumePos fill bytes
    // 357-372.
    QByteArray b(Size, '\0');
    putCounted(b, 0, 20, SenderID);
    putCounted(b, 21, 20, ReceiverID);
    putCounted(b, 42, 20, SenderAddress);
    putInt32(b, 63, Port);
    putCounted(b, 68, 32, Key);
    putCounted(b, 101, 255, FileName);
    putInt64(b, 357, FileSize);
    putInt64(b, 365, ResumePos);
    return b;
}

TFTInfo TFTInfo::fromBytes(QByteArrayView payload)
{
    const QByteArray b = block(payload, Size);
    TFTInfo r;
    r.SenderID = getCounted(b, 0, 20);
    r.ReceiverID = getCounted(b, 21, 20);
    r.SenderAddress = getCounted(b, 42, 20);
    r.Port = getInt32(b, 63);
    r.Key = getCounted(b, 68, 32);
    r.FileName = getCounted(b, 101, 255);
    r.FileSize = getInt64(b, 357);
    r.ResumePos = getInt64(b, 365);
    return r;
}
