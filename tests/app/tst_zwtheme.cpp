// Theme packages: unpacking (only safe top-level files), reading Theme.ini
// and the colour overrides with their defaults, saving colours, the queued
// apply notification, the main window's apply steps against a fake, and the
// packages shipped with the program.
#include "IniFile.h"
#include "ZWTheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <zip.h>

namespace {

// One member of a test archive for writeZip. Folder entries are added as directories. File and
// Link entries store data as their content, and for a Link that content is the link target text.
// The name bytes go into the archive as given, so names such as "../x" or absolute paths reach the
// package unchanged.
struct Entry {
    enum Kind { File, Folder, Link };
    QByteArray name;
    QByteArray data;
    Kind kind = File;
};

// Writes a zip archive with exactly these entries (names as given, unchecked).
bool writeFile(const QString &path, const QByteArray &bytes);

// Returns true only when every entry was added and the archive was closed. ZIP_TRUNCATE replaces
// any existing file at path. On the first failed add the archive is discarded, so no partial
// package is left behind.
bool writeZip(const QString &path, const QList<Entry> &entries)
{
    // libzip writes no file for an archive without entries: the end record alone.
    if (entries.isEmpty())
        return writeFile(path, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // Receives libzip's open error code; only the null archive is checked.
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const Entry &e : entries) {
        zip_int64_t index = -1;
        if (e.kind == Entry::Folder) {
            index = zip_dir_add(archive, e.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep 0 the source only refers to e.data and does not own it. libzip reads
            // sources when the archive is closed, so the caller's entries must stay alive until
            // zip_close, and they do while this function runs.
            zip_source_t *source = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            index = zip_file_add(archive, e.name.constData(), source, ZIP_FL_ENC_UTF_8);
            // A source that was not added is still owned here and has to be freed, or it leaks.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        // The upper 16 bits of the Unix external attributes hold the file mode. S_IFLNK | 0777
        // marks the entry as a symbolic link whose target is the stored data.
        if (e.kind == Entry::Link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // zip_close writes the archive to disk, so write errors only show up here, as a non-zero
    // result.
    return zip_close(archive) == 0;
}

// False if the file cannot be opened or fewer bytes than bytes.size() were written; existing
// content is truncated first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Lists folders as well as files, hidden and system ones included, relative to folder. For
// example, a Themes folder holding Current/Theme.ini gives "Themes", "Themes/Current" and
// "Themes/Current/Theme.ini". Sorting makes the comparisons independent of directory order.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A theme ini with every colour set to something other than its default.
const QByteArray kAllColours =
    "[Chat]\r\nSelf=#010203\r\nOther=#040506\r\nBack=#070809\r\n"
    "[RoomView]\r\nColor=#0A0B0C\r\nUpperField=#0D0E0F\r\nLowerField=#101112\r\n"
    "Selected=#131415\r\nTextColor=#161718\r\n";

// The values follow the key order of kAllColours, which must match the colour index order
// 0..kThemeColorCount-1 that TThemeColors uses.
TThemeColors allColours()
{
    TThemeColors c;
    const QRgb values[] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718};
    for (int i = 0; i < kThemeColorCount; ++i)
        c[i] = QColor::fromRgb(values[i]);
    return c;
}

// The main window's side of an apply, recorded.
class FakeTarget : public TThemeTarget {
public:
    // Each override appends one tag, so applySteps can compare both which steps ran and their
    // order.
    QStringList calls;
    // Returned by setRoomListPicture, to simulate a picture that fails to load.
    bool pictureLoads = true;
    // Returned by loadRoomSkin, to simulate a room skin that fails to load.
    bool skinLoads = true;
    // The path handed to setRoomListPicture; it stays empty if no path was given.
    QString picture;
    QColor selected, hotTrack, serverBack, serverText, chatBack, roomBack, roomText;
    QString themeName;

    void setToolbarSkin(const QString &skinName) override { calls << QStringLiteral("skin:") + skinName; }
    bool setRoomListPicture(const QString &path) override
    {
        calls << QStringLiteral("picture");
        picture = path;
        return pictureLoads;
    }
    void setRoomListSelection(const QColor &s, const QColor &h) override
    {
        calls << QStringLiteral("selection");
        selected = s;
        hotTrack = h;
    }
    void setServerMessageColors(const QColor &b, const QColor &t) override
    {
        calls << QStringLiteral("server");
        serverBack = b;
        serverText = t;
    }
    bool loadRoomSkin(const TZWTheme &) override
    {
        calls << QStringLiteral("roomskin");
        return skinLoads;
    }
    void setThemeName(const QString &name) override
    {
        calls << QStringLiteral("name");
        themeName = name;
    }
    void setViewColors(const QColor &c, const QColor &r, const QColor &t) override
    {
        calls << QStringLiteral("views");
        chatBack = c;
        roomBack = r;
        roomText = t;
    }
};

// The packages the build made: <build>/themes, beside <build>/tests.
QString shippedThemesFolder()
{
    // Relative to the test executable's folder, so the test only finds the packages when it runs
    // from the build tree.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../themes"));
}

}  // namespace

// Needed so QList<Entry> can be used as a QTest data column.
Q_DECLARE_METATYPE(Entry)

class TestZWTheme : public QObject {
    Q_OBJECT

private:
    // Replaced in init, which runs before each test function, so every test gets a fresh, empty
    // temporary folder and the previous one is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_themes;

    QString tmp() const { return m_dir->path(); }

    // The package for a theme name is "<name>.ztm" directly inside the Themes folder.
    QString package(const QString &name) const { return QDir(m_themes).filePath(name + QStringLiteral(".ztm")); }

private Q_SLOTS:
    // Qt Test calls this before every test function.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_themes = QDir(tmp()).filePath(QStringLiteral("Themes"));
        QVERIFY(QDir().mkpath(m_themes));
        // ThemeColor() is shared state that ApplyTheme writes in applySteps. Resetting it here
        // keeps one test's colours out of the next test.
        ThemeColor() = TThemeColors();
    }

    // The rows expect "Default" as the skin name when there is no Theme.ini or the archive is
    // empty. They also expect the file, section and key names to be matched case-insensitively.
    void readsDefaultsForMissingKeys_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("skin");
        QTest::newRow("only a Skin section")
            << QList<Entry>{{"Theme.ini", "[Skin]\r\nName=Eos\r\n"}} << QStringLiteral("Eos");
        QTest::newRow("no Theme.ini") << QList<Entry>{{"RoomForm.bmp", "x"}} << QStringLiteral("Default");
        QTest::newRow("empty archive") << QList<Entry>{} << QStringLiteral("Default");
        QTest::newRow("file name in another case")
            << QList<Entry>{{"THEME.INI", "[skin]\r\nname=Athen\r\n"}} << QStringLiteral("Athen");
    }

    void readsDefaultsForMissingKeys()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, skin);
        QVERIFY(writeZip(package(QStringLiteral("Plain")), entries));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Plain")));
        QCOMPARE(theme.themeName(), QStringLiteral("Plain"));
        QCOMPARE(theme.skinName(), skin);
        QCOMPARE(theme.colors(), TThemeColors::defaults());
        QCOMPARE(theme.roomSkin(), TRoomSkin());
        // These pin two concrete defaults of TRoomSkin, so a change to the default layout is
        // noticed here.
        QCOMPARE(theme.roomSkin().RoomNameSize, QSize(321, 24));
        QCOMPARE(theme.roomSkin().CommentCheckPos, QPoint(514, 352));
    }

    // A null QString means no key or no colour file, while "" in the last row is a present but
    // empty override. The rows accept only "#" followed by exactly six hex digits in either case,
    // with surrounding blanks trimmed. Anything else falls back, and the fallback for Chat/Self is
    // red.
    void colourText_data()
    {
        QTest::addColumn<QString>("themeValue");   // Chat/Self in Theme.ini (null: no key)
        QTest::addColumn<QString>("overrideValue");   // Chat/Self in the colour file (null: no file)
        QTest::addColumn<QColor>("expected");
        const QString none;
        QTest::newRow("theme value") << "#00FF00" << none << QColor(0, 255, 0);
        QTest::newRow("lower-case digits") << "#00ff7f" << none << QColor(0, 255, 127);
        QTest::newRow("blanks around") << "  #102030 " << none << QColor(0x10, 0x20, 0x30);
        QTest::newRow("missing key: default") << none << none << QColor(255, 0, 0);
        QTest::newRow("colour name: default") << "red" << none << QColor(255, 0, 0);
        QTest::newRow("five digits: default") << "#12345" << none << QColor(255, 0, 0);
        QTest::newRow("seven digits: default") << "#1234567" << none << QColor(255, 0, 0);
        QTest::newRow("no hash: default") << "123456" << none << QColor(255, 0, 0);
        QTest::newRow("not hex: default") << "#12345G" << none << QColor(255, 0, 0);
        QTest::newRow("override wins") << "#00FF00" << "#0000FF" << QColor(0, 0, 255);
        QTest::newRow("override over default") << none << "#0000FF" << QColor(0, 0, 255);
        QTest::newRow("bad override keeps theme value") << "#00FF00" << "#GG0000" << QColor(0, 255, 0);
        QTest::newRow("empty override keeps theme value") << "#00FF00" << "" << QColor(0, 255, 0);
    }

    // The override file is found by name: "<theme>.color" beside "<theme>.ztm".
    void colourText()
    {
        QFETCH(QString, themeValue);
        QFETCH(QString, overrideValue);
        QFETCH(QColor, expected);
        QByteArray ini = "[Skin]\r\nName=Default\r\n";
        if (!themeValue.isNull())
            ini += "[Chat]\r\nSelf=" + themeValue.toLatin1() + "\r\n";
        QVERIFY(writeZip(package(QStringLiteral("Colours")), {{"Theme.ini", ini}}));
        if (!overrideValue.isNull())
            QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("Colours.color")),
                              "[Chat]\r\nSelf=" + overrideValue.toLatin1() + "\r\n"));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Colours")));
        QCOMPARE(theme.colors()[tcChatSelf], expected);
    }

    // The override file is merged key by key: only Chat/Back changes, and the other seven keep the
    // Theme.ini values.
    void colourFileWithOnlyBackKeepsTheOtherSeven()
    {
        QVERIFY(writeZip(package(QStringLiteral("Mine")), {{"Theme.ini", kAllColours}}));
        QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("Mine.color")), "[Chat]\r\nBack=#ABCDEF\r\n"));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Mine")));
        TThemeColors expected = allColours();
        expected[tcChatBack] = QColor(0xAB, 0xCD, 0xEF);
        QCOMPARE(theme.colors(), expected);
    }

    // In the rows, any failure sets both parts to 0, while an empty part on its own reads as 0.
    // Only decimal is accepted. The y text "12345678901" is cut to ten characters, giving
    // 1234567890, while "9999999999" is beyond int range and gives 0,0.
    void pointText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("pair") << "16,32" << QPoint(16, 32);
        QTest::newRow("negative") << "-3,4" << QPoint(-3, 4);
        QTest::newRow("nothing after the comma") << "5," << QPoint(5, 0);
        QTest::newRow("nothing before the comma") << ",7" << QPoint(0, 7);
        QTest::newRow("only a comma") << "," << QPoint(0, 0);
        QTest::newRow("no comma") << "5" << QPoint(0, 0);
        QTest::newRow("empty") << "" << QPoint(0, 0);
        QTest::newRow("x not a number") << "a,5" << QPoint(0, 0);
        QTest::newRow("y not a number") << "5,b" << QPoint(0, 0);
        QTest::newRow("hexadecimal is not decimal") << "0x10,5" << QPoint(0, 0);
        QTest::newRow("second comma") << "1,2,3" << QPoint(0, 0);
        QTest::newRow("blanks around the parts") << " 16 , 32 " << QPoint(16, 32);
        QTest::newRow("y cut after ten characters") << "1,12345678901" << QPoint(1, 1234567890);
        QTest::newRow("too large") << "1,9999999999" << QPoint(0, 0);
    }

    void pointText()
    {
        QFETCH(QString, text);
        QFETCH(QPoint, expected);
        // Both start at -1, so a row expecting 0,0 also shows that parsePair writes both outputs
        // on failure.
        int x = -1;
        int y = -1;
        TThemeIni::parsePair(text, &x, &y);
        QCOMPARE(QPoint(x, y), expected);
    }

    // The ini contains a good pair, a pair with an empty part, an unreadable value and a size.
    // Every other room skin key keeps its default.
    void roomSkinValuesFromTheme()
    {
        // A present key that does not read gives 0,0, a missing key its default.
        const QByteArray ini = "[RoomSkin]\r\nRoomNamePos=20,40\r\nChatViewSize=300,\r\nCommentPos=abc\r\n"
                               "MemberListSize=100,200\r\n";
        QVERIFY(writeZip(package(QStringLiteral("Skin")), {{"Theme.ini", ini}}));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Skin")));
        TRoomSkin expected;
        expected.RoomNamePos = QPoint(20, 40);
        expected.ChatViewSize = QSize(300, 0);
        expected.CommentPos = QPoint(0, 0);
        expected.MemberListSize = QSize(100, 200);
        QCOMPARE(theme.roomSkin(), expected);
    }

    void unsafeEntriesAreSkipped()
    {
        const QString outside = QDir(tmp()).filePath(QStringLiteral("outside.txt"));
        // One byte over kThemeEntryLimit, so an entry larger than the limit is skipped.
        const QByteArray huge(int(kThemeEntryLimit) + 1, '\0');
        const QList<Entry> entries = {
            {"Theme.ini", "[Skin]\r\nName=Eos\r\n"},
            {"../evil.txt", "up"},
            {"../../evil.txt", "up"},
            {QFile::encodeName(outside), "absolute"},
            {"sub/inner.bmp", "nested"},
            {"sub2", {}, Entry::Folder},
            {"..\\win.txt", "backslash"},
            {"link.bmp", "/etc/passwd", Entry::Link},
            {"..", "dots"},
            {"huge.bmp", huge},
            {"RoomForm.bmp", "picture"},
        };
        QVERIFY(writeZip(package(QStringLiteral("Evil")), entries));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Evil")));

        // Only plain top-level files within the size limit are extracted, in archive order.
        QCOMPARE(theme.lastUnpack().Extracted, (QStringList{"Theme.ini", "RoomForm.bmp"}));
        // The other nine entries are all reported as skipped.
        QCOMPARE(theme.lastUnpack().Skipped.size(), entries.size() - 2);
        QCOMPARE(filesUnder(theme.currentFolder()), (QStringList{"RoomForm.bmp", "Theme.ini"}));
        // Nothing beside or above the unpack folder.
        QCOMPARE(filesUnder(tmp()),
                 (QStringList{"Themes", "Themes/Current", "Themes/Current/RoomForm.bmp", "Themes/Current/Theme.ini",
                              "Themes/Evil.ztm"}));
        QVERIFY(!QFileInfo::exists(outside));
        // The safe part of the package still applies.
        QCOMPARE(theme.skinName(), QStringLiteral("Eos"));
    }

    // Covers a missing package, a package that is not an archive, a name with a folder part, and
    // an empty name.
    void unreadablePackageEmptiesCurrent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("Nope");
        QTest::newRow("not an archive") << QStringLiteral("Garbage");
        QTest::newRow("name with a folder part") << QStringLiteral("../Themes/Good");
        QTest::newRow("empty name") << QString();
    }

    void unreadablePackageEmptiesCurrent()
    {
        QFETCH(QString, name);
        QVERIFY(writeFile(package(QStringLiteral("Garbage")), "this is not a zip archive"));
        QVERIFY(writeZip(package(QStringLiteral("Good")), {{"Theme.ini", kAllColours}}));
        TZWTheme theme(m_themes);
        int notified = 0;
        theme.OnApply = [&notified](TZWTheme *) { ++notified; };
        QVERIFY(theme.applyTheme(QStringLiteral("Good")));
        // The OnApply callback is queued, so this waits up to five seconds, handling events, for
        // the first notification.
        QTRY_COMPARE_WITH_TIMEOUT(notified, 1, 5000);
        QVERIFY(!filesUnder(theme.currentFolder()).isEmpty());

        QVERIFY(!theme.applyTheme(name));
        // A failed apply leaves the Current folder in place but empty.
        QVERIFY(QFileInfo(theme.currentFolder()).isDir());
        QCOMPARE(filesUnder(theme.currentFolder()), QStringList());
        // Two rounds of event processing give any queued notification the chance to run; the count
        // must stay 1, because a failed apply does not notify.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(notified, 1);
        // What was read before stays.
        QCOMPARE(theme.themeName(), QStringLiteral("Good"));
        QCOMPARE(theme.colors(), allColours());
    }

    void currentFolderLinkIsNotFollowed()
    {
        const QString victim = QDir(tmp()).filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(writeFile(QDir(victim).filePath(QStringLiteral("keep.txt")), "keep"));
        // Current is made a symbolic link to a folder outside Themes. Applying a theme must
        // replace the link rather than empty the folder it points to.
        QVERIFY(QFile::link(victim, QDir(m_themes).filePath(QStringLiteral("Current"))));
        QVERIFY(writeZip(package(QStringLiteral("Good")), {{"Theme.ini", kAllColours}}));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Good")));
        QVERIFY(QFileInfo::exists(QDir(victim).filePath(QStringLiteral("keep.txt"))));
        QVERIFY(!QFileInfo(theme.currentFolder()).isSymLink());
        QCOMPARE(filesUnder(theme.currentFolder()), QStringList{"Theme.ini"});
    }

    // The colours can be read as soon as applyTheme returns, but OnApply runs later from the event
    // loop.
    void applyNotificationFollowsFromTheQueue()
    {
        QVERIFY(writeZip(package(QStringLiteral("Good")), {{"Theme.ini", kAllColours}}));
        QList<TZWTheme *> senders;
        {
            TZWTheme theme(m_themes);
            theme.OnApply = [&senders](TZWTheme *sender) { senders << sender; };
            QVERIFY(theme.applyTheme(QStringLiteral("Good")));
            // Readable at once, notified only later.
            QCOMPARE(theme.colors(), allColours());
            QCOMPARE(senders.size(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(senders.size(), 1, 5000);
            // The callback receives the manager that applied the theme.
            QCOMPARE(senders.first(), &theme);
        }
        // A manager discarded before its notification is never called back.
        {
            TZWTheme theme(m_themes);
            theme.OnApply = [&senders](TZWTheme *sender) { senders << sender; };
            QVERIFY(theme.applyTheme(QStringLiteral("Good")));
        }
        // The second manager is already destroyed, so its queued notification must not reach the
        // callback.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(senders.size(), 1);
    }

    // With no packages, the result is 0 and the list keeps its old content. Once packages exist,
    // the list is replaced by the sorted names without extension. The extension matches in any
    // case, and folders named *.ztm are left out, so the count here is 2.
    void listsPackagesOnly()
    {
        QStringList list{QStringLiteral("kept")};
        TZWTheme theme(m_themes);
        QCOMPARE(theme.listThemes(list), 0);
        QCOMPARE(list, QStringList{QStringLiteral("kept")});

        QVERIFY(writeFile(package(QStringLiteral("Night")), "x"));
        QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("Blue.ZTM")), "x"));
        QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("Night.color")), "x"));
        QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("readme.txt")), "x"));
        QVERIFY(QDir().mkpath(QDir(m_themes).filePath(QStringLiteral("Folder.ztm"))));
        QVERIFY(QDir().mkpath(QDir(m_themes).filePath(QStringLiteral("Current"))));
        QCOMPARE(theme.listThemes(list), 2);
        QCOMPARE(list, (QStringList{QStringLiteral("Blue"), QStringLiteral("Night")}));
    }

    void savedColoursHoldAllEightKeys()
    {
        QVERIFY(writeZip(package(QStringLiteral("Mine")), {{"Theme.ini", kAllColours}}));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Mine")));
        TThemeColors changed = theme.colors();
        changed[tcSelected] = QColor(0xFE, 0xDC, 0xBA);
        theme.setColors(changed);
        // Writes all eight keys to "<theme>.color", including those that were not changed.
        QVERIFY(theme.saveColors());

        const QString colorFile = QDir(m_themes).filePath(QStringLiteral("Mine.color"));
        IniDocument doc;
        QVERIFY(doc.load(colorFile));
        for (int i = 0; i < kThemeColorCount; ++i)
            QCOMPARE(doc.value(TThemeColors::section(i), TThemeColors::key(i)), TThemeIni::colorToText(changed[i]));
        // colorToText writes "#" followed by upper-case hex digits.
        QCOMPARE(doc.value(QStringLiteral("RoomView"), QStringLiteral("Selected")), QStringLiteral("#FEDCBA"));

        // Read back at the next apply; gone again after a reset.
        TZWTheme other(m_themes);
        QVERIFY(other.applyTheme(QStringLiteral("Mine")));
        QCOMPARE(other.colors(), changed);
        // Removes the colour file, so the next apply reads only the package's Theme.ini.
        QVERIFY(other.resetColors(QStringLiteral("Mine")));
        QVERIFY(!QFileInfo::exists(colorFile));
        QVERIFY(other.applyTheme(QStringLiteral("Mine")));
        QCOMPARE(other.colors(), allColours());
    }

    // Deleting a theme removes only its .ztm package. The .color file and the files already
    // unpacked in Current stay. A second delete fails, and so does a name with a folder part.
    void deleteRemovesOnlyThePackage()
    {
        QVERIFY(writeZip(package(QStringLiteral("Mine")), {{"Theme.ini", kAllColours}}));
        QVERIFY(writeFile(QDir(m_themes).filePath(QStringLiteral("Mine.color")), "[Chat]\r\nBack=#ABCDEF\r\n"));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Mine")));
        QVERIFY(theme.deleteTheme(QStringLiteral("Mine")));
        QVERIFY(!QFileInfo::exists(package(QStringLiteral("Mine"))));
        QVERIFY(QFileInfo::exists(QDir(m_themes).filePath(QStringLiteral("Mine.color"))));
        QCOMPARE(filesUnder(theme.currentFolder()), QStringList{"Theme.ini"});
        QVERIFY(!theme.deleteTheme(QStringLiteral("Mine")));
        QVERIFY(!theme.deleteTheme(QStringLiteral("../Themes/Mine")));
    }

    // In the rows, a failed room skin still lets every later step run. A failed picture skips
    // selection, server and room skin, while name and views still run. Either failure makes
    // ApplyTheme return false. Without a room picture, setRoomListPicture is still called, with an
    // empty path.
    void applySteps_data()
    {
        QTest::addColumn<bool>("withRoomBack");
        QTest::addColumn<bool>("pictureLoads");
        QTest::addColumn<bool>("skinLoads");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("complete");
        const QStringList all{"skin:Stripes", "picture", "selection", "server", "roomskin", "name", "views"};
        QTest::newRow("all steps, picture") << true << true << true << all << true;
        QTest::newRow("all steps, no picture") << false << true << true << all << true;
        QTest::newRow("room skin fails")
            << false << true << false << all << false;
        QTest::newRow("picture fails: guarded steps stop")
            << true << false << true << QStringList{"skin:Stripes", "picture", "name", "views"} << false;
    }

    void applySteps()
    {
        QFETCH(bool, withRoomBack);
        QFETCH(bool, pictureLoads);
        QFETCH(bool, skinLoads);
        QFETCH(QStringList, calls);
        QFETCH(bool, complete);
        QList<Entry> entries{{"Theme.ini", "[Skin]\r\nName=Stripes\r\n" + kAllColours}};
        if (withRoomBack)
            entries.append(Entry{"roomback.BMP", "picture"});
        QVERIFY(writeZip(package(QStringLiteral("Mine")), entries));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(QStringLiteral("Mine")));

        FakeTarget target;
        target.pictureLoads = pictureLoads;
        target.skinLoads = skinLoads;
        QCOMPARE(ApplyTheme(theme, target), complete);
        QCOMPARE(target.calls, calls);

        const TThemeColors c = allColours();
        // ApplyTheme writes the shared colours even when a later step fails.
        QCOMPARE(ThemeColor(), c);
        if (withRoomBack)
            QCOMPARE(QFileInfo(target.picture).fileName(), QStringLiteral("roomback.BMP"));
        else
            QVERIFY(target.picture.isEmpty());
        // Selection and server colours are only compared when those steps ran; otherwise the
        // members stay default-constructed.
        if (calls.contains(QStringLiteral("selection"))) {
            // The mapping being checked: hot track and server text use TextColor, and server
            // background uses LowerField.
            QCOMPARE(target.selected, c.Selected());
            QCOMPARE(target.hotTrack, c.TextColor());
            QCOMPARE(target.serverBack, c.LowerField());
            QCOMPARE(target.serverText, c.TextColor());
        }
        QCOMPARE(target.themeName, QStringLiteral("Mine"));
        // Chat background, room background and room text use Back, RoomViewColor and TextColor.
        QCOMPARE(target.chatBack, c.Back());
        QCOMPARE(target.roomBack, c.RoomViewColor());
        QCOMPARE(target.roomText, c.TextColor());
    }

    void shippedPackages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("roomBack");
        QTest::newRow("Default") << QStringLiteral("Default") << false;
        QTest::newRow("Night") << QStringLiteral("Night") << true;
    }

    void shippedPackages()
    {
        QFETCH(QString, name);
        QFETCH(bool, roomBack);
        const QString shipped = QDir(shippedThemesFolder()).filePath(name + QStringLiteral(".ztm"));
        // Skipped rather than failed when the build did not produce the packages.
        if (!QFileInfo::exists(shipped))
            QSKIP("the shipped theme packages have not been built");
        // The package is copied into the temporary Themes folder, so applying it never touches the
        // built files.
        QVERIFY(QFile::copy(shipped, package(name)));
        TZWTheme theme(m_themes);
        QVERIFY(theme.applyTheme(name));
        QVERIFY(theme.lastUnpack().Skipped.isEmpty());

        const QStringList pictures{"RoomFormMask.bmp", "RoomForm.bmp", "RoomClose-Up.bmp", "RoomClose-Active.bmp",
            "RoomClose-Down.bmp", "RoomOption-Up.bmp", "RoomOption-Active.bmp", "RoomOption-Down.bmp"};
        for (const QString &picture : pictures)
            QVERIFY2(!QImage(theme.currentFile(picture)).isNull(), qPrintable(picture));
        // Only Night ships a room background picture.
        QCOMPARE(!QImage(theme.currentFile(QStringLiteral("RoomBack.bmp"))).isNull(), roomBack);

        if (name == QLatin1String("Default")) {
            QCOMPARE(theme.colors(), TThemeColors::defaults());
            QCOMPARE(theme.roomSkin(), TRoomSkin());
            QCOMPARE(theme.skinName(), QStringLiteral("Default"));
        } else {
            QVERIFY(theme.colors() != TThemeColors::defaults());
            QVERIFY(theme.roomSkin() != TRoomSkin());
        }

        // Every control lies inside the window's shape.
        const QImage mask = QImage(theme.currentFile(QStringLiteral("RoomFormMask.bmp"))).convertToFormat(QImage::Format_RGB32);
        // The mask is converted to RGB32 so that pixel() gives a comparable value. A pixel whose
        // low 24 bits are zero (black) lies inside the window shape.
        const QImage form(theme.currentFile(QStringLiteral("RoomForm.bmp")));
        QCOMPARE(form.size(), mask.size());
        const TRoomSkin &s = theme.roomSkin();
        const QSize closeSize = QImage(theme.currentFile(QStringLiteral("RoomClose-Up.bmp"))).size();
        const QSize optionSize = QImage(theme.currentFile(QStringLiteral("RoomOption-Up.bmp"))).size();
        // Each button takes its size from its Up picture, and the comment check has a fixed size
        // of 24 by 22.
        const QList<QPair<const char *, QRect>> controls{
            {"room name", QRect(s.RoomNamePos, s.RoomNameSize)},
            {"settings button", QRect(s.ConfigButtonPos, optionSize)},
            {"close button", QRect(s.CloseButtonPos, closeSize)},
            {"chat view", QRect(s.ChatViewPos, s.ChatViewSize)},
            {"member list", QRect(s.MemberListPos, s.MemberListSize)},
            {"comment", QRect(s.CommentPos, s.CommentSize)},
            {"comment check", QRect(s.CommentCheckPos, QSize(24, 22))},
        };
        // The bounds check comes first, so pixel() is never read outside the image.
        const auto inside = [&mask](const QPoint &p) {
            return mask.rect().contains(p) && (mask.pixel(p) & 0xFFFFFF) == 0;
        };
        // Five probes per control: the centre and the middle of each edge. QRect's right() and
        // bottom() are the last pixel inside the rectangle. For example, QRect(QPoint(514, 352),
        // QSize(24, 22)) has right 537, bottom 373 and centre (525, 362).
        for (const auto &[label, r] : controls) {
            // Buttons have transparent corners: their middle edges must be inside.
            const QList<QPoint> probes{r.center(), QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y()),
                                       QPoint(r.center().x(), r.top()), QPoint(r.center().x(), r.bottom())};
            for (const QPoint &p : probes)
                QVERIFY2(inside(p), label);
        }
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestZWTheme)
#include "tst_zwtheme.moc"
