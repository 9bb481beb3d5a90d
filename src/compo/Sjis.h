#pragma once
// Code page 932 (Shift-JIS as Windows writes it) at the edge between the
// application's QStrings and the byte strings of the wire and the ini files.
#include <QByteArray>
#include <QString>

namespace Sjis {
// Bytes to text; bytes that are not valid code page 932 become U+FFFD.
QString decode(QByteArrayView bytes);
// Text to bytes; characters with no code page 932 form become "?".
QByteArray encode(QStringView text);
// The first n bytes of a byte string. May split a double-byte character:
// fixed-size record fields cut exactly like this.
QByteArray cut(const QByteArray &bytes, qsizetype n);
// Number of bytes the text takes in code page 932 (the limit of input boxes).
qsizetype byteLength(QStringView text);
// True when byte b starts a double-byte character.
bool isLeadByte(unsigned char b);
}
