/*
 * The application's main window. The constructor makes the client and server objects, then builds
 * the actions, pages, menus, toolbars, status bar, tray and alert window in a set order.
 * FormCreate loads files and settings once, and the first showEvent runs FormShow once for skins,
 * themes, auto login and placement. closeEvent asks before closing while people are logged in,
 * then saves everything once. Most settings flow through Option, which exists only after
 * FormCreate, so methods that read it check for null.
 */
#include "MainForm.h"

#include "AboutForm.h"
#include "Accounts.h"
#include "AlertWindow.h"
#include "ConfigRoomForm.h"
#include "ByteLimitValidator.h"
#include "IdleTracker.h"
#include "Dialogs.h"
#include "LobbyPage.h"
#include "LogPage.h"
#include "Platform.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "ServerPage.h"
#include "WordReaction.h"
#include "Skins.h"
#include "ToolbarLayout.h"
#include "TransferPage.h"
#include "ZWClient.h"
#include "ZWIcons.h"
#include "ZWServer.h"
#include "ZWStatusBar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// A hint "short|long" gives the tooltip the short part and the status bar the long one.
void setHint(QAction *action, const QString &hint)
{
    // Only the first '|' splits the hint. For example, "コピー|選択範囲をクリップボードにコピー" gives the tooltip
    // "コピー" and the status tip the rest, while a hint without '|' goes to both.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar >= 0 ? hint.left(bar) : hint);
    action->setStatusTip(bar >= 0 ? hint.mid(bar + 1) : hint);
}

void setHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// The object name comes from the given C string, which the layout and style code can find it by.
// An empty hint leaves both tips unset.
QAction *makeAction(QObject *parent, const char *name, const QString &text, const QString &hint = {},
                    bool checkable = false)
{
    auto *a = new QAction(text, parent);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        setHint(a, hint);
    a->setCheckable(checkable);
    return a;
}
}  // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("ザワメキβ"));
    setWindowIcon(AppIcon());
    setMinimumSize(DesignedWidth, DesignedHeight);
    // The designed size is also the minimum, so the window can only grow from its first geometry.
    setGeometry(DesignedLeft, DesignedTop, DesignedWidth, DesignedHeight);

    ZWClient = new TZWClient(this);
    ZWServer = new TZWServer(this);
    // The server object gets its listen port and client limit from its own constants, and
    // anonymous mode is on.
    ZWServer->SetListenPort(TZWServer::DefaultListenPort);
    ZWServer->SetMaxClients(TZWServer::MaxClientsLimit);
    ZWServer->SetAnonymous(true);

    // The order matters: buildMenus needs LobbyPage's black-list dock, so buildPages comes first;
    // buildToolbars and buildMenus place actions that buildActions made.
    buildActions();
    buildPages();
    wireTransfer();
    wireRooms();
    wireServer();
    wireUpdate();
    buildMenus();
    buildToolbars();
    wireLobby();

    StatusBar = new TZWStatusBar(this);
    // The status bar reads these callbacks each time it draws, so it always shows live state
    // rather than copies.
    StatusBar->ServerTabShown = [this] { return ServerTabShown(); };
    StatusBar->ServerRunning = [this] { return ZWServer->Active(); };
    StatusBar->LoggedIn = [this] { return ZWClient->LoggedIn(); };
    setStatusBar(StatusBar);

    buildTray();
    AlertWindow = new TAlertWindow(this);
    // Run last, so every widget built above, the status bar and the alert window included, gets
    // the tooltip time.
    ApplyHintTime();
}

TMainForm::~TMainForm()
{
    // Teardown order: transfer wiring is undone first, then the room window is released, then the
    // settings object.
    unwireTransfer();
    // Destruction: the settings, the lists and the windows of this one.
    RoomForm.reset();
    Option.reset();
}

void TMainForm::trace(const QString &step)
{
    // Steps are only reported when a trace callback is set; otherwise nothing happens.
    if (OnTrace)
        OnTrace(step);
}

// ---------------------------------------------------------------------------
// Building the frame

void TMainForm::buildActions()
{
    ActLogin = makeAction(this, "ActLogin", QStringLiteral("ログイン"), QStringLiteral("ログインします"));
    ActLogin->setIcon(LoginIcon());
    ActLogOut = makeAction(this, "ActLogOut", QStringLiteral("ログアウト"), QStringLiteral("ログアウトします"));
    ActLogOut->setIcon(LogoutIcon());
    ActExit = makeAction(this, "ActExit", QStringLiteral("終了(&X)"), QStringLiteral("ザワメキを終わらせます"));
    ActOption = makeAction(this, "ActOption", QStringLiteral("オプション(&O)"));
    ActEditProfile = makeAction(this, "ActEditProfile", QStringLiteral("プロフィール編集"),
                                QStringLiteral("他のユーザーに公開される自分のプロフィールを編集します"));
    ActToTrayOnMinimized = makeAction(this, "ActToTrayOnMinimized", QStringLiteral("最小化時にタスクトレイに入れる"),
                                      QStringLiteral("ウィンドウを最小化したときタスクトレイに入ります"), true);
    ActAutoLogin = makeAction(this, "ActAutoLogin", QStringLiteral("起動と同時にログインする"),
                              QStringLiteral("起動時にロビーにログインします"), true);
    ActTopMostOnMsg = makeAction(this, "ActTopMostOnMsg",
                                 QStringLiteral("プライベートメッセージ受信時、ロビーウィンドウを最前面に表示"),
                                 QStringLiteral("プライベートメッセージを受信した時、ザワメキをアクティブにします"), true);
    // Bringing the window to the front on a private message is on by default; the other toggles
    // start off.
    ActTopMostOnMsg->setChecked(true);
    ActRejectPrvMsg = makeAction(this, "ActRejectPrvMsg", QStringLiteral("プライベートメッセージの受信拒否"),
                                 QStringLiteral("プライベートメッセージの受信をしません"), true);
    ActRejectFile = makeAction(this, "ActRejectFile", QStringLiteral("ファイル受信拒否"),
                               QStringLiteral("ファイルの受信をしません"), true);
    actMinimizeRoomWin = makeAction(this, "actMinimizeRoomWin",
                                    QStringLiteral("メインウィンドウと連動して部屋ウィンドウを最小化"),
                                    QStringLiteral("メインウィンドウが最小化されたとき、部屋ウィンドウも最小化します"), true);
    ActHomePage = makeAction(this, "ActHomePage", QStringLiteral("ザワメキのホームページ"),
                             QStringLiteral("ザワメキのホームページを開きます。最新情報などを確認できます"));
    ActSupportBoard = makeAction(this, "ActSupportBoard", QStringLiteral("ザワメキのサポート掲示板"),
                                 QStringLiteral("ザワメキのサポート掲示板を開きます。質問・意見はここでどうぞ"));
    ActUpdate = makeAction(this, "ActUpdate", QStringLiteral("アップデート"), QStringLiteral("ザワメキのアップデートをします"));
    ActAbout = makeAction(this, "ActAbout", QStringLiteral("バージョン情報(&A)"),
                          QStringLiteral("ザワメキのバージョン情報を見ます"));
    ActRestore = makeAction(this, "ActRestore", QStringLiteral("元に戻す"), QStringLiteral("タスクトレイから復帰します"));
    actCopy = makeAction(this, "actCopy", QStringLiteral("コピー(&C)"),
                         QStringLiteral("コピー|選択範囲をクリップボードにコピー"));
    actCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Widget context keeps Ctrl+C and Ctrl+A from being taken from the whole window.
    actCopy->setShortcutContext(Qt::WidgetShortcut);
    actSelectAll = makeAction(this, "actSelectAll", QStringLiteral("すべてを選択(&A)"),
                              QStringLiteral("すべてを選択|ドキュメント全体を選択する"));
    actSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    actSelectAll->setShortcutContext(Qt::WidgetShortcut);
    actSaveLog = makeAction(this, "actSaveLog", QStringLiteral("ログを保存"));
    actSaveRoomLog = makeAction(this, "actSaveRoomLog", QStringLiteral("ログを保存"),
                                QStringLiteral("部屋のチャットのログを保存します"));

    // Exit goes through close, so closeEvent's question and saving still run.
    connect(ActExit, &QAction::triggered, this, &QWidget::close);
    connect(ActToTrayOnMinimized, &QAction::triggered, this, [this](bool checked) { SetTrayMode(checked); });
    connect(ActHomePage, &QAction::triggered, this,
            [] { Platform::instance().openUrl(QUrl(QString::fromLatin1(HomePageUrl))); });
    connect(ActSupportBoard, &QAction::triggered, this,
            [] { Platform::instance().openUrl(QUrl(QString::fromLatin1(SupportBoardUrl))); });
    connect(ActAbout, &QAction::triggered, this, [this] {
        TAboutForm about(this);
        about.exec();
    });
    connect(ActRestore, &QAction::triggered, this, &TMainForm::RestoreFromTray);
    connect(actCopy, &QAction::triggered, this, [this] {
        if (TRKRichEdit *view = popupTarget())
            view->copy();
    });
    connect(actSelectAll, &QAction::triggered, this, [this] {
        if (TRKRichEdit *view = popupTarget())
            view->selectAll();
    });
    // The lobby menu always saves the lobby chat; the room menu below saves whatever view
    // popupTarget gives.
    connect(actSaveLog, &QAction::triggered, this, [this] { SaveChatLog(LobbyPage->REditChat); });
    connect(actSaveRoomLog, &QAction::triggered, this, [this] {
        if (TRKRichEdit *view = popupTarget())
            SaveChatLog(view);
    });
}

void TMainForm::buildMenus()
{
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    setMenuBar(MenuBar);

    mnConnect = MenuBar->addMenu(QStringLiteral("接続(&C)"));
    mnConnect->setObjectName(QStringLiteral("mnConnect"));
    mnConnect->addAction(ActLogin);
    mnConnect->addAction(ActLogOut);
    mnConnect->addSeparator();
    mnConnect->addAction(ActExit);

    mnView = MenuBar->addMenu(QStringLiteral("表示(&V)"));
    mnView->setObjectName(QStringLiteral("mnView"));
    // The panel's own show/hide action: its check mark follows the panel
    // however it is shown or hidden (menu, close button, layout file).
    mnBlackList = LobbyPage->DPnlBlackList->toggleViewAction();
    mnBlackList->setObjectName(QStringLiteral("mnBlackList"));
    mnBlackList->setText(QStringLiteral("ブラックリスト"));
    mnView->addAction(mnBlackList);

    mnSetting = MenuBar->addMenu(QStringLiteral("設定(&O)"));
    mnSetting->setObjectName(QStringLiteral("mnSetting"));
    mnSetting->addAction(ActOption);
    mnSetting->addAction(ActEditProfile);
    mnSetting->addSeparator();
    mnTheme = mnSetting->addMenu(QStringLiteral("テーマ"));
    mnTheme->setObjectName(QStringLiteral("mnTheme"));
    mnSkin = mnSetting->addMenu(QStringLiteral("スキン"));
    mnSkin->setObjectName(QStringLiteral("mnSkin"));
    SkinGroup = new QActionGroup(this);
    // Exclusive grouping keeps at most one skin checked; FillSkinMenu fills the group.
    SkinGroup->setExclusive(true);
    mnSetting->addSeparator();
    for (QAction *a : {ActToTrayOnMinimized, ActAutoLogin, ActTopMostOnMsg, ActRejectPrvMsg, ActRejectFile,
                       actMinimizeRoomWin})
        mnSetting->addAction(a);

    mnHelp = MenuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    mnHelp->addAction(ActHomePage);
    mnHelp->addAction(ActSupportBoard);
    mnHelp->addSeparator();
    mnHelp->addAction(ActUpdate);
    mnHelp->addAction(ActAbout);

    // Builds one context menu around the shared copy and select-all actions, with its own save
    // action last.
    auto chatMenu = [this](const char *name, QAction *save) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        menu->addAction(actCopy);
        menu->addAction(actSelectAll);
        menu->addSeparator();
        menu->addAction(save);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // The target view is read from the menu's "zwPopupView" property each time the menu
            // opens. Copy is enabled only when that view has a selection, and select-all only when
            // its document has text.
            m_popupView = qobject_cast<TRKRichEdit *>(menu->property("zwPopupView").value<QObject *>());
            const bool any = m_popupView && !m_popupView->document()->isEmpty();
            actCopy->setEnabled(m_popupView && m_popupView->textCursor().hasSelection());
            actSelectAll->setEnabled(any);
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // Actions run after the menu hides; keep the target until then.
            QTimer::singleShot(0, this, [this] {
                // Both shared actions are turned back on afterwards, so their shortcuts are not
                // left disabled by the menu's last check.
                actCopy->setEnabled(true);
                actSelectAll->setEnabled(true);
            });
        });
        return menu;
    };
    PMnChat = chatMenu("PMnChat", actSaveLog);
    PMnRoomChat = chatMenu("PMnRoomChat", actSaveRoomLog);
    // Only the lobby chat gets PMnChat here; PMnRoomChat is kept for room chat views.
    LobbyPage->REditChat->setPopupMenu(PMnChat);
}

void TMainForm::buildToolbars()
{
    TBXToolbar1 = new QToolBar(QStringLiteral("ログイン"), this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TBXToolbar1->setIconSize(QSize(16, 16));
    auto *lbAccount = new QLabel(QStringLiteral(" アカウント "), TBXToolbar1);
    lbAccount->setObjectName(QStringLiteral("lbAccount"));
    TBXToolbar1->addWidget(lbAccount);
    cmbAccounts = new QComboBox(TBXToolbar1);
    cmbAccounts->setObjectName(QStringLiteral("cmbAccounts"));
    cmbAccounts->setEditable(false);
    cmbAccounts->setFixedWidth(140);
    QFont bold = cmbAccounts->font();
    bold.setBold(true);
    cmbAccounts->setFont(bold);
    setHint(cmbAccounts, QStringLiteral("ログインするアカウントを選んでください"));
    TBXToolbar1->addWidget(cmbAccounts);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActLogin);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActLogOut);
    // The logout button shows its text only, while the login button shows icon and text.
    if (auto *b = qobject_cast<QToolButton *>(TBXToolbar1->widgetForAction(ActLogOut)))
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, TBXToolbar1);

    TBXToolbar2 = new QToolBar(QStringLiteral("ニックネーム"), this);
    TBXToolbar2->setObjectName(QStringLiteral("TBXToolbar2"));
    auto *lbNick = new QLabel(QStringLiteral(" ニックネーム "), TBXToolbar2);
    lbNick->setObjectName(QStringLiteral("lbNickname"));
    TBXToolbar2->addWidget(lbNick);
    edNickname = new QLineEdit(TBXToolbar2);
    edNickname->setObjectName(QStringLiteral("edNickname"));
    edNickname->setFixedWidth(120);
    // Nicknames are limited to 30 bytes, not 30 characters.
    edNickname->setValidator(new TByteLimitValidator(30, edNickname));
    setHint(edNickname, QStringLiteral("ニックネームを変更できます"));
    TBXToolbar2->addWidget(edNickname);
    btnChangeNick = new QToolButton(TBXToolbar2);
    btnChangeNick->setObjectName(QStringLiteral("btnChangeNick"));
    btnChangeNick->setText(QStringLiteral("変更"));
    TBXToolbar2->addWidget(btnChangeNick);
    // The break puts the nickname toolbar on its own row under the account toolbar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, TBXToolbar2);

    // activated fires only on a user's choice, so setting the index in code does not call
    // SelectAccount again.
    connect(cmbAccounts, &QComboBox::activated, this, [this](int index) {
        SelectAccount(cmbAccounts->itemText(index));
    });
}

void TMainForm::buildPages()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    LobbyPage = new TLobbyPage(this, PageControl);
    FTPage = new TTransferPage(this, PageControl);
    TabGame = new QWidget(PageControl);
    TabGame->setObjectName(QStringLiteral("TabGame"));
    LogPage = new TLogPage(PageControl);
    ServerPage = new TServerPage(this, PageControl);
    PageControl->addTab(LobbyPage, QStringLiteral("ロビー"));
    PageControl->addTab(FTPage, QStringLiteral("ファイル転送"));
    PageControl->addTab(TabGame, QStringLiteral("ゲーム"));
    PageControl->addTab(LogPage, QStringLiteral("ログ"));
    PageControl->addTab(ServerPage, QStringLiteral("サーバ"));
    // The game and server tabs exist but are hidden; SetServerTabShown shows the server tab.
    PageControl->setTabVisible(PageControl->indexOf(TabGame), false);
    PageControl->setTabVisible(PageControl->indexOf(ServerPage), false);
    setCentralWidget(PageControl);

    // Dock layout work that needs a visible page is finished here on its first show.
    connect(LobbyPage, &TLobbyPage::firstShown, this, [this] {
        ToolbarLayout::Items items;
        items.panelHost = LobbyPage;
        items.panels = LobbyPage->dockPanels();
        ToolbarLayout::finishOnShow(items);
    });
}

void TMainForm::buildTray()
{
    PMnTray = new QMenu(this);
    PMnTray->setObjectName(QStringLiteral("PMnTray"));
    PMnTray->addAction(ActRestore);
    PMnTray->addSeparator();
    PMnTray->addAction(ActExit);
    TrayIcon = new QSystemTrayIcon(AppIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(QStringLiteral("ザワメキ"));
    TrayIcon->setContextMenu(PMnTray);
    // Only a double click restores; a single click does nothing, and the right-click menu offers
    // restore and exit.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            RestoreFromTray();
    });
}

void TMainForm::ApplyHintTime()
{
    // Widgets without tooltip text are skipped.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            w->setToolTipDuration(HintTime);
    // Every tool button in the two toolbars gets the time, even if its tooltip is still empty at
    // this point.
    for (QToolBar *bar : {TBXToolbar1, TBXToolbar2})
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            b->setToolTipDuration(HintTime);
}

// ---------------------------------------------------------------------------
// Creation, first showing, closing

void TMainForm::FormCreate()
{
    // Guarded so that a second call does nothing.
    if (m_created)
        return;
    m_created = true;

    trace(QStringLiteral("base folder"));
    // The base folder comes first, because every BaseFile path below depends on it.
    SetBaseFolder(QDir::currentPath());

    // The transfer list, the room list, the private-message manager and the
    // user list are created by their pages.
    trace(QStringLiteral("hint time"));
    ApplyHintTime();

    // The nine event-sound entries live in the settings object, in their fixed order.
    trace(QStringLiteral("toolbar layout"));
    LoadToolbarLayout();

    trace(QStringLiteral("accounts"));
    LoadAccounts();

    trace(QStringLiteral("settings"));
    // The settings object exists only from here on; SelectAccount copies account data into it only
    // when it is set.
    Option = std::make_unique<TOption>(BaseFile(QString::fromLatin1(kSettingsFileName)), BaseFolder(), this);

    trace(QStringLiteral("select account"));
    // Without a saved account, none stays selected after LoadAccounts.
    if (!Option->LoginAccount.isEmpty())
        SelectAccount(Option->LoginAccount);

    // The server starts on its own only when server mode and auto start are both set.
    if (Option->ServerMode && Option->AutoStartServer) {
        trace(QStringLiteral("start server"));
        ServerPage->btnStartServerClick();
    }

    trace(QStringLiteral("server tab"));
    SetServerTabShown(Option->ServerMode);

    trace(QStringLiteral("black list"));
    // Cleared before loading, so the list holds only the file's entries.
    BlackList.clear();
    BlackList.load(BaseFile(QString::fromLatin1(kBlackListFileName)));
    RefreshBlackList();

    trace(QStringLiteral("update check"));
    // Runs after Option exists, because PeriodicUpdateCheck returns false without it.
    PeriodicUpdateCheck(QDate::currentDate());

    // The transfer manager takes the transfer port and the save folder.
    FormCreateTransfer();

    // The word reaction and the theme manager.
    FormCreateTheme();
}

void TMainForm::CreateStartWindows(const std::function<void()> &step)
{
    // Server-message window, profile window, login window, room settings
    // window: created here by their units as they are built.
    for (int i = 0; i < StartWindowCount - 1; ++i)
        if (step)
            step();
    // The step callback runs StartWindowCount − 1 times before the room windows and once after, so
    // StartWindowCount times in all.
    CreateConfigRoomForm();
    // The room window is created only if none exists yet.
    if (!RoomForm)
        RoomForm = std::make_unique<TRoomForm>();
    SetUpRoomForm();
    if (step)
        step();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs FormShow only on the first show; later restores from the tray do not repeat it.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    trace(QStringLiteral("skin menu"));
    FillSkinMenu();
    FillThemeMenu();
    // With no settings yet, the theme is applied with an empty name.
    ApplyThemeNamed(Option ? Option->ThemeName : QString());
    trace(QStringLiteral("status bar"));
    UpdateStatusBar();
    // Auto login triggers the same action as the login button, so it follows the same path as a
    // user's click.
    if (ActAutoLogin->isChecked()) {
        trace(QStringLiteral("auto login"));
        ActLogin->trigger();
    }
    trace(QStringLiteral("window placement"));
    // Placement is applied last, after the skin and status bar changes.
    ApplyPlacement(TOption::loadWindowPlacement(BaseFile(QString::fromLatin1(kSettingsFileName)), pos()));
}

QString TMainForm::CloseQuestion()
{
    return QStringLiteral("サーバにログイン中の人がいます。終了していいですか？");
}

bool TMainForm::FormCloseQuery()
{
    // Asks only while the server runs with at least one logged-in user; any answer but Yes cancels
    // the close.
    if (ZWServer->Active() && ZWServer->LoggedInCount() > 0) {
        if (Dialogs::instance().messageBox(this, CloseQuestion(), Dialogs::defaultTitle(), Dialogs::Warning,
                                           Dialogs::Yes | Dialogs::No)
            != Dialogs::Yes)
            return false;
    }
    return true;
}

void TMainForm::SaveAll()
{
    trace(QStringLiteral("save black list"));
    BlackList.save(BaseFile(QString::fromLatin1(kBlackListFileName)));

    trace(QStringLiteral("save settings"));
    if (Option)
        Option->save(BaseFile(QString::fromLatin1(kSettingsFileName)), this);

    // The nickname is stored only under a chosen account with a non-empty name.
    if (cmbAccounts->currentIndex() >= 0 && !cmbAccounts->currentText().isEmpty()) {
        trace(QStringLiteral("save nickname"));
        TAccountManager accounts(BaseFile(QString::fromLatin1(kAccountsFileName)));
        accounts.SetNickname(cmbAccounts->currentText(), edNickname->text());
    }

    trace(QStringLiteral("save window placement"));
    TOption::saveWindowPlacement(BaseFile(QString::fromLatin1(kSettingsFileName)), CurrentPlacement());

    trace(QStringLiteral("save toolbar layout"));
    SaveToolbarLayout();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Once closing has begun, further close events are accepted without asking or saving again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Set before saving so that any close raised during the steps below is accepted at once.
    m_closing = true;
    SaveAll();
    event->accept();
    TrayIcon->hide();
    AlertWindow->hide();
    if (RoomForm)
        RoomForm->hide();
    // closed is emitted only after saving and hiding the tray icon, alert window and room window.
    Q_EMIT closed();
}

// ---------------------------------------------------------------------------
// Option toggles

QAction *TMainForm::toggleAction(TOptionToggle toggle) const
{
    // Maps each toggle to its checkable action.
    switch (toggle) {
    case otAutoLogin: return ActAutoLogin;
    case otRejectPrvMsg: return ActRejectPrvMsg;
    case otToTray: return ActToTrayOnMinimized;
    case otTopMostOnMsg: return ActTopMostOnMsg;
    case otRejectFile: return ActRejectFile;
    case otMinimizeRoomWin: return actMinimizeRoomWin;
    }
    // Reached only for a value outside the enum; callers then get no action.
    return nullptr;
}

bool TMainForm::isToggleChecked(TOptionToggle toggle) const
{
    QAction *a = toggleAction(toggle);
    // A toggle without an action reads as unchecked.
    return a && a->isChecked();
}

void TMainForm::setToggleChecked(TOptionToggle toggle, bool checked)
{
    if (QAction *a = toggleAction(toggle))
        a->setChecked(checked);
}

void TMainForm::activateTrayMode()
{
    SetTrayMode(true);
}

std::optional<QString> TMainForm::selectedAccount() const
{
    // Returns nullopt with no selection; otherwise returns the shown name, which may be empty.
    if (cmbAccounts->currentIndex() < 0)
        return std::nullopt;
    return cmbAccounts->currentText();
}

// ---------------------------------------------------------------------------
// Accounts

void TMainForm::LoadAccounts()
{
    cmbAccounts->clear();
    TAccountManager accounts(BaseFile(QString::fromLatin1(kAccountsFileName)));
    cmbAccounts->addItems(accounts.Names());
    // Index -1 leaves no account selected until SelectAccount picks one.
    cmbAccounts->setCurrentIndex(-1);
}

void TMainForm::SelectAccount(const QString &name)
{
    TAccountManager accounts(BaseFile(QString::fromLatin1(kAccountsFileName)));
    const TAccountData data = accounts.ReadAccount(name);
    // An account with no server address counts as unknown, and nothing changes, not even the combo
    // box.
    if (data.ServerIP.isEmpty())
        return;
    // Matching is exact and case-sensitive; a name not in the list gives -1 and clears the
    // selection.
    cmbAccounts->setCurrentIndex(cmbAccounts->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // Account data goes into Option only once settings exist; the nickname box is filled either
    // way.
    if (Option) {
        Option->ServerAddress = data.ServerIP;
        Option->ServerPort = data.Port;
        Option->UserID = data.UserID;
        Option->Password = data.Password;
        Option->Nickname = data.Nickname;
    }
    edNickname->setText(data.Nickname);
}

// ---------------------------------------------------------------------------
// Tray and minimising

void TMainForm::SetTrayMode(bool on)
{
    // Turning the mode off hides the icon at once; turning it on shows the icon only at the next
    // minimise.
    m_trayMode = on;
    if (!on)
        TrayIcon->hide();
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The base handler runs first, so isMinimized already reflects the new state.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        ApplicationMinimized();
}

void TMainForm::ApplicationMinimized()
{
    // The room window is minimised along with the main window only when it is visible and the
    // option is checked.
    if (RoomForm && RoomForm->isVisible() && actMinimizeRoomWin->isChecked())
        RoomForm->showMinimized();
    // Without a tray to come back from, the window stays an ordinary minimised window.
    if (m_trayMode && Platform::instance().trayAvailable()) {
        // Hiding is delayed until after the state change has finished; conditions are checked
        // again because the mode, the state or a close may change meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (m_trayMode && isMinimized() && !m_closing) {
                hide();
                TrayIcon->show();
            }
        });
    }
}

void TMainForm::RestoreFromTray()
{
    TrayIcon->hide();
    // Only the minimised flag is cleared, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    Platform::instance().bringToFront(this);
}

void TMainForm::BringForward()
{
    // A hidden or minimised window gets the full tray restore; otherwise it is only raised.
    if (isHidden() || isMinimized()) {
        RestoreFromTray();
        return;
    }
    Platform::instance().bringToFront(this);
}

// ---------------------------------------------------------------------------
// Pages and status bar

void TMainForm::SetServerTabShown(bool shown)
{
    // The status bar is refreshed because it reads ServerTabShown through its callback.
    PageControl->setTabVisible(PageControl->indexOf(ServerPage), shown);
    UpdateStatusBar();
}

bool TMainForm::ServerTabShown() const
{
    return PageControl->isTabVisible(PageControl->indexOf(ServerPage));
}

void TMainForm::UpdateStatusBar()
{
    StatusBar->update();
}

// ---------------------------------------------------------------------------
// Skins

void TMainForm::FillSkinMenu()
{
    mnSkin->clear();
    // Old actions leave the exclusive group before each style gets a fresh checkable item.
    for (QAction *a : SkinGroup->actions())
        SkinGroup->removeAction(a);
    for (const TSkinStyle &style : SkinStyles()) {
        QAction *a = mnSkin->addAction(style.Name);
        a->setCheckable(true);
        // Only the style named like the current skin starts checked.
        a->setChecked(style.Name == m_skin);
        SkinGroup->addAction(a);
        const QString name = style.Name;
        // The name is captured by value, so each item keeps its own style name.
        connect(a, &QAction::triggered, this, [this, name] { SetSkin(name); });
    }
}

bool TMainForm::SetSkin(const QString &name)
{
    const TSkinStyle *style = FindSkinStyle(name);
    // An unknown name returns false and changes nothing.
    if (!style)
        return false;
    m_skin = style->Name;
    for (QAction *a : SkinGroup->actions())
        a->setChecked(a->text() == m_skin);

    MenuBar->setStyleSheet(style->StyleSheet);
    TBXToolbar1->setStyleSheet(style->StyleSheet);
    TBXToolbar2->setStyleSheet(style->StyleSheet);
    for (QDockWidget *dock : LobbyPage->dockPanels())
        dock->setStyleSheet(style->StyleSheet);
    // The top dock and the lobby page's side docks take the menu bar's colour.
    const QString back = style->MenuBarColor.isValid()
        ? QStringLiteral("background-color: %1;").arg(style->MenuBarColor.name())
        : QString();
    // A skin without a valid menu-bar colour clears both window style sheets instead of keeping
    // the old colour.
    setStyleSheet(back.isEmpty() ? QString() : QStringLiteral("QMainWindow#MainForm { %1 }").arg(back));
    // The page's own middle keeps the window colour; only the docks around it change.
    LobbyPage->setStyleSheet(back.isEmpty() ? QString()
                                            : QStringLiteral("QMainWindow#LobbyPage { %1 }"
                                                             "QMainWindow#LobbyPage > QWidget { background-color: palette(window); }")
                                                  .arg(back));
    return true;
}

// ---------------------------------------------------------------------------
// Chat logs

TRKRichEdit *TMainForm::popupTarget() const
{
    // A focused rich edit is chosen before the view remembered from the last context menu.
    if (auto *focused = qobject_cast<TRKRichEdit *>(QApplication::focusWidget()))
        return focused;
    return m_popupView;
}

bool TMainForm::SaveChatLog(TRKRichEdit *view)
{
    if (!view)
        return false;
    Dialogs::FileRequest request;
    request.defaultSuffix = QStringLiteral("log");
    request.filter = QStringLiteral("ログ、テキストファイル|*.log;*.txt");
    request.confirmOverwrite = true;
    request.folder = BaseFolder();
    // The save dialog runs an event loop, so the view can be destroyed meanwhile; the guard turns
    // that case into a false result.
    QPointer<TRKRichEdit> guard(view);
    const QString path = Dialogs::instance().saveFileName(this, request);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty() || !guard)
        return false;
    // A failed write shows a warning and returns false.
    if (!guard->saveLines(path)) {
        Dialogs::instance().messageBox(this, QStringLiteral("ログを保存できませんでした"), Dialogs::defaultTitle(),
                                       Dialogs::Warning, Dialogs::Ok);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Window placement

TWindowPlacement TMainForm::CurrentPlacement() const
{
    TWindowPlacement p;
    const Qt::WindowStates state = windowState();
    // A window that is both maximised and minimised is not stored as maximised.
    p.Maximized = state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowMinimized);
    // While maximised, minimised or full screen, the normal geometry is stored, so the window
    // restores to its unmaximised size.
    const QRect normal = (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        ? normalGeometry()
        : geometry();
    const QRect r = normal.isValid() ? normal : geometry();
    p.Left = r.left();
    p.Top = r.top();
    // Right and Bottom lie one past the last pixel. For example, left 10 and width 600 give Right
    // 610, and ApplyPlacement subtracts them back to the same width.
    p.Right = r.left() + r.width();
    p.Bottom = r.top() + r.height();
    return p;
}

void TMainForm::ApplyPlacement(const TWindowPlacement &placement)
{
    if (!placement.isEmpty()) {
        // An empty placement keeps the current geometry, but the maximised flag below is still
        // applied.
        QRect r(placement.Left, placement.Top, placement.Right - placement.Left, placement.Bottom - placement.Top);
        // A rectangle on no screen (a monitor that is gone) keeps its size at the designed place.
        bool onScreen = false;
        // The saved rectangle counts as visible if it touches any screen's available area, however
        // slightly.
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(r))
                onScreen = true;
        // With no screens at all, the saved position is kept.
        if (!onScreen && !QGuiApplication::screens().isEmpty())
            r.moveTopLeft(QPoint(DesignedLeft, DesignedTop));
        setGeometry(r);
    }
    // The maximised flag is always set or cleared, so an unmaximised saved state also undoes a
    // current maximise.
    if (placement.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

// ---------------------------------------------------------------------------
// Toolbar layout

void TMainForm::LoadToolbarLayout()
{
    // Load and save pass the same frame, menu bar, toolbars and docks, so the file matches the
    // widgets on both sides.
    ToolbarLayout::Items items;
    items.frame = this;
    items.menuBar = MenuBar;
    items.toolbars = {TBXToolbar1, TBXToolbar2};
    items.panelHost = LobbyPage;
    items.panels = LobbyPage->dockPanels();
    ToolbarLayout::load(BaseFile(QString::fromLatin1(ToolbarLayout::FileName)), items);
}

void TMainForm::SaveToolbarLayout()
{
    ToolbarLayout::Items items;
    items.frame = this;
    items.menuBar = MenuBar;
    items.toolbars = {TBXToolbar1, TBXToolbar2};
    items.panelHost = LobbyPage;
    items.panels = LobbyPage->dockPanels();
    ToolbarLayout::save(BaseFile(QString::fromLatin1(ToolbarLayout::FileName)), items);
}

// ---------------------------------------------------------------------------
// Update check

bool TMainForm::PeriodicUpdateCheck(const QDate &today)
{
    if (!Option || !Option->UpdateCheck)
        return false;
    // An unset last date becomes TOption::zeroDate, which makes the first check due whenever it
    // lies at least UpdateInterval days back.
    const QDate last = Option->LastDate.isValid() ? Option->LastDate : TOption::zeroDate();
    // Due when the days since the last check reach the interval. For example, with UpdateInterval
    // 7, a last check 7 days ago is due and 6 days ago is not.
    if (last.daysTo(today) < Option->UpdateInterval)
        return false;
    // The date is stored before the check starts, so a failing check is not retried until the
    // interval has passed again.
    Option->LastDate = today;
    StartUpdateCheck();
    return true;
}

// StartUpdateCheck: MainFormUpdate.cpp.
