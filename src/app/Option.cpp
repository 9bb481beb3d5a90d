/*
 * Reads and writes the settings file through IniDocument. Each load builds a Reader over a freshly
 * loaded document and applies per-key defaults. Each save reloads the file, overwrites only its
 * own keys through a Writer and saves the whole document, so keys it never writes survive. The
 * base folder is a file-level string set by SetBaseFolder and joined to file names by BaseFile.
 * Toggle keys and sound keys are looked up by enum index, so their name arrays must stay in enum
 * order.
 */
#include "Option.h"

#include "IniFile.h"

#include <QDir>

namespace {
QString g_baseFolder;

const QString kOption = QStringLiteral("Option");
const QString kGeneral = QStringLiteral("General");
const QString kAutoUpdate = QStringLiteral("AutoUpdate");
const QString kChat = QStringLiteral("Chat");
const QString kServer = QStringLiteral("Server");
const QString kFileTransfer = QStringLiteral("FileTransfer");
const QString kTheme = QStringLiteral("Theme");
const QString kLogin = QStringLiteral("Login");
const QString kSound = QStringLiteral("Sound");
const QString kWindow = QStringLiteral("Window");

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

// Indexed by TOptionToggle, so the names follow the enum order otAutoLogin through
// otMinimizeRoomWin.
const char *const kToggleKeys[kOptionToggleCount] = {
    "AutoLogin", "RejectPrvMsg", "ToTray", "TopMostOnMsg", "RejectFile", "MinimizeRoomWin"};

QString toggleKey(TOptionToggle t) { return QString::fromLatin1(kToggleKeys[t]); }

// Reads of one loaded document, with the key's default when it is missing or
// does not read as its form.
struct Reader {
    IniDocument doc;
    QString str(const QString &s, const QString &k, const QString &def = {}) const { return doc.value(s, k, def); }
    int integer(const QString &s, const QString &k, int def) const
    {
        // A missing key gives the default directly; a present key is converted by
        // IniFile::toInteger with the same default.
        return doc.hasKey(s, k) ? IniFile::toInteger(doc.value(s, k), def) : def;
    }
    // Any nonzero integer reads as true, so "2" is on and "0" is off; a default of true is passed
    // as 1.
    bool boolean(const QString &s, const QString &k, bool def) const { return integer(s, k, def ? 1 : 0) != 0; }
};

struct Writer {
    IniDocument &doc;
    void str(const QString &s, const QString &k, const QString &v) { doc.setValue(s, k, v); }
    void integer(const QString &s, const QString &k, int v) { doc.setValue(s, k, QString::number(v)); }
    // Booleans are always written as "1" or "0", which boolean() above reads back.
    void boolean(const QString &s, const QString &k, bool v) { doc.setValue(s, k, v ? QStringLiteral("1") : QStringLiteral("0")); }
};

// The profile keeps its line breaks as "<br>" in its one-line value. Lone CR
// or LF (as text widgets produce them) count as line breaks too, so no break
// can end the value early.
QString profileToValue(QString text)
{
    // CR LF is replaced first so that one pair becomes one "<br>" and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return text;
}

QString profileFromValue(QString value)
{
    // Every "<br>" becomes CR LF. For example, "a\nb" is saved as "a<br>b" and loads back as
    // "a\r\nb".
    return value.replace(QLatin1String("<br>"), QLatin1String("\r\n"));
}
}  // namespace

void SetBaseFolder(const QString &folder) { g_baseFolder = folder; }
QString BaseFolder() { return g_baseFolder; }
QString BaseFile(const QString &fileName) { return QDir(g_baseFolder).filePath(fileName); }

QString TEventSound::keyName(int index)
{
    static const char *const names[kSoundEventCount] = {"SelfLogin", "SelfLogout", "Lobby", "LobbyLogout",
        "RoomEnter", "RoomLeave", "PrvMsg", "FTReceive", "FTFinish"};
    // An index outside 0 to 8 gives an empty string, which ShippedSoundFile treats as no file.
    return (index >= 0 && index < kSoundEventCount) ? QString::fromLatin1(names[index]) : QString();
}

TOption::TOption(const QString &iniPath, const QString &baseFolder, TOptionToggles *toggles)
{
    // An empty path leaves every field at its in-class default, and the toggles are not touched.
    if (!iniPath.isEmpty())
        load(iniPath, baseFolder, toggles);
}

void TOption::load(const QString &iniPath, const QString &baseFolder, TOptionToggles *toggles)
{
    Reader r;
    r.doc.load(iniPath);

    Profile = profileFromValue(r.str(kOption, QStringLiteral("Profile")));

    if (toggles) {
        // ToTray is left out here and handled further down. TopMostOnMsg defaults to on; the other
        // four default to off.
        for (TOptionToggle t : {otAutoLogin, otRejectPrvMsg, otTopMostOnMsg, otMinimizeRoomWin, otRejectFile})
            toggles->setToggleChecked(t, r.boolean(kOption, toggleKey(t), t == otTopMostOnMsg));
    }

    UpdateCheck = r.boolean(kAutoUpdate, QStringLiteral("Check"), true);
    UpdateInterval = r.integer(kAutoUpdate, QStringLiteral("Interval"), 7);
    AutoInstall = r.boolean(kAutoUpdate, QStringLiteral("AutoInstall"), false);
    // The text is trimmed and parsed as "yyyy/MM/dd". A missing or malformed date becomes
    // zeroDate(), which save writes back in the same format.
    LastDate = QDate::fromString(r.str(kAutoUpdate, QStringLiteral("LastDate")).trimmed(), kDateFormat);
    if (!LastDate.isValid())
        LastDate = zeroDate();
    // A zero or negative interval in the file falls back to 7 days.
    if (UpdateInterval <= 0)
        UpdateInterval = 7;
    InfoURL = r.str(kAutoUpdate, QStringLiteral("InfoURL"));
    PublicKey = r.str(kAutoUpdate, QStringLiteral("PublicKey"));

    EnterSend = r.boolean(kOption, QStringLiteral("EnterSend"), false);
    IdleCheck = r.boolean(kOption, QStringLiteral("IdleCheck"), true);
    IdleTime = r.integer(kOption, QStringLiteral("IdleTime"), 15);

    ThemeName = r.str(kTheme, QStringLiteral("ThemeName"), QStringLiteral("Default"));
    RoomSkinPath = r.str(kTheme, QStringLiteral("RoomSkinPath"), QStringLiteral("Default"));

    if (toggles) {
        const bool toTray = r.boolean(kOption, toggleKey(otToTray), false);
        // Tray mode is activated before the toggle is checked, and only when the setting is on.
        if (toTray)
            toggles->activateTrayMode();
        toggles->setToggleChecked(otToTray, toTray);
    }

    ServerMode = r.boolean(kGeneral, QStringLiteral("ServerMode"), false);
    LoginAccount = r.str(kLogin, QStringLiteral("Account"));
    LoginMessage = r.str(kServer, QStringLiteral("LoginMessage"));

    IncludeTime = r.boolean(kChat, QStringLiteral("IncludeTime"), false);
    FontName = r.str(kChat, QStringLiteral("FontName"), QStringLiteral("ＭＳ Ｐゴシック"));
    FontSize = r.integer(kChat, QStringLiteral("FontSize"), 9);

    WordReactionEnabled = r.boolean(kGeneral, QStringLiteral("WordReactionEnabled"), false);
    WRWords = r.str(kGeneral, QStringLiteral("WRWords"));
    const int way = r.integer(kGeneral, QStringLiteral("WRWay"), 0);
    // A value outside 0 to 3, such as 5, is stored as 0.
    WRWay = quint8((way >= 0 && way <= 3) ? way : 0);
    WRSound = r.str(kGeneral, QStringLiteral("WRSound"));
    WROnActive = r.boolean(kGeneral, QStringLiteral("WROnActive"), true);

    for (int i = 0; i < kSoundEventCount; ++i)
        EventSound[i].FileName = r.str(kSound, TEventSound::keyName(i));
    for (int i = 0; i < kSoundEventCount; ++i)
        EventSound[i].Enabled = r.boolean(kSound, TEventSound::keyName(i) + QLatin1String("Enabled"), false);

    ShowFTTab = r.boolean(kFileTransfer, QStringLiteral("ShowFTTab"), false);
    FTPort = r.integer(kFileTransfer, QStringLiteral("Port"), 5657);
    // The base folder is both the default for a missing key and the fallback for a present but
    // empty value.
    SaveDir = r.str(kFileTransfer, QStringLiteral("SaveDir"), baseFolder);
    if (SaveDir.isEmpty())
        SaveDir = baseFolder;

    ListenPort = r.integer(kServer, QStringLiteral("ListenPort"), 5656);
    MaxClients = r.integer(kServer, QStringLiteral("MaxClients"), 50);
    AutoStartServer = r.boolean(kServer, QStringLiteral("AutoStartServer"), false);
}

bool TOption::save(const QString &iniPath, const TOptionToggles *toggles) const
{
    IniDocument doc;
    // The existing file is loaded first, so sections and keys this save does not write, such as
    // InfoURL, PublicKey and Sound, are kept as they are.
    doc.load(iniPath);
    Writer w{doc};

    if (toggles) {
        for (int t = 0; t < kOptionToggleCount; ++t)
            w.boolean(kOption, toggleKey(TOptionToggle(t)), toggles->isToggleChecked(TOptionToggle(t)));
    }
    w.str(kOption, QStringLiteral("Profile"), profileToValue(Profile));
    w.boolean(kOption, QStringLiteral("EnterSend"), EnterSend);
    w.boolean(kOption, QStringLiteral("IdleCheck"), IdleCheck);
    w.integer(kOption, QStringLiteral("IdleTime"), IdleTime);

    // ClientMode is written as the inverse of ServerMode; load reads only ServerMode.
    w.boolean(kGeneral, QStringLiteral("ClientMode"), !ServerMode);
    w.boolean(kGeneral, QStringLiteral("ServerMode"), ServerMode);

    w.boolean(kAutoUpdate, QStringLiteral("Check"), UpdateCheck);
    w.integer(kAutoUpdate, QStringLiteral("Interval"), UpdateInterval);
    w.boolean(kAutoUpdate, QStringLiteral("AutoInstall"), AutoInstall);
    // An invalid date is written as zeroDate() in the same format load parses.
    w.str(kAutoUpdate, QStringLiteral("LastDate"), (LastDate.isValid() ? LastDate : zeroDate()).toString(kDateFormat));

    w.str(kChat, QStringLiteral("FontName"), FontName);
    w.integer(kChat, QStringLiteral("FontSize"), FontSize);
    w.boolean(kChat, QStringLiteral("IncludeTime"), IncludeTime);

    w.boolean(kGeneral, QStringLiteral("WordReactionEnabled"), WordReactionEnabled);
    w.str(kGeneral, QStringLiteral("WRWords"), WRWords);
    w.integer(kGeneral, QStringLiteral("WRWay"), WRWay);
    w.str(kGeneral, QStringLiteral("WRSound"), WRSound);
    w.boolean(kGeneral, QStringLiteral("WROnActive"), WROnActive);

    w.integer(kServer, QStringLiteral("ListenPort"), ListenPort);
    w.integer(kServer, QStringLiteral("MaxClients"), MaxClients);
    w.boolean(kServer, QStringLiteral("AutoStartServer"), AutoStartServer);
    w.str(kServer, QStringLiteral("LoginMessage"), LoginMessage);

    w.integer(kFileTransfer, QStringLiteral("Port"), FTPort);
    w.str(kFileTransfer, QStringLiteral("SaveDir"), SaveDir);
    w.boolean(kFileTransfer, QStringLiteral("ShowFTTab"), ShowFTTab);

    w.str(kTheme, QStringLiteral("ThemeName"), ThemeName);
    w.str(kTheme, QStringLiteral("RoomSkinPath"), RoomSkinPath);

    if (toggles) {
        // The LoginAccount field is never written. Login/Account changes only when the toggles
        // report a selected account.
        if (const std::optional<QString> account = toggles->selectedAccount())
            w.str(kLogin, QStringLiteral("Account"), *account);
    }
    return doc.save(iniPath);
}

bool TOption::saveSounds(const QString &iniPath) const
{
    IniDocument doc;
    doc.load(iniPath);
    Writer w{doc};
    // Paths and Enabled flags go under the same keys load reads, such as "SelfLogin" and
    // "SelfLoginEnabled".
    for (int i = 0; i < kSoundEventCount; ++i)
        w.str(kSound, TEventSound::keyName(i), EventSound[i].FileName);
    for (int i = 0; i < kSoundEventCount; ++i)
        w.boolean(kSound, TEventSound::keyName(i) + QLatin1String("Enabled"), EventSound[i].Enabled);
    return doc.save(iniPath);
}

TWindowPlacement TOption::loadWindowPlacement(const QString &iniPath, const QPoint &currentPos)
{
    Reader r;
    r.doc.load(iniPath);
    TWindowPlacement p;
    // Only a stored State of exactly 1 counts as maximised; any other value or a missing key does
    // not.
    p.Maximized = r.integer(kWindow, QStringLiteral("State"), 0) == 1;
    p.Left = r.integer(kWindow, QStringLiteral("Left"), currentPos.x());
    p.Top = r.integer(kWindow, QStringLiteral("Top"), currentPos.y());
    // Right and Bottom default to 0, so a file without a stored rectangle gives a placement whose
    // isEmpty() is true.
    p.Right = r.integer(kWindow, QStringLiteral("Right"), 0);
    p.Bottom = r.integer(kWindow, QStringLiteral("Bottom"), 0);
    return p;
}

bool TOption::saveWindowPlacement(const QString &iniPath, const TWindowPlacement &placement)
{
    IniDocument doc;
    doc.load(iniPath);
    Writer w{doc};
    w.integer(kWindow, QStringLiteral("State"), placement.Maximized ? 1 : 0);
    w.integer(kWindow, QStringLiteral("Left"), placement.Left);
    w.integer(kWindow, QStringLiteral("Top"), placement.Top);
    w.integer(kWindow, QStringLiteral("Right"), placement.Right);
    w.integer(kWindow, QStringLiteral("Bottom"), placement.Bottom);
    // Like save, this reloads the file and changes only the Window keys.
    return doc.save(iniPath);
}
