#pragma once
// The main window: menus, the two toolbars, the pages (lobby, file transfer,
// game, log, server), the status bar, the tray icon and the alert window. It
// owns the lobby client, the lobby server, the settings and the black list,
// loads everything at creation and saves everything on an accepted close.
//
// Life: construct, FormCreate() (the creation steps), CreateStartWindows(),
// show() (the first showing applies theme, auto login and placement), close
// (question, then saving), destruction.
#include "BlackList.h"
#include "Option.h"
#include "PrvMsg.h"
#include "ZWFileTransfer.h"
#include "ZWCommon.h"
#include "ZWTheme.h"

#include <QDateTime>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QToolButton;
class TAlertWindow;
class TIdleStatusTarget;
class TIdleWatch;
class TLobbyPage;
class TLoginForm;
class TLoginMsgForm;
class TProfileForm;
struct TUserRow;
class TLogPage;
class TOptionForm;
class TRKRichEdit;
class TRKUpdate;
class TfrmUpdate;
class TConfigRoomForm;
class TRoomForm;
class TRoomListView;
struct TRoomRow;
struct TUser;
class TServerPage;
class TTransferPage;
class TWordReaction;
class TZWClient;
class TZWServer;
class TZWStatusBar;
struct TWindowPlacement;

class TMainForm : public QMainWindow, public TOptionToggles, public TThemeTarget {
    Q_OBJECT
public:
    static constexpr int DesignedLeft = 192;
    static constexpr int DesignedTop = 163;
    static constexpr int DesignedWidth = 600;
    static constexpr int DesignedHeight = 450;
    static constexpr int HintTime = 7000;
    static constexpr int StartWindowCount = 5;

    // The web pages of the help menu.
    static constexpr const char *HomePageUrl = "https://zawameki.example.net/";
    static constexpr const char *SupportBoardUrl = "https://zawameki.example.net/bbs/";

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- life
    // The creation steps: base folder, toolbar layout, accounts, settings,
    // account selection, server start, server tab, black list, update check.
    void FormCreate();
    // Creates the windows that live as long as this one (server message,
    // profile, login, room settings, room), calling step after each.
    void CreateStartWindows(const std::function<void()> &step);
    // Another start of the program asked this copy to come forward.
    void BringForward();
    // Called with the name of each creation, first-showing and saving step as it runs.
    std::function<void(const QString &step)> OnTrace;

    // ---- owned objects
    std::unique_ptr<TOption> Option;   // created by FormCreate
    TBlackList BlackList;
    TZWClient *ZWClient;
    TZWServer *ZWServer;

    // ---- frame controls
    QMenuBar *MenuBar;
    QMenu *mnConnect;
    QMenu *mnView;
    QMenu *mnSetting;
    QMenu *mnTheme;
    QMenu *mnSkin;
    QMenu *mnHelp;
    QToolBar *TBXToolbar1;   // "ログイン"
    QToolBar *TBXToolbar2;   // nickname
    QComboBox *cmbAccounts;
    QLineEdit *edNickname;
    QToolButton *btnChangeNick;
    QTabWidget *PageControl;
    TLobbyPage *LobbyPage;
    TTransferPage *FTPage;
    QWidget *TabGame;
    TLogPage *LogPage;
    TServerPage *ServerPage;
    TZWStatusBar *StatusBar;
    QSystemTrayIcon *TrayIcon;
    QMenu *PMnTray;
    QMenu *PMnChat;        // lobby chat view: コピー, すべてを選択, -, ログを保存
    QMenu *PMnRoomChat;    // room chat view: コピー, すべてを選択, -, ログを保存
    TAlertWindow *AlertWindow;
    std::unique_ptr<TRoomForm> RoomForm;   // a window of its own, owned by nobody on screen

    // ---- actions
    QAction *ActLogin;
    QAction *ActLogOut;
    QAction *ActExit;
    QAction *mnBlackList;
    QAction *ActOption;
    QAction *ActEditProfile;
    QAction *ActToTrayOnMinimized;
    QAction *ActAutoLogin;
    QAction *ActTopMostOnMsg;
    QAction *ActRejectPrvMsg;
    QAction *ActRejectFile;
    QAction *actMinimizeRoomWin;
    QAction *ActHomePage;
    QAction *ActSupportBoard;
    QAction *ActUpdate;
    QAction *ActAbout;
    QAction *ActRestore;     // tray: "元に戻す"
    QAction *actCopy;
    QAction *actSelectAll;
    QAction *actSaveLog;     // lobby chat
    QAction *actSaveRoomLog; // room chat
    QActionGroup *SkinGroup;

    // ---- option toggles (TOptionToggles)
    QAction *toggleAction(TOptionToggle toggle) const;
    bool isToggleChecked(TOptionToggle toggle) const override;
    void setToggleChecked(TOptionToggle toggle, bool checked) override;
    void activateTrayMode() override;
    std::optional<QString> selectedAccount() const override;

    // ---- accounts
    // Shows the account of that name as selected and copies its login values
    // and nickname; an unknown name (no server address) changes nothing.
    void SelectAccount(const QString &name);

    // ---- tray
    // Minimise-to-tray mode: while on, minimising hides the window and shows the icon.
    void SetTrayMode(bool on);
    bool TrayMode() const { return m_trayMode; }
    // Removes the icon, restores the window and brings it to the foreground.
    void RestoreFromTray();

    // ---- pages and status
    void SetServerTabShown(bool shown);
    bool ServerTabShown() const;
    // Repaints the status bar (server or login state changed).
    void UpdateStatusBar();

    // ---- skins ("スキン" menu)
    // Switches the toolbars and docks to the named style; false (and nothing
    // changes) for a name that is not offered.
    bool SetSkin(const QString &name);
    QString CurrentSkin() const { return m_skin; }

    // ---- chat logs
    // Asks for a file and writes the view's lines to it; a failure is told
    // with "ログを保存できませんでした". False when nothing was saved.
    bool SaveChatLog(TRKRichEdit *view);

    // ---- window placement
    TWindowPlacement CurrentPlacement() const;
    void ApplyPlacement(const TWindowPlacement &placement);

    // ---- periodic update check
    // Starts the update check when `Interval` days or more have passed since
    // LastDate (which becomes today). True when it was started.
    bool PeriodicUpdateCheck(const QDate &today);

    // ---- close
    // The question asked before closing while users are logged in to the server.
    static QString CloseQuestion();
    // True when closing may go on (asks when the server has users).
    bool FormCloseQuery();
    // Saves everything, in order: black list, settings, the account's nickname,
    // window placement, toolbar layout.
    void SaveAll();

    // ---- transfer
    // The transfer manager FTMan, the action "ファイルを送信" of the user and
    // member lists, the offer windows and the transfer page's handlers
    // (MainFormTransfer.cpp).
    TZWFTManager *FTMan = nullptr;
    QAction *actSendFile = nullptr;
    // Connects the transfer manager's events, the client's file offers and the
    // transfer page's controls; run once by the constructor.
    void wireTransfer();
    // Creation step: the manager takes the transfer port and the save folder.
    void FormCreateTransfer();
    // Destruction: no transfer event reaches the windows any more.
    void unwireTransfer();
    // The user the shared user actions work on: the member list's selection
    // when the room window's menu raised the action, else the user list's.
    // Set by the lobby and room areas; empty: nobody selected.
    std::function<QByteArray()> UserActionTargetID;
    void actSendFileExecute();
    // Asks for a file and offers it to the user with that ID.
    void SendFileTo(const QByteArray &id);
    void ZWClientFileSent(TZWClient *Sender, const TFTInfo &AFTInfo);
    void FTManAddTask(TFTThread *Sender, const TFTInfo &AFTInfo, TFTMode Task);
    void FTManProgress(TFTThread *Sender, qint64 Total, int Percent, const QString &PassTime,
                       const QString &RemainTime, const QString &Rate);
    void FTManTransBegin(TFTThread *Sender, TFTMode Mode);
    void FTManTransEnd(TFTThread *Sender, qint64 Total, int Percent);
    void FTManListenError(TZWFTManager *Sender, const QString &Message);
    void mnOpenFTFileClick();
    void mnCancelFTJobClick();
    void mnClearFTJobClick();
    void btnClearFTCompleteClick();
    void btnClearFTInCompleteClick();
    void btnOpenFTDirClick();
    void btnFTConfigClick();
    // The options dialog's page index of "ファイル転送".
    static constexpr int OptionPageFileTransfer = 4;

    // ---- theme
    // Themes, event sounds, word reaction, comment-check flashing and away on
    // idle (MainFormTheme.cpp, MainFormAttention.cpp).
    std::unique_ptr<TZWTheme> Theme;              // its apply notification runs ThemeApply
    QActionGroup *ThemeGroup = nullptr;           // the entries of the "テーマ" menu
    std::unique_ptr<TWordReaction> WordReaction;  // acts on this window
    std::unique_ptr<TIdleStatusTarget> IdleTarget;   // the status box and the client, for the idle check
    std::unique_ptr<TIdleWatch> IdleWatch;        // idle timer and tracker of a login
    // Creation step: the word reaction configured from the settings, the theme manager.
    void FormCreateTheme();
    // Fills the "テーマ" menu with the installed themes, the one named by
    // ThemeName checked (first showing, options dialog confirmed).
    void FillThemeMenu();
    // Unpacks and reads the theme; the windows change when its notification
    // arrives from the event queue. False when the theme cannot be read.
    bool ApplyThemeNamed(const QString &name);
    // The theme manager's apply notification.
    void ThemeApply(TZWTheme *Sender);
    // TThemeTarget: the apply steps on this window's controls and the room window.
    void setToolbarSkin(const QString &skinName) override;
    bool setRoomListPicture(const QString &path) override;
    void setRoomListSelection(const QColor &selected, const QColor &hotTrack) override;
    void setServerMessageColors(const QColor &back, const QColor &text) override;
    bool loadRoomSkin(const TZWTheme &theme) override;
    void setThemeName(const QString &name) override;
    void setViewColors(const QColor &chatBack, const QColor &roomListBack, const QColor &roomListText) override;
    // Event sound `index` (a TSoundEvent): plays when its entry is enabled and has a file.
    void PlaySoundEvent(int index);
    // Takes the word reaction's settings again (creation, options dialog confirmed).
    void ConfigureWordReaction();
    // A lobby chat line from a user who is not black-listed (the message only,
    // not the sender): word reaction, then the lobby's comment-check flash.
    void LobbyChatAttention(const QString &chatMes);
    // A room chat line: word reaction, then the room window's comment-check flash.
    void RoomChatAttention(const QString &chatMes);
    // Away on idle: started at login, stopped at logout; options confirmed
    // while logged in follow the new IdleCheck and IdleTime.
    void IdleLogin();
    void IdleLogout();
    void IdleOptionsChanged();

    // ---- rooms
    // The room list on the lobby page, opening and entering rooms, the room
    // settings dialog and the own room's traffic passed on to the room window
    // (MainFormRooms.cpp).
    TRoomListView *lvRooms = nullptr;
    std::unique_ptr<TConfigRoomForm> ConfigRoomForm;   // a start window; keeps RoomNames.ini
    // Puts the room list on the lobby page and connects the client's room
    // events; run once by the constructor.
    void wireRooms();
    // Start windows: the room settings dialog (name history read), and the
    // room window given the client, the dialog and the shared menus.
    void CreateConfigRoomForm();
    void SetUpRoomForm();
    // Login: the room window closed, its input line enabled, 100 vacant rows.
    void RoomsLogin();
    // End of the connection: the room window closed, its input line
    // disabled, the room list emptied.
    void RoomsLogout();
    void RoomListReset();
    void RoomListClear();
    // The room part of a user notification, called by the lobby's handler for
    // every kind: a new nickname renames the room member.
    void RoomsUserNotify(TUser *AUser, TUNItem UNType);
    QString lvRoomsGetHint(const TRoomRow &row) const;
    void lvRoomsDblClick();
    void ZWClientRoomNotify(TZWClient *Sender, const TRoomPayload &ARoom, int Stat);
    void ZWClientRoomInOut(TZWClient *Sender, TUser *AUser, const QString &InOut);
    void ZWClientRoomUsers(TZWClient *Sender, const QList<QByteArray> &UserList);
    void ZWClientRoomChat(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes);
    void ZWClientSetLeader(TZWClient *Sender, TUser *NewLeader);

    // ---- server (and options)
    // The "サーバ" page's server events and the options dialog
    // (MainFormServer.cpp, MainFormOption.cpp).
    // Binds the lobby server's five events and "オプション(&O)"; run once by the constructor.
    void wireServer();
    void ZWServerServerStart(TZWServer *Sender);
    void ZWServerServerStop(TZWServer *Sender);
    void ZWServerLogin(TZWServer *Sender, const QByteArray &ID, const QByteArray &Nick);
    void ZWServerLogOut(TZWServer *Sender, const QByteArray &ID);
    void ZWServerNickChanged(TZWServer *Sender, const QByteArray &ID, const QByteArray &NewNick);
    // "オプション(&O)": the options dialog on the page last confirmed in this run.
    void ActOptionExecute();
    // Opens the options dialog modally on that page (-1: the page last
    // confirmed); true when it was confirmed.
    bool ShowOptionForm(int page = -1);
    // Called with each options dialog right before it is shown (tests drive it).
    std::function<void(TOptionForm *form)> OnOptionFormShow;
    // Refills the account box from Accounts.ini and selects the account named
    // by Login/Account again (options dialog confirmed).
    void ReloadAccountBox();

    // ---- update
    // "アップデート", the update window and the updater's events (MainFormUpdate.cpp).
    TRKUpdate *Updater = nullptr;
    // Creates the updater and binds its events and "アップデート"; run once by the constructor.
    void wireUpdate();
    // The update window while one exists (held in the updater's Tag), else nullptr.
    TfrmUpdate *UpdateWindow() const;
    // "アップデート": shows the update window and runs the whole check with
    // the update settings (server address, public key, automatic installation).
    void actCheckUpdateExecute();
    // "アップデート" is enabled only while no update window exists and no check runs.
    void actCheckUpdateUpdate();
    void UpdaterNoUpdate();
    void UpdaterConfirmDL(const QString &NewVer, bool &DoDL);
    // Starts the verified installer, then closes through the normal close path.
    void UpdaterAfterDL();
    void UpdaterProgress(qint64 FileSize, qint64 Received);
    void UpdaterLog(const QString &LogMsg);
    // True once the check at start (main window not shown yet) has started
    // the installer: the program then ends without showing its main window.
    bool UpdateEndsStart() const { return m_updateEndsStart; }
    // The question before downloading version newVer.
    static QString UpdateQuestion(const QString &newVer);
    static QString UpdateStartFailedText();

    // ---- lobby
    // The lobby page's users, chat, status and greeting, the login flow, the
    // nickname box, the black list, profiles and private messages
    // (MainFormLobby.cpp).
    std::unique_ptr<TPrvMsgManager> PrvMsg;
    TLoginForm *LoginForm = nullptr;         // login wait window
    TLoginMsgForm *LoginMsgForm = nullptr;   // server-message window
    TProfileForm *ProfileForm = nullptr;     // the profile view window
    QMenu *PMnLvUsers = nullptr;             // the user list's context menu
    QAction *actSendMessage = nullptr;
    QAction *actCopyNick = nullptr;
    QAction *actAddBlackList = nullptr;
    QAction *actShowProfile = nullptr;
    QAction *actClearChatLog = nullptr;      // in the chat input line's context menu
    QMenu *PMnBlackList = nullptr;
    QAction *mnDelBLItem = nullptr;
    QAction *mnDelBLAll = nullptr;
    // Clock and locale of the log lines and the chat time suffix.
    std::function<QDateTime()> LobbyClock;
    QLocale LogLocale;
    // Login errors reported so far (an attempt refused at once opens no wait window).
    int LoginErrorCount = 0;
    // Binds the client's lobby events and the lobby controls; run once by the constructor.
    void wireLobby();
    // Log line: "mm/dd h:mm:ss: text" appended to the log page.
    void AddLog(const QString &line);
    static QString LogLine(const QDateTime &now, const QLocale &locale, const QString &line);
    // " (m/d h:nn)" when Chat/IncludeTime is on, else empty.
    QString ChatTimeSuffix() const;
    static QString ChatTimeSuffixAt(const QDateTime &now);
    static QString UserCountText(int count);              // "3 人がログイン中"
    static QString LoginErrorText(int error);             // the box text of a login result
    static QString LoggedInCaption(const QByteArray &id, const QByteArray &nick);
    const TUserRow *FindUserRow(const QByteArray &id) const;
    // The user the shared user actions may act on: the target's ID unless it is the own one.
    QByteArray UserActionTarget() const;
    void UpdateUserActions();      // actOnLvUserUpdate
    void UpdateLoginActions();     // ActLoginUpdate, ActLogOutUpdate
    void RefreshBlackList();       // the panel shows BlackList
    void ChangeNickname(const QString &typed);
    void ZWClientLogin(TZWClient *Sender);
    void ZWClientLogOut(TZWClient *Sender);
    void ZWClientLoginError(TZWClient *Sender, int Error);
    void ZWClientChat(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes);
    void ZWClientPrivateMessage(TZWClient *Sender, const QByteArray &FromID, const QByteArray &ChatMes);
    void ZWClientUserList(TZWClient *Sender, const std::vector<std::unique_ptr<TUser>> &UserList);
    void ZWClientUserLogin(TZWClient *Sender, TUser *NewUser);
    void ZWClientUserLogout(TZWClient *Sender, TUser *DelUser);
    void ZWClientUserNotify(TZWClient *Sender, TUser *AUser, TUNItem UNType);
    void ZWClientError(TZWClient *Sender, int ErrorCode, const QByteArray &Msg);
    void ZWClientLoginMsg(TZWClient *Sender, const QByteArray &AMsg);
    void ZWClientProfile(TZWClient *Sender, TUser *AUser, const QByteArray &Profile);
    void EdCommentKeyDown();
    void cmbStatSelect(int index);
    void REditSvrMsgMouseDown();
    void actCopyNickExecute();
    void actClearChatLogExecute();
    void actSendMessageExecute();
    void ActLoginExecute();
    void ActLogOutExecute();
    void btnChangeNickClick();
    void edNicknameAcceptText();
    void actAddBlackListExecute();
    void PMnBlackListPopup();
    void mnDelBLItemClick();
    void mnDelBLAllClick();
    void actEditProfileExecute();
    void actShowProfileExecute();

Q_SIGNALS:
    // An accepted close: everything is saved and the program may end.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolbars();
    void buildPages();
    void buildTray();
    void FormShow();
    void ApplicationMinimized();
    void FillSkinMenu();
    void LoadToolbarLayout();
    void SaveToolbarLayout();
    void LoadAccounts();
    void StartUpdateCheck();
    void ApplyHintTime();
    TRKRichEdit *popupTarget() const;
    void trace(const QString &step);

    bool m_created = false;
    bool m_shown = false;
    bool m_trayMode = false;
    bool m_closing = false;
    QString m_skin;
    QPointer<TRKRichEdit> m_popupView;

    // ---- update
    void CloseUpdateWindow();
    void ForgetUpdateWindow();
    QWidget *UpdateBoxParent();
    bool m_updateEndsStart = false;
};
