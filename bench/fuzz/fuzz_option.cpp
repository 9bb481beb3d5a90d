// Zawameki.ini with any content: the settings load with their defaults
// where a value does not read, and save and load again to the same settings.
#include "Option.h"
#include "fuzz_support.h"

#include <QFile>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApp();
    const QString base = fuzz::scratch();
    const QString path = base + QStringLiteral("/Zawameki.ini");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TOptionToggleValues toggles;
    TOption option;
    option.load(path, base, &toggles);
    TOption::loadWindowPlacement(path, QPoint(10, 10));
    FUZZ_CHECK(option.save(path, &toggles));

    TOptionToggleValues toggles2;
    TOption again;
    again.load(path, base, &toggles2);
    FUZZ_CHECK(again.save(path, &toggles2));
    TOption third;
    TOptionToggleValues toggles3;
    third.load(path, base, &toggles3);
    FUZZ_CHECK(toggles3.Checked == toggles2.Checked);
    FUZZ_CHECK(third.Profile == again.Profile);
    return 0;
}
