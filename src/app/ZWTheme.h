#pragma once
// Themes: packages "<name>.ztm" (zip archives) in the Themes folder of the base
// folder. The active package is unpacked into Themes/Current, where the room
// window takes its pictures from; Theme.ini inside it holds the colours, the
// toolbar style and the room window's control places. A "<name>.color" file
// beside the package holds the user's colour overrides.
//
// TZWTheme lists, unpacks, reads and saves; applying to the windows is done by
// ApplyTheme against a TThemeTarget, which the main window implements.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class IniFile;

// ---------------------------------------------------------------------------
// The eight theme colours, in their fixed order.
enum TThemeColorIndex {
    tcChatSelf = 0,     // Chat/Self: own chat lines
    tcChatOther,        // Chat/Other: others' chat lines
    tcChatBack,         // Chat/Back: chat view background
    tcRoomViewColor,    // RoomView/Color: room list background
    tcUpperField,       // RoomView/UpperField: rows of odd-numbered rooms
    tcLowerField,       // RoomView/LowerField: rows of even-numbered rooms, server-message line
    tcSelected,         // RoomView/Selected: selection of the room and transfer lists
    tcTextColor,        // RoomView/TextColor: room list text, server-message line text
};
inline constexpr int kThemeColorCount = 8;

struct TThemeColors {
    // Zero (black) in every field until a theme is applied.
    std::array<QColor, kThemeColorCount> Colors{QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0),
        QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)};

    QColor &operator[](int index) { return Colors[size_t(index)]; }
    const QColor &operator[](int index) const { return Colors[size_t(index)]; }
    bool operator==(const TThemeColors &) const = default;

    const QColor &Self() const { return Colors[tcChatSelf]; }
    const QColor &Other() const { return Colors[tcChatOther]; }
    const QColor &Back() const { return Colors[tcChatBack]; }
    const QColor &RoomViewColor() const { return Colors[tcRoomViewColor]; }
    const QColor &UpperField() const { return Colors[tcUpperField]; }
    const QColor &LowerField() const { return Colors[tcLowerField]; }
    const QColor &Selected() const { return Colors[tcSelected]; }
    const QColor &TextColor() const { return Colors[tcTextColor]; }

    // Section and key of colour `index` in Theme.ini and the colour file.
    static QString section(int index);
    static QString key(int index);
    // The colour a theme without that key has.
    static QColor defaultColor(int index);
    static TThemeColors defaults();
};

// The program-wide colour record of the applied theme, read by the lobby,
// room and transfer views.
TThemeColors &ThemeColor();

// ---------------------------------------------------------------------------
// Ini reader of one theme file (Theme.ini or a colour file).
class TThemeIni {
public:
    explicit TThemeIni(const QString &path);
    ~TThemeIni();
    TThemeIni(const TThemeIni &) = delete;
    TThemeIni &operator=(const TThemeIni &) = delete;

    QString path() const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // "#RRGGBB"; any other text reads as def.
    QColor readColor(const QString &section, const QString &key, const QColor &def) const;
    bool writeColor(const QString &section, const QString &key, const QColor &color);
    // "x,y" / "width,height"; a value that does not read gives 0,0.
    QPoint readPoint(const QString &section, const QString &key, const QPoint &def) const;
    QSize readSize(const QString &section, const QString &key, const QSize &def) const;

    // The text forms.
    static QString colorToText(const QColor &color);                    // "#RRGGBB"
    static bool parseColor(const QString &text, QColor *color);          // false unless "#" + 6 hex digits
    static QString pairToText(int a, int b);                             // "%d,%d"
    static void parsePair(const QString &text, int *a, int *b);          // 0,0 when it does not read

private:
    std::unique_ptr<IniFile> m_ini;
};

// ---------------------------------------------------------------------------
// Places and sizes of the room window's controls (RoomSkin section).
struct TRoomSkin {
    QPoint RoomNamePos{16, 32};
    QSize RoomNameSize{321, 24};
    QPoint ConfigButtonPos{400, 32};
    QPoint CloseButtonPos{512, 8};
    QPoint ChatViewPos{14, 80};
    QSize ChatViewSize{378, 262};
    QPoint CommentPos{13, 353};
    QSize CommentSize{499, 20};
    QPoint CommentCheckPos{514, 352};
    QPoint MemberListPos{398, 80};
    QSize MemberListSize{136, 261};
    bool operator==(const TRoomSkin &) const = default;
};

// Unpacking limits: entries or packages beyond them are not extracted.
inline constexpr qint64 kThemeEntryLimit = 32 * 1024 * 1024;
inline constexpr qint64 kThemePackageLimit = 128 * 1024 * 1024;

// What one unpack did, for callers and tests.
struct TThemeUnpackResult {
    bool Opened = false;          // the package exists and is a zip archive
    QStringList Extracted;        // entry names written into Current
    QStringList Skipped;          // entry names left out (unsafe, too large, unreadable)
};

class TZWTheme {
public:
    // themesFolder: the Themes folder (default: the base folder's "Themes").
    explicit TZWTheme(const QString &themesFolder = QString());
    virtual ~TZWTheme();
    TZWTheme(const TZWTheme &) = delete;
    TZWTheme &operator=(const TZWTheme &) = delete;

    QString themesFolder() const { return m_themesFolder; }
    QString currentFolder() const;                 // Themes/Current
    QString packagePath(const QString &name) const;   // the existing package (any case), else Themes/<name>.ztm
    QString colorFilePath(const QString &name) const; // the existing colour file (any case), else Themes/<name>.color
    // The file `fileName` in Themes/Current, matched without regard to case;
    // the exact-case path when there is none.
    QString currentFile(const QString &fileName) const;

    // Clears list and adds the name of every package, in directory order.
    // When there is none, list is left untouched. Returns the number found.
    int listThemes(QStringList &list) const;

    // Empties Themes/Current, unpacks the package into it and reads it; the
    // colours and values can be read as soon as this returns. The apply
    // notification follows from the event queue. False (nothing read, no
    // notification) when the package is missing or not an archive.
    bool applyTheme(const QString &name);

    // The colours in their fixed order; set by the colour editor.
    TThemeColors colors() const { return m_colors; }
    void setColors(const TThemeColors &colors) { m_colors = colors; }
    // Writes all eight colours to the theme's colour file.
    bool saveColors();
    // Deletes the theme's colour file ("初期色に戻す"); true when none is left.
    bool resetColors(const QString &name) const;
    // Deletes the theme's package only; true when it is gone.
    bool deleteTheme(const QString &name) const;

    QString skinName() const { return m_skinName; }
    const TRoomSkin &roomSkin() const { return m_roomSkin; }
    QString themeName() const { return m_themeName; }
    // The reader of the last read Theme.ini (nullptr before the first read).
    const TThemeIni *ini() const { return m_ini.get(); }
    const TThemeUnpackResult &lastUnpack() const { return m_lastUnpack; }

    // A theme name that can be a package file name (no folder part).
    static bool isPlainName(const QString &name);

    // Apply notification, raised by DoApply with this manager.
    std::function<void(TZWTheme *sender)> OnApply;

protected:
    virtual void DoApply();

private:
    bool emptyCurrentFolder();
    TThemeUnpackResult unpack(const QString &packageFile);
    void readTheme(const QString &packageFile);
    QString findInFolder(const QString &folder, const QString &fileName) const;

    std::unique_ptr<TThemeIni> m_ini;
    TThemeColors m_colors;
    QString m_skinName;
    TRoomSkin m_roomSkin;
    QString m_themeName;
    QString m_themesFolder;
    TThemeUnpackResult m_lastUnpack;
    // Receives the queued apply notification; destroyed with the manager, so
    // a discarded manager is never called back.
    std::unique_ptr<QObject> m_poster;
};

// ---------------------------------------------------------------------------
// The windows a theme restyles, as the main window exposes them. Steps that
// can fail return false (a picture that exists but does not load, a room
// skin file that cannot be read).
class TThemeTarget {
public:
    virtual ~TThemeTarget() = default;
    // Toolbar style by name (an unknown name keeps the current style), and the
    // docks painted in the style's menu bar colour.
    virtual void setToolbarSkin(const QString &skinName) = 0;
    // The room list's background picture; an empty path turns it off.
    virtual bool setRoomListPicture(const QString &path) = 0;
    // Room list selection (focused and unfocused fill and border) and hot-track colour.
    virtual void setRoomListSelection(const QColor &selected, const QColor &hotTrack) = 0;
    // The server-message line above the room list.
    virtual void setServerMessageColors(const QColor &back, const QColor &text) = 0;
    // The room window's LoadSkin.
    virtual bool loadRoomSkin(const TZWTheme &theme) = 0;
    // The settings' ThemeName.
    virtual void setThemeName(const QString &name) = 0;
    // Lobby and room chat backgrounds, room list background and text; then
    // the room list is repainted.
    virtual void setViewColors(const QColor &chatBack, const QColor &roomListBack,
                               const QColor &roomListText) = 0;
};

// The main window's apply: colours into ThemeColor(), toolbar style, room
// list picture and colours, server-message line and the room window's skin
// stop silently at the first failure; the theme name and view colours are
// set in every case. Returns false when a guarded step failed.
bool ApplyTheme(const TZWTheme &theme, TThemeTarget &target);
