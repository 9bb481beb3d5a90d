// Colour and point values of Theme.ini and colour files: the text parsers,
// and the readers over a whole file of fuzzed content.
#include "ZWTheme.h"
#include "Sjis.h"
#include "fuzz_support.h"

#include <QFile>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = Sjis::decode(bytes);

    QColor color(1, 2, 3);
    if (TThemeIni::parseColor(text, &color)) {
        FUZZ_CHECK(color.isValid());
        FUZZ_CHECK(TThemeIni::colorToText(color).compare(text, Qt::CaseInsensitive) == 0);
    } else {
        FUZZ_CHECK(color == QColor(1, 2, 3));   // untouched
    }
    int a = 7, b = 7;
    TThemeIni::parsePair(text, &a, &b);
    int a2 = 7, b2 = 7;
    TThemeIni::parsePair(TThemeIni::pairToText(a, b), &a2, &b2);
    FUZZ_CHECK(a2 == a && b2 == b);

    // The same bytes as a whole theme file.
    const QString path = fuzz::scratch() + QStringLiteral("/Theme.ini");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    TThemeIni ini(path);
    for (int i = 0; i < kThemeColorCount; ++i) {
        const QColor c = ini.readColor(TThemeColors::section(i), TThemeColors::key(i), TThemeColors::defaultColor(i));
        FUZZ_CHECK(c.isValid());
    }
    const QStringList keys = {QStringLiteral("RoomNamePos"), QStringLiteral("ChatViewSize"), QStringLiteral("CommentPos")};
    for (const QString &k : keys) {
        ini.readPoint(QStringLiteral("RoomSkin"), k, QPoint(16, 32));
        ini.readSize(QStringLiteral("RoomSkin"), k, QSize(321, 24));
    }
    return 0;
}
