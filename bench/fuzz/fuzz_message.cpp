// One received line through ReadMessage, then its payload through every
// record reader. Checks the reading limits and that every reader gives a
// record that writes back to exactly its size and reads back the same.
#include "ZWCommon.h"
#include "ZWFileTransfer.h"
#include "ZWMes.h"
#include "fuzz_support.h"

#include <cstdint>

namespace {
template <typename R> void roundTrip(const QByteArray &payload)
{
    const R a = R::fromBytes(payload);
    const QByteArray bytes = a.toBytes();
    FUZZ_CHECK(bytes.size() == R::Size);
    const R b = R::fromBytes(bytes);
    FUZZ_CHECK(b.toBytes() == bytes);
    // What a reader sees never goes past the record.
    const R c = R::fromBytes(payload.left(R::Size));
    FUZZ_CHECK(c.toBytes() == bytes);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    TZWHeader h;
    QByteArray payload;
    if (TZWMessage::ReadMessage(line, h, payload)) {
        FUZZ_CHECK(h.Length >= 0 && h.Length <= ZW_MAX_PAYLOAD);
        FUZZ_CHECK(payload.size() == h.Length);
        FUZZ_CHECK(line.size() >= ZW_HEADER_SIZE);
        FUZZ_CHECK(h.Code == quint8(line[0]));
        FUZZ_CHECK(payload == line.mid(ZW_HEADER_SIZE, payload.size()));
    } else {
        QByteArray body = line.left(ZW_MAX_MESSAGE);
        if (body.endsWith("\r\n"))
            body.chop(2);
        FUZZ_CHECK(body.size() < ZW_HEADER_SIZE);
    }

    // Every record reader takes any bytes, of any length.
    roundTrip<TLoginRecord>(line);
    roundTrip<TUserRecord>(line);
    roundTrip<TNotifyRecord>(line);
    roundTrip<TEnterRecord>(line);
    roundTrip<TRoomRecord>(line);
    roundTrip<TRoomPayload>(line);
    roundTrip<TFTInfo>(line);
    roundTrip<TFTRequest>(line);
    const qint32 room = RoomNumberFromBytes(line);
    if (line.size() >= 4)
        FUZZ_CHECK(RoomNumberToBytes(room) == line.left(4));

    // Framing what was read gives back a line that reads the same.
    const QByteArray framed = TZWMessage::FrameData(h.Code, payload.constData(), int(payload.size()));
    TZWHeader h2;
    QByteArray p2;
    FUZZ_CHECK(TZWMessage::ReadMessage(framed, h2, p2));
    FUZZ_CHECK(h2.Code == h.Code);
    if (!payload.contains("\r\n"))
        FUZZ_CHECK(p2 == payload);
    return 0;
}
