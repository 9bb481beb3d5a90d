/*
 * Converts between QString and code page 932 bytes through Qt's string codecs, falling back to
 * Latin-1 when the codec is unavailable. It also measures and truncates text by its encoded byte
 * length.
 */
#include "Sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Sjis {

namespace {
constexpr const char *kCodec = "windows-31j";
}

bool isLeadByte(unsigned char b)
{
    // Lead bytes lie in 0x81–0x9F and 0xE0–0xFC; every other byte, 0xA1–0xDF included, stands
    // alone as one character.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    QStringDecoder decoder(kCodec);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text)
{
    if (text.isEmpty())
        return {};
    QStringEncoder encoder(kCodec);
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;
    // Encode one character at a time so an unmappable one becomes exactly "?",
    // whatever substitution the codec backend would choose.
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is encoded as one unit; a high surrogate in the last position is taken
        // alone.
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringView ch = text.mid(i, len);
        i += len;
        if (ch.size() == 1 && ch[0].unicode() < 0x80) {
            out.append(char(ch[0].unicode()));
            continue;
        }
        // A fresh encoder for each character keeps an error in one character from marking the ones
        // after it.
        QStringEncoder one(kCodec);
        QByteArray bytes = one.encode(ch);
        if (one.hasError() || bytes.isEmpty())
            out.append('?');
        else
            out.append(bytes);
    }
    return out;
}

QByteArray cut(const QByteArray &bytes, qsizetype n)
{
    if (n <= 0)
        return {};
    // The cut counts bytes only: bytes 0x41 0x82 0xA0 with n = 2 give 0x41 0x82, a lone lead byte.
    return bytes.size() <= n ? bytes : bytes.left(n);
}

qsizetype byteLength(QStringView text)
{
    return encode(text).size();
}

} // namespace Sjis
