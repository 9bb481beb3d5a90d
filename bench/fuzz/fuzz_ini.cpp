// The ini engine: any bytes parse; what it writes reads back the same; a
// value it is given reads back as one line.
#include "IniFile.h"
#include "Sjis.h"
#include "fuzz_support.h"

#include <cstdint>

namespace {
QString trimmed(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

void sameContent(const IniDocument &a, const IniDocument &b)
{
    FUZZ_CHECK(a.sections() == b.sections());
    for (const QString &s : a.sections()) {
        FUZZ_CHECK(a.keys(s) == b.keys(s));
        for (const QString &k : a.keys(s))
            FUZZ_CHECK(a.value(s, k) == b.value(s, k));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    IniDocument doc;
    doc.parse(bytes);
    const QByteArray out = doc.serialize();
    IniDocument again;
    again.parse(out);
    sameContent(doc, again);
    FUZZ_CHECK(again.serialize() == out);   // a second write changes nothing

    // The last quarter of the input as a value written into the document:
    // it reads back as one line, and nothing else changes.
    const QString value = Sjis::decode(bytes.right(bytes.size() / 4));
    IniDocument edited;
    edited.parse(bytes);
    edited.setValue(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);
    IniDocument reread;
    reread.parse(edited.serialize());
    QString expected = Sjis::decode(Sjis::encode(value));
    expected.replace(QLatin1String("\r\n"), QLatin1String(" "));
    expected.replace(QLatin1Char('\r'), QLatin1Char(' '));
    expected.replace(QLatin1Char('\n'), QLatin1Char(' '));
    FUZZ_CHECK(reread.value(QStringLiteral("fuzz"), QStringLiteral("VALUE")) == trimmed(expected));
    for (const QString &s : doc.sections()) {
        if (s.compare(QStringLiteral("Fuzz"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &k : doc.keys(s))
            FUZZ_CHECK(reread.value(s, k) == doc.value(s, k));
    }
    return 0;
}
