#pragma once
// The lobby protocol's command codes and the fixed-layout payload records.
// Every string field is a counted string of Shift-JIS bytes; integers are little-endian.
#include <QByteArray>
#include <QtGlobal>

enum TZWCommand : quint8 {
    LOGIN = 1,
    LOGIN_MSG = 5,
    USER_IN = 10,
    USER_OUT = 11,
    USERLIST_BEGIN = 14,
    USERLIST_ITEM = 15,
    USERLIST_END = 16,
    CHAT = 20,
    PRIVATE_MSG = 30,
    USER_NOTIFY = 40,
    ROOM_CREATE = 50,
    ROOM_UPDATE = 51,
    ROOM_ENTER = 52,
    ROOM_LEAVE = 53,
    ROOM_ADDED = 55,
    ROOM_REMOVED = 56,
    ROOM_MEMBERS = 57,
    ROOM_CHAT = 58,
    ROOM_LEADER = 60,
    ROOM_CONFIG = 61,
    ROOM_KICK = 62,
    PROFILE = 70,
    PROFILE_REQUEST = 71,
    FILE_OFFER = 80,
    PING = 98,
    PONG = 99,
    LOGIN_OK = 100,
    ROOM_CREATED = 150,
    ROOM_JOINED = 155,
    ERR_ID_IN_USE = 200,
    ERR_NICK_IN_USE = 210,
    ERR_ROOM_EXISTS = 220,
};

// Handshake lines.
inline constexpr char ZW_GREETING[] = "ZAWAMEKI SERVER/1.1\r\n";
inline constexpr char ZW_CONNECT[] = "ZAWAMEKI CONNECT/1.1\r\n";
inline constexpr char ZW_SERVER_HEAD[] = "ZAWAMEKI SERVER";
inline constexpr char ZW_CONNECT_HEAD[] = "ZAWAMEKI CONNECT";
inline constexpr char ZW_VERSION[] = "1.1";
inline constexpr char ZW_CONNECT_OK[] = "CONNECT OK\r\n";
inline constexpr char ZW_CONNECT_ERROR_HEAD[] = "CONNECT ERROR";
inline constexpr char ZW_INVALID_VERSION[] = "CONNECT ERROR/INVALID_VERSION\r\n";
inline constexpr char ZW_SERVER_FULL[] = "CONNECT ERROR/SERVER_FULL\r\n";
inline constexpr char ZW_UNKNOWN_COMMAND[] = "UNKNOWN COMMAND: ";

inline constexpr int ZW_MAX_PAYLOAD = 2048;
inline constexpr int ZW_HEADER_SIZE = 5;
inline constexpr int ZW_MAX_MESSAGE = ZW_HEADER_SIZE + ZW_MAX_PAYLOAD;

// Kind of a user notification.
enum TUNItem : quint8 { unStat = 0, unRoom = 1, unNick = 2 };

// Low-level field access on a record block.
namespace ZWRecord {
// The payload as a block of exactly `size` bytes: cut when longer, zero-filled when shorter.
QByteArray block(QByteArrayView payload, int size);
void putCounted(QByteArray &block, int offset, int capacity, const QByteArray &text);
QByteArray getCounted(const QByteArray &block, int offset, int capacity);
void putInt32(QByteArray &block, int offset, qint32 v);
qint32 getInt32(const QByteArray &block, int offset);
void putInt64(QByteArray &block, int offset, qint64 v);
qint64 getInt64(const QByteArray &block, int offset);
}

// Login record (command 1).
struct TLoginRecord {
    static constexpr int Size = 87;
    QByteArray ID;        // capacity 22
    QByteArray Password;  // capacity 22
    QByteArray Nick;      // capacity 40
    QByteArray toBytes() const;
    static TLoginRecord fromBytes(QByteArrayView payload);
};

// User record (commands 10, 15).
struct TUserRecord {
    static constexpr int Size = 85;
    QByteArray ID;         // capacity 22
    QByteArray Nick;       // capacity 40
    qint32 Room = 0;
    QByteArray LoginTime;  // capacity 15
    quint8 Stat = 0;
    QByteArray toBytes() const;
    static TUserRecord fromBytes(QByteArrayView payload);
};

// Notification record (command 40).
struct TNotifyRecord {
    static constexpr int Size = 75;
    QByteArray ID;     // capacity 22
    quint8 Kind = unStat;
    QByteArray Value;  // capacity 50
    QByteArray toBytes() const;
    static TNotifyRecord fromBytes(QByteArrayView payload);
};

// Enter record (command 52 C->S).
struct TEnterRecord {
    static constexpr int Size = 16;
    qint32 Room = 0;
    QByteArray Password;  // capacity 10
    QByteArray toBytes() const;
    static TEnterRecord fromBytes(QByteArrayView payload);
};

// Room record (commands 50, 51 C->S; 61, 150, 155).
struct TRoomRecord {
    static constexpr int Size = 400;
    qint32 Room = 0;
    QByteArray Leader;       // capacity 20
    QByteArray Name;         // capacity 50
    QByteArray Explanation;  // capacity 50
    QByteArray Message;      // capacity 255
    qint32 MaxMembers = 0;
    QByteArray Password;     // capacity 10
    QByteArray toBytes() const;
    static TRoomRecord fromBytes(QByteArrayView payload);
};

// Room summary of room lists (commands 51 S->C, 55).
struct TRoomPayload {
    static constexpr int Size = 120;
    qint32 Room = 0;
    QByteArray Name;         // capacity 50
    QByteArray Explanation;  // capacity 50
    qint32 Members = 0;
    qint32 MaxMembers = 0;
    bool Locked = false;
    QByteArray toBytes() const;
    static TRoomPayload fromBytes(QByteArrayView payload);
};

// Room number (command 56).
QByteArray RoomNumberToBytes(qint32 room);
qint32 RoomNumberFromBytes(QByteArrayView payload);

// File offer (command 80).
struct TFTInfo {
    static constexpr int Size = 373;
    QByteArray SenderID;       // capacity 20
    QByteArray ReceiverID;     // capacity 20
    QByteArray SenderAddress;  // capacity 20
    qint32 Port = 0;
    QByteArray Key;            // capacity 32
    QByteArray FileName;       // capacity 255
    qint64 FileSize = 0;
    qint64 ResumePos = 0;
    QByteArray toBytes() const;
    static TFTInfo fromBytes(QByteArrayView payload);
};
