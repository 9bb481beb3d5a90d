/*
 * Frames outgoing messages and parses incoming lines for the lobby channel. Each Send method
 * builds a frame with FrameData or FrameText and hands it to SendRaw, which writes only while a
 * socket is set. ReadMessage undoes the framing of one received line and trusts the line end
 * rather than the length field.
 */
#include "ZWMes.h"

#include "LineSocket.h"

#include <QtEndian>

namespace {
QByteArray header(quint8 code, qint32 length)
{
    QByteArray h(ZW_HEADER_SIZE, '\0');
    h[0] = char(code);
    qToLittleEndian<qint32>(length, h.data() + 1);
    return h;
}
}

QByteArray TZWMessage::FrameData(quint8 code, const char *data, int length)
{
    // Long payloads are cut, and the header carries the cut length, so the length field matches
    // the bytes appended.
    if (length > ZW_MAX_PAYLOAD)
        length = ZW_MAX_PAYLOAD;
    QByteArray msg = header(code, length);
    if (length > 0 && data)
        msg.append(data, length);
    msg.append("\r\n");
    return msg;
}

QByteArray TZWMessage::FrameText(quint8 code, const QByteArray &text)
{
    // Unlike FrameData, this does not cut the text to ZW_MAX_PAYLOAD.
    return header(code, qint32(text.size())) + text + "\r\n";
}

void TZWMessage::SendCommand(quint8 code)
{
    SendData(code, nullptr, 0);
}

void TZWMessage::SendData(quint8 code, const char *data, int length)
{
    SendRaw(FrameData(code, data, length));
}

void TZWMessage::SendText(quint8 code, const QByteArray &text)
{
    SendRaw(FrameText(code, text));
}

void TZWMessage::SendRaw(const QByteArray &bytes)
{
    // A closed or failing connection swallows the bytes; its close event tells the owner.
    if (m_socket)
        m_socket->send(bytes);
}

bool TZWMessage::ReadMessage(const QByteArray &line, TZWHeader &hdr, QByteArray &payload)
{
    // Capping the line first bounds all later work. A line cut this way has lost its CR LF, so
    // nothing is chopped from it.
    QByteArray msg = line.left(ZW_MAX_MESSAGE);
    if (msg.endsWith("\r\n"))
        msg.chop(2);
    if (msg.size() < ZW_HEADER_SIZE)
        return false;
    hdr.Code = quint8(msg[0]);
    qint32 length = qFromLittleEndian<qint32>(msg.constData() + 1);
    const int held = int(msg.size()) - ZW_HEADER_SIZE;
    if (length > 0) {
        length = qMin(length, ZW_MAX_PAYLOAD);
        // A length field larger than the bytes present is trusted only as far as the line goes:
        // length 100 with 40 bytes held gives a 40-byte payload.
        length = qMin(length, held);
        payload = msg.mid(ZW_HEADER_SIZE, length);
    } else {
        // A zero or negative length field both give an empty payload.
        length = 0;
        payload.clear();
    }
    hdr.Length = length;
    return true;
}
