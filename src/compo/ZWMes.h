#pragma once
// The message channel over one line-mode socket: a 5-byte header (code,
// little-endian payload length), the payload and CR LF; one message per line.
#include "ZWCommon.h"

#include <QByteArray>

class LineSocket;

struct TZWHeader {
    quint8 Code = 0;
    qint32 Length = 0;
};

class TZWMessage {
public:
    explicit TZWMessage(LineSocket *socket = nullptr) : m_socket(socket) {}
    virtual ~TZWMessage() = default;

    LineSocket *Socket() const { return m_socket; }
    void SetSocket(LineSocket *socket) { m_socket = socket; }

    // Reads one delivered line. The line end, not the length field, ends a
    // message: the payload is capped at 2048 bytes and at what the line holds.
    static bool ReadMessage(const QByteArray &line, TZWHeader &header, QByteArray &payload);

    void SendCommand(quint8 code);
    void SendData(quint8 code, const char *data, int length);
    void SendData(quint8 code, const QByteArray &data) { SendData(code, data.constData(), int(data.size())); }
    void SendText(quint8 code, const QByteArray &text);
    void SendRaw(const QByteArray &bytes);

    // The bytes SendData / SendText put on the wire.
    static QByteArray FrameData(quint8 code, const char *data, int length);
    static QByteArray FrameText(quint8 code, const QByteArray &text);

private:
    LineSocket *m_socket;
};
