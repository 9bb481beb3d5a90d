#pragma once
// The settings of the program: the one TOption object, the base folder, the
// profile text and the nine event sounds, all kept in Zawameki.ini.
//
// Six settings are the check marks of the main window's option actions; the
// store reads and writes them through TOptionToggles, which the main window
// implements (tests use TOptionToggleValues).
#include <QDate>
#include <QPoint>
#include <QString>

#include <array>
#include <optional>

// ---------------------------------------------------------------------------
// Base folder: the current directory when the main window is created. Every
// file of the program lives in it.
void SetBaseFolder(const QString &folder);
QString BaseFolder();
// The base folder joined with a file name ("Zawameki.ini", "Accounts.ini", ...).
QString BaseFile(const QString &fileName);

inline constexpr const char *kSettingsFileName = "Zawameki.ini";

// ---------------------------------------------------------------------------
// Event sounds, in their fixed order.
enum TSoundEvent {
    seSelfLogin = 0,   // own login
    seSelfLogout,      // own logout (disconnection included)
    seLobbyLogin,      // another user logs in
    seLobbyLogout,     // another user logs out
    seRoomEnter,       // another user enters a room
    seRoomLeave,       // another user leaves a room
    sePrvMsg,          // private message received
    seFTReceive,       // file offer received
    seFTFinish,        // file reception finished
};
inline constexpr int kSoundEventCount = 9;

struct TSoundItem {
    QString FileName;      // empty when no sound is chosen
    bool Enabled = false;
    bool operator==(const TSoundItem &) const = default;
};

struct TEventSound {
    std::array<TSoundItem, kSoundEventCount> Items;  // the ordered list, indexed by TSoundEvent

    TSoundItem &operator[](int index) { return Items[size_t(index)]; }
    const TSoundItem &operator[](int index) const { return Items[size_t(index)]; }
    bool operator==(const TEventSound &) const = default;

    // Key names in the Sound section: path key, and path key + "Enabled".
    static QString keyName(int index);
};

// ---------------------------------------------------------------------------
// The six option toggles held as checked actions by the main window.
enum TOptionToggle {
    otAutoLogin = 0,     // ActAutoLogin,          Option/AutoLogin
    otRejectPrvMsg,      // ActRejectPrvMsg,       Option/RejectPrvMsg
    otToTray,            // ActToTrayOnMinimized,  Option/ToTray
    otTopMostOnMsg,      // ActTopMostOnMsg,       Option/TopMostOnMsg
    otRejectFile,        // ActRejectFile,         Option/RejectFile
    otMinimizeRoomWin,   // actMinimizeRoomWin,    Option/MinimizeRoomWin
};
inline constexpr int kOptionToggleCount = 6;

class TOptionToggles {
public:
    virtual ~TOptionToggles() = default;
    virtual bool isToggleChecked(TOptionToggle toggle) const = 0;
    virtual void setToggleChecked(TOptionToggle toggle, bool checked) = 0;
    // Called by load when ToTray is on: make the tray icon active in
    // minimise-to-tray mode (the toggle is checked separately).
    virtual void activateTrayMode() {}
    // The text of the entry selected in the lobby window's account box, or
    // nothing when no entry is selected (save then keeps Login/Account as is).
    virtual std::optional<QString> selectedAccount() const { return std::nullopt; }
};

// Plain holder of the six toggles (and the selected account), for tests and
// for code that has no main window.
struct TOptionToggleValues : TOptionToggles {
    std::array<bool, kOptionToggleCount> Checked{};
    std::optional<QString> SelectedAccount;
    int TrayActivations = 0;

    bool isToggleChecked(TOptionToggle t) const override { return Checked[size_t(t)]; }
    void setToggleChecked(TOptionToggle t, bool c) override { Checked[size_t(t)] = c; }
    void activateTrayMode() override { ++TrayActivations; }
    std::optional<QString> selectedAccount() const override { return SelectedAccount; }
};

// ---------------------------------------------------------------------------
// Main window placement: the restored (normal) rectangle and whether the
// window is maximised.
struct TWindowPlacement {
    bool Maximized = false;   // Window/State 1
    int Left = 192;
    int Top = 163;
    int Right = 0;
    int Bottom = 0;
    // No usable rectangle stored: the window keeps its designed position and
    // minimum size.
    bool isEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TWindowPlacement &) const = default;
};

// ---------------------------------------------------------------------------
class TOption {
public:
    // All fields empty or zero.
    TOption() = default;
    // Creates and, when iniPath is not empty, loads from it.
    TOption(const QString &iniPath, const QString &baseFolder, TOptionToggles *toggles);

    // Fills the settings, Profile, EventSound and (when given) the toggles
    // from the file, applying the defaults of every key.
    void load(const QString &iniPath, const QString &baseFolder, TOptionToggles *toggles);
    // Writes every setting except the Sound and Window sections; keeps every
    // other section and key of the file. False when the file cannot be written.
    bool save(const QString &iniPath, const TOptionToggles *toggles) const;
    // Writes the Sound section from EventSound (options dialog confirmation).
    bool saveSounds(const QString &iniPath) const;

    static TWindowPlacement loadWindowPlacement(const QString &iniPath, const QPoint &currentPos);
    static bool saveWindowPlacement(const QString &iniPath, const TWindowPlacement &placement);

    // The date LastDate reads as when missing or unreadable: the first
    // periodic update check is then due at once.
    static QDate zeroDate() { return QDate(1899, 12, 30); }

    // Profile text with real CR LF line breaks.
    QString Profile;
    TEventSound EventSound;

    // Fields, in the order of the settings.
    int LastOptionPage = 0;          // not kept
    bool ServerMode = false;         // General/ServerMode
    QString LoginAccount;            // Login/Account
    QString ServerAddress;           // not kept: copied from the chosen account
    int ServerPort = 0;              // not kept
    QString UserID;                  // not kept
    QString Password;                // not kept
    QString Nickname;                // not kept
    bool EnterSend = false;          // Option/EnterSend
    bool IdleCheck = false;          // Option/IdleCheck
    int IdleTime = 0;                // Option/IdleTime, minutes
    bool IncludeTime = false;        // Chat/IncludeTime
    QString FontName;                // Chat/FontName
    int FontSize = 0;                // Chat/FontSize, points
    bool WordReactionEnabled = false;// General/WordReactionEnabled
    QString WRWords;                 // General/WRWords
    quint8 WRWay = 0;                // General/WRWay, 0 to 3
    QString WRSound;                 // General/WRSound
    bool WROnActive = false;         // General/WROnActive
    bool UpdateCheck = false;        // AutoUpdate/Check
    int UpdateInterval = 0;          // AutoUpdate/Interval, days
    bool AutoInstall = false;        // AutoUpdate/AutoInstall
    QDate LastDate;                  // AutoUpdate/LastDate
    // Address of the update information file and base64 of the publisher's
    // Ed25519 public key. Read only: set by hand in the file, kept as written
    // by every save, empty by default (no update server, nothing installed).
    QString InfoURL;                 // AutoUpdate/InfoURL
    QString PublicKey;               // AutoUpdate/PublicKey
    int FTPort = 0;                  // FileTransfer/Port
    QString SaveDir;                 // FileTransfer/SaveDir
    bool ShowFTTab = false;          // FileTransfer/ShowFTTab
    int ListenPort = 0;              // Server/ListenPort
    int MaxClients = 0;              // Server/MaxClients
    QString LoginMessage;            // Server/LoginMessage, line breaks as backslash + "n"
    bool AutoStartServer = false;    // Server/AutoStartServer
    QString ThemeName;               // Theme/ThemeName
    QString RoomSkinPath;            // Theme/RoomSkinPath, carried unchanged
};
