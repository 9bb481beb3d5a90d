// The theme package unpacker: a package of any content (raw bytes, or an
// archive built from the input with chosen entry names, data and attributes)
// is applied. Nothing may be written outside Themes/Current, nothing there
// may be a link, and the theme's values must read.
#include "ZWTheme.h"
#include "fuzz_support.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <zip.h>

namespace {
// Consumes the input front to back.
struct Input {
    // The next unread input byte, and how many remain.
    const uint8_t *p;
    size_t left;
    // Once the input runs out this gives 0, so later reads still produce a valid, if empty,
    // archive layout.
    uint8_t byte() { return left ? (--left, *p++) : 0; }
    // Clamps n to what remains and moves past the bytes taken.
    QByteArray bytes(size_t n)
    {
        n = std::min(n, left);
        QByteArray b(reinterpret_cast<const char *>(p), qsizetype(n));
        p += n;
        left -= n;
        return b;
    }
};

// in is taken by value, so what this consumes does not affect the caller's copy. It builds 1 to 8
// entries, stopping early when the input runs out.
bool writeArchive(const QString &path, Input in)
{
    QFile::remove(path);
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    std::vector<QByteArray> keep;   // the sources read the buffers at close
    keep.reserve(16);
    const int entries = in.byte() % 8 + 1;
    for (int i = 0; i < entries && in.left; ++i) {
        // Entry names are 0 to 23 raw bytes. They may contain slashes, dots or nothing at all.
        QByteArray name = in.bytes(in.byte() % 24);
        // The first entry can be forced to Theme.ini, so that inputs which reach a readable theme
        // are common.
        if (i == 0 && in.byte() % 2)
            name = "Theme.ini";
        // Entry data is 0 to 1020 bytes, in steps of 4. The buffer is kept in keep until the
        // archive is closed.
        keep.push_back(in.bytes(size_t(in.byte()) * 4));
        zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src)
            continue;
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry. ZIP_FL_ENC_RAW stores
        // the name bytes as given.
        const zip_int64_t index = zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
        if (index < 0) {
            // When zip_file_add fails, the source still belongs to the caller and must be freed
            // here.
            zip_source_free(src);
            continue;
        }
        const uint8_t kind = in.byte();
        // The low bit picks the host system, and the next two bits pick the attributes. The high
        // 16 bits hold a Unix mode, and 0x10 is the DOS folder bit. The fourth case uses three
        // arbitrary input bytes.
        const zip_uint8_t opsys = kind & 1 ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS;
        zip_uint32_t attributes = 0;
        switch ((kind >> 1) % 4) {
        case 0: attributes = (0100644u << 16); break;       // plain file
        case 1: attributes = (0120777u << 16); break;       // symbolic link
        case 2: attributes = (0040755u << 16) | 0x10; break;  // folder
        default: attributes = zip_uint32_t(in.byte()) << 24 | zip_uint32_t(in.byte()) << 16 | in.byte(); break;
        }
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, opsys, attributes);
    }
    // zip_close writes the archive. On failure the handle is still open, and zip_discard releases
    // it.
    const bool ok = zip_close(z) == 0;
    if (!ok)
        zip_discard(z);
    return ok;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApp();
    const QString root = fuzz::scratch() + QStringLiteral("/pkg");
    const QString themes = root + QStringLiteral("/Themes");
    // The tree is cleared on each run so that files from an earlier input are not judged against
    // this one.
    QDir(root).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(themes));
    const QString package = themes + QStringLiteral("/fz.ztm");

    Input in{data, size};
    // An even first byte writes the rest of the input as the package unchanged. An odd one builds
    // a zip archive from it.
    if (in.byte() % 2 == 0) {
        QFile f(package);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        f.write(in.bytes(in.left));
    } else if (!writeArchive(package, in)) {
        return 0;
    }

    TZWTheme theme(themes);
    const bool applied = theme.applyTheme(QStringLiteral("fz"));
    const QString current = theme.currentFolder();

    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        // The package itself, the Themes folder and the unpack folder are the only entries allowed
        // outside the unpack folder.
        if (path == package || path == current || path == themes)
            continue;
        if (!path.startsWith(current + QLatin1Char('/'))) {
            std::fprintf(stderr, "written outside the unpack folder: %s\n", qPrintable(path));
            std::abort();
        }
        FUZZ_CHECK(!fi.isSymLink());
        FUZZ_CHECK(fi.isFile());
    }
    // Every name the unpacker reports as extracted must exist as a regular file in the unpack
    // folder.
    for (const QString &name : theme.lastUnpack().Extracted)
        FUZZ_CHECK(QFileInfo(QDir(current).filePath(name)).isFile());
    if (applied) {
        const TThemeColors colors = theme.colors();
        for (int i = 0; i < kThemeColorCount; ++i)
            FUZZ_CHECK(colors[i].isValid());
        (void)theme.roomSkin();
    }
    QCoreApplication::processEvents();   // the queued apply notification
    return 0;
}
