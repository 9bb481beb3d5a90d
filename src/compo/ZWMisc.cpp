/*
 * Byte-string helpers for Shift-JIS text. They split handshake and list lines, trim and normalize
 * blanks, and search with 1-based positions. They also make a random transfer key and find file
 * names that do not collide. SplitList builds on TrimBlanks and PosFrom, and UniqueFileName probes
 * the disk with NumberedFileName until a free name turns up.
 */
#include "ZWMisc.h"

#include "Sjis.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

void SplitHandshakeLine(const QByteArray &line, QByteArray &head, QByteArray &rest)
{
    const qsizetype slash = line.indexOf('/');
    if (slash >= 0) {
        head = line.left(slash);
        const qsizetype crlf = line.indexOf("\r\n", slash + 1);
        // With no CR LF after the slash, rest runs to the end of the line.
        rest = crlf >= 0 ? line.mid(slash + 1, crlf - slash - 1) : line.mid(slash + 1);
        return;
    }
    const qsizetype crlf = line.indexOf("\r\n");
    // A line with neither a slash nor a CR LF yields an empty head.
    head = crlf >= 0 ? line.left(crlf) : QByteArray();
    rest.clear();
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QByteArray &NormalizeBlanks(QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        // A lead byte is taken together with the byte after it, so a trail byte is never read as a
        // character of its own. A lead byte in the last position is copied alone.
        if (Sjis::isLeadByte(c) && i + 1 < text.size()) {
            if (c == 0x81 && uchar(text[i + 1]) == 0x40)
                out.append(' ');
            else
                out.append(text.mid(i, 2));
            ++i;
        } else {
            out.append(char(c));
        }
    }
    // Converting before trimming lets full-width spaces at either end be trimmed as well.
    text = TrimBlanks(out);
    return text;
}

QByteArray EscapeAngleBrackets(const QByteArray &text)
{
    QByteArray out = text;
    out.replace("<", "\x81\x83");  // ＜
    out.replace(">", "\x81\x84");  // ＞
    return out;
}

int PosFrom(const QByteArray &pattern, const QByteArray &text, int start)
{
    // An empty pattern, or one longer than the text, counts as not found.
    if (pattern.isEmpty() || pattern.size() > text.size())
        return 0;
    if (start < 1)
        start = 1;
    // start is 1-based, so indexOf gets start - 1. For example, "," in "a,b,c" from 3 is found at
    // byte index 3, and 4 is returned.
    const qsizetype at = text.indexOf(pattern, start - 1);
    return at < 0 ? 0 : int(at + 1);
}

void SplitList(const QByteArray &text, QList<TSplitItem> *list, const QByteArray &separator)
{
    Q_ASSERT(list);
    if (!list)
        return;
    list->clear();
    const QByteArray trimmed = TrimBlanks(text);
    if (trimmed.isEmpty())
        return;
    // lead counts the blanks that trimming removed from the front. Adding it maps positions in the
    // trimmed text back to the untrimmed text.
    int lead = 0;
    while (lead < text.size() && IsBlank(text[lead]))
        ++lead;
    auto add = [&](int from, int to) {  // 1-based [from, to)
        // Zero-length pieces, such as those between two adjacent separators, are dropped. A piece
        // made only of blanks is kept as an empty text.
        if (to <= from)
            return;
        // For text "  a,b" with separator ",": lead is 2 and trimmed is "a,b", giving pieces "a"
        // at 3 and "b" at 5, their 1-based places in the untrimmed text.
        list->append({TrimBlanks(trimmed.mid(from - 1, to - from)), lead + from});
    };
    int current = 1;
    // An empty separator finds nothing, so the whole trimmed text becomes one piece.
    int found = separator.isEmpty() ? 0 : int(trimmed.indexOf(separator) + 1);
    while (found > 0) {
        add(current, found);
        current = found + int(separator.size());
        found = PosFrom(separator, trimmed, current);
    }
    // A separator at the very end leaves current past the text, so no trailing piece is added.
    if (current <= trimmed.size())
        add(current, int(trimmed.size()) + 1);
}

void SplitAtFirst(const QByteArray &text, const QByteArray &separator, QByteArray &before, QByteArray &after)
{
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        before = text;
        after.clear();
        return;
    }
    before = text.left(at);
    after = text.mid(at + separator.size());
}

QByteArray BytesToText(const char *block, int count)
{
    if (!block || count <= 0)
        return {};
    return QByteArray(block, count);
}

QByteArray NewTransferKey()
{
    // The key is the only secret shared by the two ends of a transfer.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray raw(reinterpret_cast<const char *>(words), sizeof words);
    raw[6] = char((uchar(raw[6]) & 0x0F) | 0x40);  // GUID version 4
    raw[8] = char((uchar(raw[8]) & 0x3F) | 0x80);  // GUID variant
    // The version and variant bits follow GUID layout, but the key is bare hex with no dashes or
    // braces.
    return raw.toHex().toUpper();
}

QString NumberedFileName(const QString &path, int n)
{
    // With no slash, sep is -1: the folder is empty and the whole path is the name.
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(sep + 1);
    const QString name = path.mid(sep + 1);
    // The first dot starts the extension, so "a.tar.gz" with n 2 gives "a(2).tar.gz". Dots in
    // folder names are never seen, because the search runs on the name only.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    return folder + base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + ext;
}

QString UniqueFileName(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    // The loop has no upper bound; it ends only when a free name is found.
    for (int n = 1;; ++n) {
        const QString candidate = NumberedFileName(path, n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}
