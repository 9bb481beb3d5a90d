// The handshake-line rule and the other text helpers both ends apply to
// what a peer sends.
#include "ZWMisc.h"
#include "fuzz_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));

    QByteArray head, rest;
    // With a '/', head is the text before the first slash, and rest is a leading part of what
    // follows that contains no CRLF. Without a '/', rest is empty and head runs up to the first
    // CRLF, or is empty when there is none.
    SplitHandshakeLine(line, head, rest);
    const qsizetype slash = line.indexOf('/');
    const qsizetype crlf = line.indexOf("\r\n");
    if (slash >= 0) {
        FUZZ_CHECK(head == line.left(slash));
        FUZZ_CHECK(line.mid(slash + 1).startsWith(rest));
        FUZZ_CHECK(!rest.contains("\r\n"));
    } else {
        FUZZ_CHECK(rest.isEmpty());
        FUZZ_CHECK(head == (crlf >= 0 ? line.left(crlf) : QByteArray()));
    }

    // Separators used in chat, member lists and profiles.
    QByteArray before, after;
    SplitAtFirst(line, " > ", before, after);
    FUZZ_CHECK(!before.contains(" > "));
    SplitAtFirst(line, "<>", before, after);
    FUZZ_CHECK(!before.contains("<>"));

    QList<TSplitItem> items;
    SplitList(line, &items, "<>");
    for (const TSplitItem &item : items) {
        // Item positions are 1-based, so an item at the very start has pos 1.
        FUZZ_CHECK(item.pos >= 1 && item.pos <= line.size());
        FUZZ_CHECK(!item.text.contains("<>"));
        FUZZ_CHECK(line.indexOf(item.text, item.pos - 1) >= 0);
    }
    for (int start = 0; start < 4; ++start) {
        // PosFrom gives 0 when there is no match, or else the 1-based position of a "<>" at or
        // after start. For "a<>b" that is 2, and line.mid(1, 2) is "<>".
        const int p = PosFrom("<>", line, start);
        FUZZ_CHECK(p == 0 || (p >= qMax(start, 1) && line.mid(p - 1, 2) == "<>"));
    }

    QByteArray nick = line;
    NormalizeBlanks(nick);
    // After normalizing, a non-empty nickname neither starts nor ends with a blank.
    FUZZ_CHECK(nick.isEmpty() || (!IsBlank(nick.front()) && !IsBlank(nick.back())));
    const QByteArray escaped = EscapeAngleBrackets(line);
    FUZZ_CHECK(!escaped.contains('<') && !escaped.contains('>'));

    const QByteArray text = BytesToText(line.constData(), int(line.size()));
    // The converted text is never longer than the input bytes.
    FUZZ_CHECK(text.size() <= line.size());
    return 0;
}
