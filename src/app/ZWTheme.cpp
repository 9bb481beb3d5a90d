/*
 * Manages theme packages. It lists the zip packages in the Themes folder. On apply, it empties
 * Themes/Current and extracts each acceptable entry into it. It then reads the colours, the
 * toolbar skin name and the room control places from Theme.ini there, and a colour file beside the
 * package overrides the colours. Entries with folder parts, links, folders, oversized or
 * unreadable data are skipped and recorded in the unpack result. The apply notification is queued
 * on the event loop through a helper object owned by the manager, so every value is read before it
 * fires. ApplyTheme then pushes those values into a TThemeTarget.
 */
#include "ZWTheme.h"

#include "IniFile.h"
#include "Option.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <zip.h>

#include <exception>

namespace {
const QString kChat = QStringLiteral("Chat");
const QString kRoomView = QStringLiteral("RoomView");
// Section of the room window's control places, read key by key in readTheme.
const QString kRoomSkin = QStringLiteral("RoomSkin");
// Section holding the toolbar skin's Name key.
const QString kSkin = QStringLiteral("Skin");

const QString kPackageSuffix = QStringLiteral(".ztm");
const QString kColorSuffix = QStringLiteral(".color");

// One colour's place in Theme.ini and its default; def is read through QColor::fromRgb, which
// ignores the alpha bits.
struct ColorKey {
    const char *section;
    const char *key;
    QRgb def;
};
// Indexed by TThemeColorIndex, so the order here must follow that enum; section(), key() and
// defaultColor() all read from it.
const ColorKey kColorKeys[kThemeColorCount] = {
    {"Chat", "Self", 0xFF0000},
    {"Chat", "Other", 0x000000},
    {"Chat", "Back", 0xFFFFFF},
    {"RoomView", "Color", 0xC4FFFF},
    {"RoomView", "UpperField", 0xC4FFFF},
    {"RoomView", "LowerField", 0xFFFFFF},
    {"RoomView", "Selected", 0xA6CAF0},
    {"RoomView", "TextColor", 0x000000},
};

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Strict decimal integer (optional sign, digits only, fits in int).
bool parseDecimal(const QString &text, int *value)
{
    if (text.isEmpty())
        return false;
    // Only a leading sign and ASCII digits pass, so "+12" and "-3" get through but " 12", "1.5"
    // and "0x1F" do not.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    // toInt still fails on a lone sign or a value beyond int, such as "99999999999", and false is
    // returned then.
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

// Blanks and control characters at both ends, as in hand-edited ini values.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code points 0 to 32 count as blanks, so tabs and control characters are dropped but a
    // full-width space stays.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Whether an archive entry name can be written as a file of its own directly
// in the unpack folder.
bool isSafeEntryName(const QString &name)
{
    // Rejects empty, "." and "..", and any name with a slash, backslash or NUL, so joining it to
    // Current always names a file directly inside that folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    }
    return true;
}

// Whether the entry's stored attributes say it is something other than a
// plain file (a link, a folder, a device).
bool isSpecialEntry(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read counts as special, so it is skipped.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return true;
    if (opsys == ZIP_OPSYS_UNIX) {
        // Unix archivers keep st_mode in the upper 16 bits; a mode without type bits is let
        // through, and any type other than a regular file is not.
        const mode_t mode = mode_t(attributes >> 16);
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return true;
    }
    // The MS-DOS directory attribute, set by every archiver for folders.
    if ((attributes & 0x10) != 0 && (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS
                                     || opsys == ZIP_OPSYS_VFAT || opsys == ZIP_OPSYS_UNIX))
        return true;
    return false;
}

// Copies one entry into `target`, never more than `limit` bytes; false (and
// no file left behind) when it cannot be read completely within the limit.
bool extractEntry(zip_t *archive, zip_uint64_t index, const QString &target, qint64 limit, qint64 *written)
{
    *written = 0;
    zip_file_t *entry = zip_fopen_index(archive, index, 0);
    if (!entry)
        return false;
    QFile out(target);
    // NewOnly refuses an existing file, so a second entry with an already extracted name fails
    // here and is skipped while the first copy stays.
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (ok) {
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Checked before writing: with limit 100, a read that returns 150 bytes fails at once,
            // so no byte beyond the limit reaches the disk.
            if (*written + n > limit || out.write(buffer, n) != n) {
                ok = false;
                break;
            }
            *written += n;
        }
        // Closing flushes what is buffered, so the error is checked only after it; a partial file
        // is removed on any failure.
        out.close();
        if (!ok || out.error() != QFileDevice::NoError) {
            ok = false;
            out.remove();
        }
    }
    zip_fclose(entry);
    return ok;
}
}  // namespace

// ---------------------------------------------------------------------------

QString TThemeColors::section(int index)
{
    // Out-of-range indexes give an empty string instead of reading past the table.
    return (index >= 0 && index < kThemeColorCount) ? QString::fromLatin1(kColorKeys[index].section) : QString();
}

QString TThemeColors::key(int index)
{
    return (index >= 0 && index < kThemeColorCount) ? QString::fromLatin1(kColorKeys[index].key) : QString();
}

QColor TThemeColors::defaultColor(int index)
{
    // Out-of-range indexes fall back to black.
    return (index >= 0 && index < kThemeColorCount) ? QColor::fromRgb(kColorKeys[index].def) : QColor(0, 0, 0);
}

TThemeColors TThemeColors::defaults()
{
    TThemeColors colors;
    for (int i = 0; i < kThemeColorCount; ++i)
        colors[i] = defaultColor(i);
    return colors;
}

TThemeColors &ThemeColor()
{
    // Function-local static: one record for the whole program, made on first call and black in
    // every field until something assigns it.
    static TThemeColors record;
    return record;
}

// ---------------------------------------------------------------------------

TThemeIni::TThemeIni(const QString &path) : m_ini(std::make_unique<IniFile>(path)) {}
TThemeIni::~TThemeIni() = default;

QString TThemeIni::path() const
{
    return m_ini->path();
}

QString TThemeIni::readString(const QString &section, const QString &key, const QString &def) const
{
    return m_ini->readString(section, key, def);
}

QColor TThemeIni::readColor(const QString &section, const QString &key, const QColor &def) const
{
    QColor color;
    // The default goes in as text, so a missing key parses back to def; a present but malformed
    // value such as "red" fails parseColor and also gives def.
    if (parseColor(trimBlanks(m_ini->readString(section, key, colorToText(def))), &color))
        return color;
    return def;
}

bool TThemeIni::writeColor(const QString &section, const QString &key, const QColor &color)
{
    // Written as upper-case "#RRGGBB", the form readColor accepts.
    return m_ini->writeString(section, key, colorToText(color));
}

QPoint TThemeIni::readPoint(const QString &section, const QString &key, const QPoint &def) const
{
    int x = 0;
    int y = 0;
    // parsePair's result is returned as is, so a malformed value gives 0,0 rather than def; def
    // only matters when the key is missing.
    parsePair(m_ini->readString(section, key, pairToText(def.x(), def.y())), &x, &y);
    return QPoint(x, y);
}

QSize TThemeIni::readSize(const QString &section, const QString &key, const QSize &def) const
{
    int w = 0;
    int h = 0;
    parsePair(m_ini->readString(section, key, pairToText(def.width(), def.height())), &w, &h);
    return QSize(w, h);
}

QString TThemeIni::colorToText(const QColor &color)
{
    // Each channel as two zero-padded hex digits, e.g. QColor(255, 8, 0) gives "#FF0800".
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool TThemeIni::parseColor(const QString &text, QColor *color)
{
    // Exactly seven characters, so "#FFF" or "#FF0000 " fail; readColor trims the text before
    // calling.
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    for (int i = 1; i < 7; ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    // The digits are already checked, so these conversions cannot fail; "#1A2B3C" gives 26, 43 and
    // 60.
    const int r = text.mid(1, 2).toInt(nullptr, 16);
    const int g = text.mid(3, 2).toInt(nullptr, 16);
    const int b = text.mid(5, 2).toInt(nullptr, 16);
    *color = QColor(r, g, b);
    return true;
}

QString TThemeIni::pairToText(int a, int b)
{
    return QStringLiteral("%1,%2").arg(a).arg(b);
}

void TThemeIni::parsePair(const QString &text, int *a, int *b)
{
    *a = 0;
    *b = 0;
    // Only the first comma splits: "12,34" gives 12 and 34, while "12" without a comma gives 0,0.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return;
    QString first = trimBlanks(text.left(comma));
    // At most ten characters after the comma are taken, so a longer second part is cut before
    // parsing.
    QString second = trimBlanks(text.mid(comma + 1, 10));
    // An empty half reads as 0, so ",5" gives 0,5.
    if (first.isEmpty())
        first = QStringLiteral("0");
    if (second.isEmpty())
        second = QStringLiteral("0");
    int x = 0;
    int y = 0;
    // If either half is not a strict decimal, both stay 0: "3,x" gives 0,0, not 3,0.
    if (!parseDecimal(first, &x) || !parseDecimal(second, &y))
        return;
    *a = x;
    *b = y;
}

// ---------------------------------------------------------------------------

TZWTheme::TZWTheme(const QString &themesFolder)
    : m_themesFolder(themesFolder.isEmpty() ? BaseFile(QStringLiteral("Themes")) : themesFolder)
    , m_poster(std::make_unique<QObject>())
{
}

TZWTheme::~TZWTheme() = default;

QString TZWTheme::currentFolder() const
{
    return QDir(m_themesFolder).filePath(QStringLiteral("Current"));
}

// The exact name is tried first, then a case-insensitive match among the folder's files in name
// order; with neither, the exact path is returned so callers can create the file there, as
// saveColors does.
QString TZWTheme::findInFolder(const QString &folder, const QString &fileName) const
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(fileName);
}

QString TZWTheme::packagePath(const QString &name) const
{
    return findInFolder(m_themesFolder, name + kPackageSuffix);
}

QString TZWTheme::colorFilePath(const QString &name) const
{
    return findInFolder(m_themesFolder, name + kColorSuffix);
}

QString TZWTheme::currentFile(const QString &fileName) const
{
    return findInFolder(currentFolder(), fileName);
}

bool TZWTheme::isPlainName(const QString &name)
{
    // The same test as for archive entries: a single path component without separators.
    return isSafeEntryName(name);
}

int TZWTheme::listThemes(QStringList &list) const
{
    const QDir dir(m_themesFolder);
    QStringList names;
    // Filters on the package suffix, whose length is then chopped off each file name.
    const QFileInfoList files = dir.entryInfoList(QStringList{QStringLiteral("*") + kPackageSuffix},
        QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName().chopped(kPackageSuffix.size());
        // A file named only ".ztm" leaves an empty name and is ignored.
        if (!name.isEmpty())
            names.append(name);
    }
    // Returns before assigning, so the caller's list keeps its contents when no package is found.
    if (names.isEmpty())
        return 0;
    list = names;
    return int(names.size());
}

bool TZWTheme::emptyCurrentFolder()
{
    const QString current = currentFolder();
    const QFileInfo info(current);
    // A link or a non-folder at Current's place is removed itself; removeRecursively is only used
    // on a real folder.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(current);   // never follow a link out of the Themes folder
    else if (info.isDir())
        QDir(current).removeRecursively();
    // Recreates the folder; false when it cannot be made.
    return QDir().mkpath(current);
}

TThemeUnpackResult TZWTheme::unpack(const QString &packageFile)
{
    TThemeUnpackResult result;
    int error = 0;
    // Opened read-only; at the end it is discarded without writing.
    zip_t *archive = zip_open(QFile::encodeName(packageFile).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return result;
    result.Opened = true;

    const QDir current(currentFolder());
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        const char *rawName = zip_get_name(archive, index, 0);
        // Entries without a name are passed over and appear in neither list.
        if (!rawName)
            continue;
        const QString name = QString::fromUtf8(rawName);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The package check adds the declared size to the bytes already written: with 100 MiB
        // extracted, a 30 MiB entry passes its own 32 MiB limit but exceeds 128 MiB and is
        // skipped.
        if (!isSafeEntryName(name) || isSpecialEntry(archive, index)
            || zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || qint64(stat.size) > kThemeEntryLimit || total + qint64(stat.size) > kThemePackageLimit) {
            result.Skipped.append(name);
            continue;
        }
        // Never more than the entry says it holds, whatever its data expands to.
        const qint64 limit = qMin<qint64>(qint64(stat.size), kThemeEntryLimit);
        qint64 written = 0;
        if (!extractEntry(archive, index, current.filePath(name), limit, &written)) {
            result.Skipped.append(name);
            continue;
        }
        // Counts the bytes actually written, which never exceed the declared size.
        total += written;
        result.Extracted.append(name);
    }
    zip_discard(archive);
    return result;
}

void TZWTheme::readTheme(const QString &packageFile)
{
    // completeBaseName drops only the last suffix, so "Blue.v2.ztm" gives "Blue.v2".
    m_themeName = QFileInfo(packageFile).completeBaseName();
    // Kept in m_ini, so ini() can still read the file after this returns.
    m_ini = std::make_unique<TThemeIni>(currentFile(QStringLiteral("Theme.ini")));
    const TThemeIni &ini = *m_ini;

    m_skinName = ini.readString(kSkin, QStringLiteral("Name"), QStringLiteral("Default"));
    // Keys that Theme.ini lacks take the table defaults.
    for (int i = 0; i < kThemeColorCount; ++i)
        m_colors[i] = ini.readColor(TThemeColors::section(i), TThemeColors::key(i), TThemeColors::defaultColor(i));

    // A default-constructed TRoomSkin supplies the fallback for each missing key.
    const TRoomSkin d;
    TRoomSkin &s = m_roomSkin;
    s.RoomNamePos = ini.readPoint(kRoomSkin, QStringLiteral("RoomNamePos"), d.RoomNamePos);
    s.RoomNameSize = ini.readSize(kRoomSkin, QStringLiteral("RoomNameSize"), d.RoomNameSize);
    s.ConfigButtonPos = ini.readPoint(kRoomSkin, QStringLiteral("ConfigButtonPos"), d.ConfigButtonPos);
    s.CloseButtonPos = ini.readPoint(kRoomSkin, QStringLiteral("CloseButtonPos"), d.CloseButtonPos);
    s.ChatViewPos = ini.readPoint(kRoomSkin, QStringLiteral("ChatViewPos"), d.ChatViewPos);
    s.ChatViewSize = ini.readSize(kRoomSkin, QStringLiteral("ChatViewSize"), d.ChatViewSize);
    s.CommentPos = ini.readPoint(kRoomSkin, QStringLiteral("CommentPos"), d.CommentPos);
    s.CommentSize = ini.readSize(kRoomSkin, QStringLiteral("CommentSize"), d.CommentSize);
    s.CommentCheckPos = ini.readPoint(kRoomSkin, QStringLiteral("CommentCheckPos"), d.CommentCheckPos);
    s.MemberListPos = ini.readPoint(kRoomSkin, QStringLiteral("MemberListPos"), d.MemberListPos);
    s.MemberListSize = ini.readSize(kRoomSkin, QStringLiteral("MemberListSize"), d.MemberListSize);

    // The overrides are read with the current colours as defaults, so keys the colour file lacks
    // keep their Theme.ini values.
    const QString colorFile = colorFilePath(m_themeName);
    if (QFileInfo(colorFile).isFile()) {
        const TThemeIni overrides(colorFile);
        for (int i = 0; i < kThemeColorCount; ++i)
            m_colors[i] = overrides.readColor(TThemeColors::section(i), TThemeColors::key(i), m_colors[i]);
    }
}

bool TZWTheme::applyTheme(const QString &name)
{
    // Current is emptied and the last result reset before any check, so a refused or failed apply
    // leaves an empty Current and an empty result.
    emptyCurrentFolder();
    m_lastUnpack = TThemeUnpackResult();
    if (!isPlainName(name))
        return false;
    const QString package = packagePath(name);
    if (!QFileInfo(package).isFile())
        return false;
    m_lastUnpack = unpack(package);
    // A file that is not a zip archive stops here, with nothing read and no notification.
    if (!m_lastUnpack.Opened)
        return false;
    readTheme(package);
    // A zero-delay timer queues DoApply on the event loop; with m_poster as its context, the call
    // is dropped if the manager is destroyed first.
    QTimer::singleShot(0, m_poster.get(), [this] { DoApply(); });
    return true;
}

void TZWTheme::DoApply()
{
    // Without a handler nothing happens; subclasses may override DoApply.
    if (OnApply)
        OnApply(this);
}

bool TZWTheme::saveColors()
{
    // Refuses names with folder parts, including the empty name held before any theme is read.
    if (!isPlainName(m_themeName))
        return false;
    TThemeIni file(colorFilePath(m_themeName));
    bool ok = true;
    for (int i = 0; i < kThemeColorCount; ++i)
        ok = file.writeColor(TThemeColors::section(i), TThemeColors::key(i), m_colors[i]) && ok;
    return ok;
}

bool TZWTheme::resetColors(const QString &name) const
{
    if (!isPlainName(name))
        return false;
    const QString file = colorFilePath(name);
    // True when the file is already absent or was removed.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

bool TZWTheme::deleteTheme(const QString &name) const
{
    if (!isPlainName(name))
        return false;
    const QString file = packagePath(name);
    // Only the package file goes; the colour file and Current are left as they are.
    return QFileInfo(file).isFile() && QFile::remove(file);
}

// ---------------------------------------------------------------------------

bool ApplyTheme(const TZWTheme &theme, TThemeTarget &target)
{
    // A copy, so setColors calls made later don't change what is applied here.
    const TThemeColors colors = theme.colors();
    bool complete = false;
    try {
        // do/while(false) lets each failing step break straight to the common ending below.
        do {
            ThemeColor() = colors;
            target.setToolbarSkin(theme.skinName());
            const QString picture = theme.currentFile(QStringLiteral("RoomBack.bmp"));
            // A missing RoomBack.bmp passes an empty path, which turns the picture off instead of
            // counting as a failure.
            if (!target.setRoomListPicture(QFileInfo(picture).isFile() ? picture : QString()))
                break;
            target.setRoomListSelection(colors.Selected(), colors.TextColor());
            target.setServerMessageColors(colors.LowerField(), colors.TextColor());
            if (!target.loadRoomSkin(theme))
                break;
            complete = true;
        } while (false);
    } catch (const std::exception &) {
        // An exception from any target step counts as a failure, and the rest of the block is
        // skipped.
        complete = false;
    }
    // Reached in every case: the theme name and view colours are set even after a failure.
    target.setThemeName(theme.themeName());
    target.setViewColors(colors.Back(), colors.RoomViewColor(), colors.TextColor());
    return complete;
}
