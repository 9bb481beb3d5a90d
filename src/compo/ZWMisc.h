#pragma once
// Small text and file-name helpers shared by both ends of the lobby protocol
// and the file transfer. Texts are Shift-JIS byte strings; positions are
// 1-based byte positions, 0 meaning "not found"; "blank" is a byte <= 32.
#include <QByteArray>
#include <QList>
#include <QString>

struct TSplitItem {
    QByteArray text;
    int pos = 0;  // position of the piece in the untrimmed text
    bool operator==(const TSplitItem &) const = default;
};

// head = bytes before the first "/", rest = bytes after it up to the first CR LF after it.
void SplitHandshakeLine(const QByteArray &line, QByteArray &head, QByteArray &rest);
// Full-width spaces (0x81 0x40, whole characters only) become " "; blanks trimmed at both ends.
QByteArray &NormalizeBlanks(QByteArray &text);
// "<" becomes "＜" and ">" becomes "＞".
QByteArray EscapeAngleBrackets(const QByteArray &text);
// Splits text at separator into trimmed pieces with their positions. `list` must be given.
void SplitList(const QByteArray &text, QList<TSplitItem> *list, const QByteArray &separator);
int PosFrom(const QByteArray &pattern, const QByteArray &text, int start);
void SplitAtFirst(const QByteArray &text, const QByteArray &separator, QByteArray &before, QByteArray &after);
QByteArray BytesToText(const char *block, int count);
// 32 upper-case hexadecimal digits from a cryptographically secure random source.
QByteArray NewTransferKey();
// folder/base(n).ext, the extension starting at the first "." of the file name.
QString NumberedFileName(const QString &path, int n);
// The path itself when free, else the first free NumberedFileName(path, 1, 2, ...).
QString UniqueFileName(const QString &path);

// Blank test and trimming used by the helpers above.
inline bool IsBlank(char c) { return uchar(c) <= 32; }
QByteArray TrimBlanks(const QByteArray &text);
