// Payload records: offsets, capacity cuts, and reading short or odd payloads.
#include "Sjis.h"
#include "ZWCommon.h"

#include <QtTest>

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizesAndOffsets_data();
    void sizesAndOffsets();
    void countedStringCuts_data();
    void countedStringCuts();
    void shortAndLongPayloads();
    void roundTrips();
};

void TestRecords::sizesAndOffsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // A user record is 85 bytes: the rows below find Room as four bytes at 64 and Stat as one byte
    // at 84.
    TUserRecord user;
    user.ID = "alice";
    user.Room = 0;
    user.Stat = 2;
    const QByteArray u = user.toBytes();
    QTest::newRow("user in lobby: room 0 at 64") << u << 85 << 64 << QByteArray(4, '\0');
    QTest::newRow("user status 2 at 84") << u << 85 << 84 << QByteArray("\x02", 1);

    TRoomPayload locked;
    locked.Room = 3;
    locked.Locked = true;
    QTest::newRow("locked room: 1 at 116") << locked.toBytes() << 120 << 116 << QByteArray("\x01", 1);
    // A default TRoomPayload reads as an open room: its Locked byte at 116 is zero.
    QTest::newRow("open room: 0 at 116") << TRoomPayload{}.toBytes() << 120 << 116 << QByteArray("\x00", 1);

    // A removed-room payload is just the room number, four bytes little-endian.
    QTest::newRow("room removed 7") << RoomNumberToBytes(7) << 4 << 0 << QByteArray("\x07\0\0\0", 4);

    TRoomRecord room;
    room.Room = 0x01020304;
    room.MaxMembers = 16;
    room.Password = "pw";
    const QByteArray r = room.toBytes();
    // 0x01020304 comes out as 04 03 02 01, low byte first.
    QTest::newRow("room number little-endian") << r << 400 << 0 << QByteArray("\x04\x03\x02\x01", 4);
    QTest::newRow("room max members at 384") << r << 400 << 384 << QByteArray("\x10\0\0\0", 4);
    // Password is a counted string: length byte 2 followed by "pw".
    QTest::newRow("room password at 388") << r << 400 << 388 << QByteArray("\x02pw", 3);

    TFTInfo offer;
    offer.Port = 5657;
    offer.FileSize = 0x0000000100000002LL;  // above 4 GiB
    const QByteArray f = offer.toBytes();
    // 5657 is 0x1619, so the port's four bytes read 19 16 00 00.
    QTest::newRow("offer port at 63") << f << 373 << 63 << QByteArray("\x19\x16\0\0", 4);
    // 0x0000000100000002 is stored low dword first: 02 00 00 00, then 01 00 00 00.
    QTest::newRow("offer size is 64-bit at 357") << f << 373 << 357 << QByteArray("\x02\0\0\0\x01\0\0\0", 8);

    TEnterRecord enter;
    enter.Room = 5;
    enter.Password = "x";
    // Room 5 in the first four bytes, then the counted password: length 1, "x".
    QTest::newRow("enter record") << enter.toBytes() << 16 << 0 << QByteArray("\x05\0\0\0\x01x", 6);

    TNotifyRecord n;
    n.ID = "id";
    n.Kind = unNick;
    n.Value = "nick";
    // The kind byte at 23 holds 2 for unNick and is followed directly by the counted value, length
    // 4.
    QTest::newRow("notify kind at 23") << n.toBytes() << 75 << 23 << QByteArray("\x02\x04nick", 6);

    TLoginRecord login;
    login.Nick = "n";
    // The nick's length byte sits at 46, the same offset countedStringCuts reads back.
    QTest::newRow("login nick at 46") << login.toBytes() << 87 << 46 << QByteArray("\x01n", 2);
}

void TestRecords::sizesAndOffsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes.size(), size);
    QCOMPARE(bytes.mid(offset, expected.size()), expected);
}

void TestRecords::countedStringCuts_data()
{
    QTest::addColumn<QByteArray>("nick");
    QTest::addColumn<QByteArray>("stored");
    QByteArray n45(45, 'n');
    // The nick field holds 40 bytes; a 45-byte nick is cut to its first 40.
    QTest::newRow("45 bytes keep 40") << n45 << QByteArray(40, 'n');
    // 39 single bytes then a double-byte character: the 40th byte is its lead byte.
    const QByteArray kanji = Sjis::encode(QStringLiteral("中"));
    // The cut counts bytes, not characters, so the stored nick ends in a lone lead byte.
    QTest::newRow("double-byte split at 40") << QByteArray(39, 'a') + kanji << QByteArray(39, 'a') + kanji.left(1);
}

void TestRecords::countedStringCuts()
{
    QFETCH(QByteArray, nick);
    QFETCH(QByteArray, stored);
    TLoginRecord login;
    login.Nick = nick;
    const QByteArray b = login.toBytes();
    // The length byte at 46 must equal the stored size, 40 in both rows, not the size of the nick
    // given.
    QCOMPARE(int(uchar(b[46])), int(stored.size()));
    QCOMPARE(TLoginRecord::fromBytes(b).Nick, stored);

    // A 22-byte ID fits user and notification records whole, but not 20-byte fields.
    const QByteArray id22(22, 'i');
    TUserRecord u;
    u.ID = id22;
    QCOMPARE(TUserRecord::fromBytes(u.toBytes()).ID, id22);
    TNotifyRecord nr;
    nr.ID = id22;
    QCOMPARE(TNotifyRecord::fromBytes(nr.toBytes()).ID, id22);
    TRoomRecord room;
    room.Leader = id22;
    // The room's Leader and the offer's two IDs are 20-byte fields, so only the first 20 of the 22
    // bytes come back.
    QCOMPARE(TRoomRecord::fromBytes(room.toBytes()).Leader, id22.left(20));
    TFTInfo offer;
    offer.SenderID = id22;
    offer.ReceiverID = id22;
    const TFTInfo back = TFTInfo::fromBytes(offer.toBytes());
    QCOMPARE(back.SenderID, id22.left(20));
    QCOMPARE(back.ReceiverID, id22.left(20));
}

void TestRecords::shortAndLongPayloads()
{
    // Shorter payload: the missing fields read as zero and empty strings.
    TUserRecord u;
    u.ID = "abc";
    u.Nick = "nick";
    u.Room = 9;
    u.Stat = 3;
    // Cutting at 26 keeps ID and the start of Nick; everything after, Room and Stat included, is
    // missing.
    const TUserRecord shortRead = TUserRecord::fromBytes(u.toBytes().left(26));
    QCOMPARE(shortRead.ID, QByteArray("abc"));
    QCOMPARE(shortRead.Nick, QByteArray("ni\0\0", 4));  // length byte 4; the missing bytes read as zero
    QCOMPARE(shortRead.Room, 0);
    QCOMPARE(int(shortRead.Stat), 0);

    // Longer payload: bytes beyond the record are ignored.
    const QByteArray longer = u.toBytes() + QByteArray(100, 'z');
    // Stat still reads 3: fromBytes takes fields at their offsets and ignores what follows the
    // record.
    QCOMPARE(TUserRecord::fromBytes(longer).Stat, quint8(3));

    // A length byte above the capacity reads at the capacity.
    QByteArray b(TEnterRecord::Size, 'p');
    // Room 1 little-endian, then a length byte of 200 against a password field that holds 10.
    b[0] = 1; b[1] = 0; b[2] = 0; b[3] = 0;
    b[4] = char(200);
    QCOMPARE(TEnterRecord::fromBytes(b).Password, QByteArray(10, 'p'));

    // A one-byte room number reads as 7: the three missing high bytes count as zero.
    QCOMPARE(RoomNumberFromBytes(QByteArray("\x07", 1)), 7);
    // An empty payload gives a record with Room 0.
    QCOMPARE(TRoomRecord::fromBytes({}).Room, 0);
}

void TestRecords::roundTrips()
{
    TRoomRecord r;
    r.Room = 12;
    r.Leader = "leader";
    // The name is Shift JIS encoded, so the round trip compares bytes, not text.
    r.Name = Sjis::encode(QStringLiteral("部屋の名前"));
    r.Explanation = "expl";
    // 255 bytes is the most one length byte can count; the message must come back whole.
    r.Message = QByteArray(255, 'm');
    r.MaxMembers = 8;
    r.Password = "secret";
    const TRoomRecord back = TRoomRecord::fromBytes(r.toBytes());
    QCOMPARE(back.Room, r.Room);
    QCOMPARE(back.Leader, r.Leader);
    QCOMPARE(back.Name, r.Name);
    QCOMPARE(back.Explanation, r.Explanation);
    QCOMPARE(back.Message, r.Message);
    QCOMPARE(back.MaxMembers, r.MaxMembers);
    QCOMPARE(back.Password, r.Password);

    TFTInfo f;
    // 15 characters, the longest form a dotted IPv4 address takes.
    f.SenderAddress = "192.168.100.200";
    f.Key = QByteArray(32, 'A');
    f.FileName = QByteArray(255, 'f');
    // 5 << 32 sets only the high dword; ResumePos one below it fills the low dword with ones, so
    // both halves of the 64-bit fields are checked.
    f.FileSize = 5LL << 32;
    f.ResumePos = (5LL << 32) - 1;
    const TFTInfo fb = TFTInfo::fromBytes(f.toBytes());
    QCOMPARE(fb.SenderAddress, f.SenderAddress);
    QCOMPARE(fb.Key, f.Key);
    QCOMPARE(fb.FileName, f.FileName);
    QCOMPARE(fb.FileSize, f.FileSize);
    QCOMPARE(fb.ResumePos, f.ResumePos);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
