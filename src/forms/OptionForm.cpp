/*
 * An options dialog that builds seven tabbed pages of controls, fills them from the main form's
 * TOption record and writes them back when OK is pressed. The constructor builds every page and
 * then calls fillControls, which sets each control while m_filling keeps the chat sample from
 * redrawing on every change. The account and theme buttons act at once through m_accounts and
 * TZWTheme. The sound rows, the word reaction sound path and the font choice stay in the dialog
 * until OK. btnOKClick runs ApplyOptions, which may stop a running server or create the save
 * folder after asking, and then SaveOptions, which writes the settings file and has the main form
 * reload its theme menu, idle handling and account box.
 */
#include "OptionForm.h"

#include "AccountForm.h"
#include "ByteLimitValidator.h"
#include "ColorForm.h"
#include "Dialogs.h"
#include "EventSound.h"
#include "LobbyPage.h"
#include "MainForm.h"
#include "Option.h"
#include "Platform.h"
#include "RKRichEdit.h"
#include "Sjis.h"
#include "WordReaction.h"
#include "ZWClient.h"
#include "ZWServer.h"
#include "ZWTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Sets the same text as both tooltip and status tip, so the hint shows on hover and in any status
// bar that displays status tips.
void setHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// Gives a widget its object name and hands back the same pointer, so creating, naming and storing
// a widget fit in one expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The range is inclusive, and QSpinBox clamps any value set outside it: setValue(0) on a 1 to 180
// box shows 1. This is how out-of-range stored options are shown when fillControls runs.
QSpinBox *makeSpin(QWidget *parent, const char *name, int low, int high)
{
    auto *spin = named(new QSpinBox(parent), name);
    spin->setRange(low, high);
    return spin;
}

// With an empty hint the button gets no tooltip or status tip at all.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *button = named(new QPushButton(text, parent), name);
    if (!hint.isEmpty())
        setHint(button, hint);
    return button;
}

// Word-wrapped red notice labels, used for the warnings on the file transfer and sound pages.
QLabel *redLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: red;"));
    label->setWordWrap(true);
    return label;
}

// Font list entries: the family name, then the example text, both in the
// family's own face.
class FontSampleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class first fills the option from the model. Only the drawn font and text change
    // afterwards: the item's stored text stays the bare family name, so findText and currentText
    // in SetChosenFont and ChosenFontName still compare against plain family names.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString family = index.data(Qt::DisplayRole).toString();
        QFont font = option->font;
        font.setFamilies({family});
        option->font = font;
        option->text = family + QStringLiteral("  こんにちは。");
    }
};

// Sample times of the four sample lines.
const char *const kSampleTimes[] = {"12/31 23:32", "12/31 23:33", "12/31 23:35", "12/31 23:35"};

// A record equal to a default-constructed TThemeColors is treated as "no theme applied yet" by
// both RefreshSample and ApplyOptions.
bool neverThemed(const TThemeColors &colors)
{
    return colors == TThemeColors{};
}
}  // namespace

// ---------------------------------------------------------------------------
// Building

TOptionForm::TOptionForm(TMainForm *mainForm, QWidget *parent)
    : QDialog(parent ? parent : mainForm)
    , MainForm(mainForm)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("オプション"));
    // A fixed-size dialog with a title bar and a close button only, so it has no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    // The order of the addTab calls below fixes each tab's index, and ShowPage, the currentChanged
    // handler and the server-tab toggles compare against pgGeneral, pgChat and pgServer, so those
    // constants must follow this order.
    PageControl = named(new QTabWidget(this), "PageControl");
    PageControl->setUsesScrollButtons(false);   // every tab in sight
    PageControl->addTab(buildGeneralPage(), QStringLiteral("一般"));
    PageControl->addTab(buildGeneral2Page(), QStringLiteral("一般(2)"));
    PageControl->addTab(buildChatPage(), QStringLiteral("チャット"));
    PageControl->addTab(buildServerPage(), QStringLiteral("サーバ"));
    PageControl->addTab(buildFileTransferPage(), QStringLiteral("ファイル転送"));
    PageControl->addTab(buildThemePage(), QStringLiteral("テーマ"));
    PageControl->addTab(buildSoundPage(), QStringLiteral("サウンド"));
    layout->addWidget(PageControl, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = makeButton(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = makeButton(this, "btnCancel", QStringLiteral("キャンセル"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // OK goes through btnOKClick, which may keep the dialog open. Cancel only closes it: edits
    // already passed to m_accounts or TZWTheme by the account and theme buttons stay as they are.
    connect(btnOK, &QPushButton::clicked, this, &TOptionForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The sample is redrawn each time the Chat tab comes to the front, so it shows the theme
    // colours and font as they are at that moment.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == pgChat)
            RefreshSample();
    });

    // This runs only after every page exists, because fillControls sets controls on all seven
    // tabs.
    fillControls();

    // The designed size, grown where this screen's fonts need more room.
    const QSize hint = minimumSizeHint();
    // Each side takes the larger of the designed size and the layout's minimum hint. For example,
    // a hint width of 520 against a smaller designed width gives 520, while a hint shorter than
    // the designed height keeps the designed height.
    setFixedSize(qMax(DesignedWidth, hint.width()), qMax(DesignedHeight, hint.height()));
    // Centres the dialog on the primary screen's available area. With no primary screen it keeps
    // its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TOptionForm::~TOptionForm() = default;

QWidget *TOptionForm::buildGeneralPage()
{
    auto *page = named(new QWidget, "TabGeneral");
    auto *layout = new QVBoxLayout(page);

    auto *mode = named(new QGroupBox(QStringLiteral("動作モード"), page), "gbMode");
    auto *modeLayout = new QHBoxLayout(mode);
    rbClientMode = named(new QRadioButton(QStringLiteral("クライアント(通常)"), mode), "rbClientMode");
    setHint(rbClientMode, QStringLiteral("クライアント接続モードにします(通常)"));
    rbServerMode = named(new QRadioButton(QStringLiteral("サーバ"), mode), "rbServerMode");
    setHint(rbServerMode, QStringLiteral("ロビーサーバを立てるとき設定します"));
    // Client mode is the default until fillControls sets the stored mode. The two radio buttons
    // share one group box, so they exclude each other automatically.
    rbClientMode->setChecked(true);
    modeLayout->addWidget(rbClientMode);
    modeLayout->addWidget(rbServerMode);
    modeLayout->addStretch(1);
    layout->addWidget(mode);

    auto *accounts = named(new QGroupBox(QStringLiteral("アカウント"), page), "gbAccount");
    auto *accountLayout = new QHBoxLayout(accounts);
    lbAccounts = named(new QListWidget(accounts), "lbAccounts");
    lbAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see key presses on the account list.
    lbAccounts->installEventFilter(this);
    accountLayout->addWidget(lbAccounts, 1);
    auto *accountButtons = new QVBoxLayout;
    btnNewAccount = makeButton(accounts, "btnNewAccount", QStringLiteral("新規"),
                               QStringLiteral("新しくアカウントを作成します"));
    btnEditAccount = makeButton(accounts, "btnEditAccount", QStringLiteral("編集"),
                                QStringLiteral("選択されているアカウントを編集します"));
    btnDeleteAccount = makeButton(accounts, "btnDeleteAccount", QStringLiteral("削除"),
                                  QStringLiteral("選択されているアカウントを削除します"));
    btnCopyAccount = makeButton(accounts, "btnCopyAccount", QStringLiteral("コピー"),
                                QStringLiteral("選択されているアカウントを複製します"));
    for (QPushButton *b : {btnNewAccount, btnEditAccount, btnDeleteAccount, btnCopyAccount})
        accountButtons->addWidget(b);
    accountButtons->addStretch(1);
    accountLayout->addLayout(accountButtons);
    layout->addWidget(accounts, 1);

    // toggled fires on both on and off, so the server tab follows the server radio both ways. It
    // fires only on a real change, which is why SetServerModeChosen also sets the tab directly.
    connect(rbServerMode, &QRadioButton::toggled, this, [this](bool on) {
        PageControl->setTabVisible(pgServer, on);
    });
    connect(btnNewAccount, &QPushButton::clicked, this, &TOptionForm::btnNewAccountClick);
    connect(btnEditAccount, &QPushButton::clicked, this, &TOptionForm::btnEditAccountClick);
    connect(btnDeleteAccount, &QPushButton::clicked, this, &TOptionForm::btnDeleteAccountClick);
    connect(btnCopyAccount, &QPushButton::clicked, this, &TOptionForm::btnCopyAccountClick);
    // A double-click on an account opens the same editor as the edit button.
    connect(lbAccounts, &QListWidget::itemDoubleClicked, this, [this] { btnEditAccountClick(); });
    return page;
}

QWidget *TOptionForm::buildGeneral2Page()
{
    auto *page = named(new QWidget, "TabGeneral2");
    auto *layout = new QVBoxLayout(page);

    auto *detail = named(new QGroupBox(QStringLiteral("詳細設定"), page), "gbDetail");
    auto *detailLayout = new QVBoxLayout(detail);
    chkEnterSend = named(new QCheckBox(QStringLiteral("プライベートメッセージウィンドウでEnterキーでメッセージを送信する"),
                                       detail), "chkEnterSend");
    setHint(chkEnterSend,
            QStringLiteral("プライベートメッセージウィンドウで「送信」ボタンを押さなくてもEnterキーでメッセージを送信します"));
    detailLayout->addWidget(chkEnterSend);
    layout->addWidget(detail);

    gbIdleCheck = named(new QGroupBox(QStringLiteral("自動的に「退席中」表示にする"), page), "gbIdleCheck");
    // A checkable QGroupBox disables all its children while unchecked, so the spin box follows the
    // check without any extra code.
    gbIdleCheck->setCheckable(true);
    auto *idleLayout = new QHBoxLayout(gbIdleCheck);
    // Idle time in minutes, from 1 to 180.
    seIdleTime = makeSpin(gbIdleCheck, "seIdleTime", 1, 180);
    idleLayout->addWidget(seIdleTime);
    auto *idleText = new QLabel(QStringLiteral("分間コンピュータを触らなかったら状態を「退席中」にする"), gbIdleCheck);
    idleText->setWordWrap(true);
    idleLayout->addWidget(idleText, 1);
    layout->addWidget(gbIdleCheck);

    gbUpdateCheck = named(new QGroupBox(QStringLiteral("定期的に最新版を確認する"), page), "gbUpdateCheck");
    gbUpdateCheck->setCheckable(true);
    auto *updateLayout = new QGridLayout(gbUpdateCheck);
    // The interval in days, from 1 to 180. The auto-install box in row 1 spans all three columns.
    seUpdateInterval = makeSpin(gbUpdateCheck, "seUpdateInterval", 1, 180);
    updateLayout->addWidget(seUpdateInterval, 0, 0);
    updateLayout->addWidget(new QLabel(QStringLiteral("日ごと"), gbUpdateCheck), 0, 1);
    updateLayout->setColumnStretch(2, 1);
    chkAutoInstall = named(new QCheckBox(QStringLiteral("最新版があれば自動でインストールする"), gbUpdateCheck),
                           "chkAutoInstall");
    setHint(chkAutoInstall, QStringLiteral("オフにすると、アップデートを行うか確認します"));
    updateLayout->addWidget(chkAutoInstall, 1, 0, 1, 3);
    layout->addWidget(gbUpdateCheck);
    layout->addStretch(1);
    return page;
}

QWidget *TOptionForm::buildChatPage()
{
    auto *page = named(new QWidget, "TabChat");
    auto *layout = new QVBoxLayout(page);

    gbWordReaction = named(new QGroupBox(QStringLiteral("ワードリアクションを使用する"), page), "gbWordReaction");
    gbWordReaction->setCheckable(true);
    // Off until fillControls sets the stored state.
    gbWordReaction->setChecked(false);
    auto *wr = new QGridLayout(gbWordReaction);
    wr->setVerticalSpacing(3);
    auto *wordsLabel = new QLabel(QStringLiteral("反応する語を半角スペースで区切って入力してください(最大512文字)"),
                                  gbWordReaction);
    wordsLabel->setWordWrap(true);
    wr->addWidget(wordsLabel, 0, 0, 1, 4);
    edWRWords = named(new QLineEdit(gbWordReaction), "edWRWords");
    // The word list is held to 512 by TByteLimitValidator while typing.
    edWRWords->setValidator(new TByteLimitValidator(512, edWRWords));
    wordsLabel->setBuddy(edWRWords);
    wr->addWidget(edWRWords, 1, 0, 1, 4);
    wr->addWidget(new QLabel(QStringLiteral("反応の仕方"), gbWordReaction), 2, 0);
    cmbWRWay = named(new QComboBox(gbWordReaction), "cmbWRWay");
    // The position of each entry is the value stored as WRWay, and cmbWRWayChange shows the sound
    // buttons only at index wrPlaySound, so the order must stay in step with stored settings.
    cmbWRWay->addItems({QStringLiteral("音を鳴らす"), QStringLiteral("ロビーを前面に出す"),
                        QStringLiteral("ロビー前面＋ダイアログ表示"), QStringLiteral("タイトルバー点滅")});
    setHint(cmbWRWay, QStringLiteral("リアクションの方法を選んでください"));
    wr->addWidget(cmbWRWay, 2, 1);
    btnWRSelectSound = makeButton(gbWordReaction, "btnWRSelectSound", QStringLiteral("音を選ぶ"),
                                  QStringLiteral("リアクションで鳴らすサウンドを選びます"));
    btnWRTest = makeButton(gbWordReaction, "btnWRTest", QStringLiteral("テスト"),
                           QStringLiteral("現在選ばれているリアクションサウンドを再生します"));
    wr->addWidget(btnWRSelectSound, 2, 2);
    wr->addWidget(btnWRTest, 2, 3);
    chkWROnActive = named(new QCheckBox(QStringLiteral("ザワメキがアクティブなときも反応する"), gbWordReaction),
                          "chkWROnActive");
    setHint(chkWROnActive, QStringLiteral("ザワメキがアクティブのときもワードリアクションをするかどうかを設定します"));
    wr->addWidget(chkWROnActive, 3, 0, 1, 4);
    layout->addWidget(gbWordReaction);

    auto *chat = named(new QGroupBox(QStringLiteral("チャット画面"), page), "gbChatView");
    auto *cl = new QGridLayout(chat);
    cl->setVerticalSpacing(3);
    chkIncludeTime = named(new QCheckBox(QStringLiteral("発言に日時を表示"), chat), "chkIncludeTime");
    setHint(chkIncludeTime,
            QStringLiteral("発言に発言された日時を含めるかどうかを指定します。\r\n例.  太郎 > ちわー (1/1 23:32)"));
    cl->addWidget(chkIncludeTime, 0, 0, 1, 6);
    cl->addWidget(new QLabel(QStringLiteral("サンプル"), chat), 1, 0, 1, 6);
    // A read-only, unwrapped preview that RefreshSample redraws in the chosen font, size and theme
    // colours.
    REditSample = named(new TRKRichEdit(chat), "REditSample");
    REditSample->setReadOnly(true);
    REditSample->setLineWrapMode(QTextEdit::NoWrap);
    REditSample->setMinimumHeight(84);
    REditSample->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cl->addWidget(REditSample, 2, 0, 1, 6);
    cl->addWidget(new QLabel(QStringLiteral("フォント"), chat), 3, 0);
    cmbFont = named(new QComboBox(chat), "cmbFont");
    // Each family in the drop-down list is drawn in its own face by FontSampleDelegate.
    cmbFont->setItemDelegate(new FontSampleDelegate(cmbFont));
    // Width comes from 12 characters rather than from the longest family name, which keeps the row
    // narrow.
    cmbFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFont->setMinimumContentsLength(12);
    cl->addWidget(cmbFont, 3, 1);
    cl->addWidget(new QLabel(QStringLiteral("サイズ"), chat), 3, 2);
    seFontSize = makeSpin(chat, "seFontSize", 1, 72);
    cl->addWidget(seFontSize, 3, 3);
    btnDefaultFont = makeButton(chat, "btnDefaultFont", QStringLiteral("初期"),
                                QStringLiteral("フォント設定を初期設定に戻します"));
    cl->addWidget(btnDefaultFont, 3, 4);
    cl->setColumnStretch(1, 1);
    cl->setRowStretch(2, 1);
    layout->addWidget(chat, 1);

    connect(cmbWRWay, &QComboBox::currentIndexChanged, this, [this] { cmbWRWayChange(); });
    connect(btnWRSelectSound, &QPushButton::clicked, this, &TOptionForm::btnWRSelectSoundClick);
    connect(btnWRTest, &QPushButton::clicked, this, &TOptionForm::btnWRTestClick);
    // clicked and activated fire only on user action, so fillControls setting these controls does
    // not redraw the sample. fillControls calls RefreshSample once at the end.
    connect(chkIncludeTime, &QCheckBox::clicked, this, [this] { RefreshSample(); });
    connect(cmbFont, &QComboBox::activated, this, [this] { RefreshSample(); });
    // valueChanged also fires on setValue from code. m_filling guards this during fillControls,
    // and btnDefaultFontClick blocks the signal.
    connect(seFontSize, &QSpinBox::valueChanged, this, [this] { RefreshSample(); });
    connect(btnDefaultFont, &QPushButton::clicked, this, &TOptionForm::btnDefaultFontClick);
    return page;
}

QWidget *TOptionForm::buildServerPage()
{
    auto *page = named(new QWidget, "TabServer");
    auto *layout = new QVBoxLayout(page);

    auto *basic = named(new QGroupBox(QStringLiteral("基本設定"), page), "gbServerBasic");
    auto *bl = new QGridLayout(basic);
    bl->addWidget(new QLabel(QStringLiteral("使用ポート(TCP)"), basic), 0, 0);
    // TCP port range 1 to 65535. The maximum number of clients is limited to 1 to 200, matching
    // its label.
    seListenPort = makeSpin(basic, "seListenPort", 1, 65535);
    bl->addWidget(seListenPort, 0, 1);
    bl->addWidget(new QLabel(QStringLiteral("ログイン可能人数(MAX=200)"), basic), 1, 0);
    seMaxClients = makeSpin(basic, "seMaxClients", 1, 200);
    bl->addWidget(seMaxClients, 1, 1);
    bl->setColumnStretch(2, 1);
    chkAutoStartServer = named(new QCheckBox(QStringLiteral("起動時にサーバをスタート"), basic), "chkAutoStartServer");
    setHint(chkAutoStartServer, QStringLiteral("ザワメキ起動時にサーバを起動します"));
    bl->addWidget(chkAutoStartServer, 2, 0, 1, 3);
    layout->addWidget(basic);

    auto *detail = named(new QGroupBox(QStringLiteral("詳細設定"), page), "gbServerDetail");
    auto *dl = new QGridLayout(detail);
    dl->addWidget(new QLabel(QStringLiteral("サーバからの連絡"), detail), 0, 0, 1, 2);
    REditLoginMsg = named(new TRKRichEdit(detail), "REditLoginMsg");
    // Only plain text is taken. URL linking is turned on for the message box.
    REditLoginMsg->setAcceptRichText(false);
    REditLoginMsg->setURLLink(true);
    dl->addWidget(REditLoginMsg, 1, 0, 1, 2);
    chkAnonymous = named(new QCheckBox(QStringLiteral("匿名サーバ"), detail), "chkAnonymous");
    // The anonymous box is checked and disabled, and the user file label and edit are disabled.
    // Nothing in this dialog enables them.
    chkAnonymous->setChecked(true);
    chkAnonymous->setEnabled(false);
    setHint(chkAnonymous, QStringLiteral("ID登録無しで誰でもログインできます"));
    dl->addWidget(chkAnonymous, 2, 0, 1, 2);
    lbUserFile = named(new QLabel(QStringLiteral("ユーザー情報ファイル"), detail), "lbUserFile");
    lbUserFile->setEnabled(false);
    edUserFile = named(new QLineEdit(detail), "edUserFile");
    edUserFile->setEnabled(false);
    dl->addWidget(lbUserFile, 3, 0);
    dl->addWidget(edUserFile, 3, 1);
    layout->addWidget(detail, 1);
    return page;
}

QWidget *TOptionForm::buildFileTransferPage()
{
    auto *page = named(new QWidget, "TabFileTransfer");
    auto *layout = new QVBoxLayout(page);

    auto *group = named(new QGroupBox(QStringLiteral("ファイル転送設定"), page), "gbFileTransfer");
    auto *gl = new QGridLayout(group);
    gl->addWidget(redLabel(group, QStringLiteral("※変更はザワメキ再起動後に有効になります")), 0, 0, 1, 3);
    gl->addWidget(new QLabel(QStringLiteral("転送ポート(TCP)"), group), 1, 0);
    // Same port range as the server port. The red notice above says changes here apply only after
    // a restart.
    seFTPort = makeSpin(group, "seFTPort", 1, 65535);
    setHint(seFTPort, QStringLiteral("ファイルを送る側がポートを空ける必要があります。"));
    gl->addWidget(seFTPort, 1, 1);
    chkPort0 = named(new QCheckBox(QStringLiteral("ポート使用不可(Port0)"), group), "chkPort0");
    chkPort0->setEnabled(false);
    gl->addWidget(chkPort0, 1, 2);
    gl->addWidget(new QLabel(QStringLiteral("ファイルの保存先"), group), 2, 0, 1, 3);
    auto *folderRow = new QHBoxLayout;
    edSaveDir = named(new QLineEdit(group), "edSaveDir");
    setHint(edSaveDir, QStringLiteral("受信したファイルの保存先を指定します"));
    btnBrowseSaveDir = named(new QToolButton(group), "btnBrowseSaveDir");
    btnBrowseSaveDir->setText(QStringLiteral("..."));
    setHint(btnBrowseSaveDir, QStringLiteral("受信したファイルの保存先を指定します"));
    folderRow->addWidget(edSaveDir, 1);
    folderRow->addWidget(btnBrowseSaveDir);
    // The edit box and its browse button share one row that spans all three grid columns.
    gl->addLayout(folderRow, 3, 0, 1, 3);
    chkShowFTTab = named(new QCheckBox(QStringLiteral("転送が始まったら転送画面を表示"), group), "chkShowFTTab");
    setHint(chkShowFTTab, QStringLiteral("ファイルの送受信が始まったら転送画面を表示します"));
    gl->addWidget(chkShowFTTab, 4, 0, 1, 3);
    gl->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(btnBrowseSaveDir, &QToolButton::clicked, this, &TOptionForm::btnBrowseSaveDirClick);
    return page;
}

QWidget *TOptionForm::buildThemePage()
{
    auto *page = named(new QWidget, "TabTheme");
    auto *outer = new QVBoxLayout(page);
    // A nested tab widget that holds a single "theme" page.
    auto *inner = named(new QTabWidget(page), "PageControlTheme");
    auto *themePage = new QWidget(inner);
    auto *layout = new QVBoxLayout(themePage);
    auto *heading = new QLabel(QStringLiteral("「テーマ」機能について"), themePage);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *about = new QLabel(QStringLiteral(
        "テーマ機能を使うと、ザワメキの見た目をお好みに合わせ変更できます。\r\nロビーウィンドウのスキン、部屋一覧の色、チャット画面の色、部屋ウィンドウの\r\nスキンをまとめて変更します。カスタマイズは詳細設定で行ってください。"),
        themePage);
    // Its own line breaks; the dialog grows to fit them when it must.
    about->setWordWrap(false);
    layout->addWidget(about);
    auto *row = new QHBoxLayout;
    // Filled by ListThemes from fillControls, and again after the detail editor reports a change.
    lbThemes = named(new QListWidget(themePage), "lbThemes");
    lbThemes->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(lbThemes, 1);
    auto *buttons = new QVBoxLayout;
    btnDeleteTheme = makeButton(themePage, "btnDeleteTheme", QStringLiteral("削除"));
    btnThemeDetail = makeButton(themePage, "btnThemeDetail", QStringLiteral("詳細設定"));
    buttons->addWidget(btnDeleteTheme);
    buttons->addWidget(btnThemeDetail);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    inner->addTab(themePage, QStringLiteral("テーマ"));
    outer->addWidget(inner);

    connect(btnDeleteTheme, &QPushButton::clicked, this, &TOptionForm::btnDeleteThemeClick);
    connect(btnThemeDetail, &QPushButton::clicked, this, &TOptionForm::btnThemeDetailClick);
    // A double-click on a theme opens the same detail editor as its button.
    connect(lbThemes, &QListWidget::itemDoubleClicked, this, [this] { btnThemeDetailClick(); });
    return page;
}

QWidget *TOptionForm::buildSoundPage()
{
    auto *page = named(new QWidget, "TabSound");
    auto *layout = new QVBoxLayout(page);
    auto *how = new QLabel(QStringLiteral("ダブルクリックでサウンドを指定でき、右ダブルクリックすると試聴できます。"), page);
    how->setWordWrap(true);
    layout->addWidget(how);
    lvSounds = named(new QTreeWidget(page), "lvSounds");
    lvSounds->setColumnCount(2);
    lvSounds->setHeaderLabels({QStringLiteral("イベント"), QStringLiteral("サウンド")});
    lvSounds->setRootIsDecorated(false);
    lvSounds->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSounds->setSelectionMode(QAbstractItemView::SingleSelection);
    lvSounds->setUniformRowHeights(true);
    // The event column is 200 pixels wide and the sound path column takes the rest.
    lvSounds->header()->resizeSection(0, 200);
    lvSounds->header()->setStretchLastSection(true);
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // goes on the viewport to catch right-button releases.
    lvSounds->viewport()->installEventFilter(this);
    layout->addWidget(lvSounds, 1);
    layout->addWidget(redLabel(page, QStringLiteral("イベント名の左のチェックボックスをチェックしないと鳴りません")));
    auto *buttons = new QHBoxLayout;
    btnCheckAll = makeButton(page, "btnCheckAll", QStringLiteral("全てチェック"));
    btnUncheckAll = makeButton(page, "btnUncheckAll", QStringLiteral("全て解除"));
    btnStopSound = makeButton(page, "btnStopSound", QStringLiteral("再生を止める"),
                              QStringLiteral("現在再生中のサウンドを停止します"));
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnUncheckAll);
    buttons->addStretch(1);
    buttons->addWidget(btnStopSound);
    layout->addLayout(buttons);

    // The handler works on the selected row, not on the item passed by the signal.
    connect(lvSounds, &QTreeWidget::itemDoubleClicked, this, [this] { lvSoundsDblClick(); });
    connect(btnCheckAll, &QPushButton::clicked, this, &TOptionForm::btnCheckAllClick);
    connect(btnUncheckAll, &QPushButton::clicked, this, &TOptionForm::btnUncheckAllClick);
    connect(btnStopSound, &QPushButton::clicked, this, &TOptionForm::btnStopSoundClick);
    return page;
}

// ---------------------------------------------------------------------------
// Opening

void TOptionForm::fillControls()
{
    // While m_filling is set, RefreshSample returns at once, because setting the spin boxes and
    // the font below would otherwise redraw the sample many times over.
    m_filling = true;
    // Requires MainForm and its Option to exist. Every value below is read from this record.
    const TOption &o = *MainForm->Option;

    // 1. Themes.
    ListThemes();

    // 2. Accounts.
    m_accounts = std::make_unique<TAccountManager>(BaseFile(QString::fromLatin1(kAccountsFileName)));
    // The list shows the account names in the order that Names() returns them.
    lbAccounts->addItems(m_accounts->Names());

    // 3. The nine event sounds.
    const QStringList labels = SoundEventLabels();
    // Row i stands for EventSound[i]. copySoundRows relies on this index match, and the labels
    // list must have at least kSoundEventCount entries (SoundEventLabels gives nine).
    for (int i = 0; i < kSoundEventCount; ++i) {
        auto *item = new QTreeWidgetItem(QStringList{labels[i], o.EventSound[i].FileName});
        // Adds a user-checkable box in column 0. Its state is the event's Enabled flag.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, o.EventSound[i].Enabled ? Qt::Checked : Qt::Unchecked);
        lvSounds->addTopLevelItem(item);
    }

    // 4. Word reaction.
    gbWordReaction->setChecked(o.WordReactionEnabled);
    edWRWords->setText(o.WRWords);
    // A stored value past the end is clamped to the last entry: WRWay 7 with four entries selects
    // index 3.
    cmbWRWay->setCurrentIndex(qBound(0, int(o.WRWay), cmbWRWay->count() - 1));
    chkWROnActive->setChecked(o.WROnActive);
    WRSoundPath = o.WRSound;
    // Called directly because setCurrentIndex emits nothing when the index is unchanged. With
    // WRWay 0 the combo is already at 0, so the signal would not run and the button visibility
    // would not be set.
    cmbWRWayChange();

    // 5. Mode.
    SetServerModeChosen(o.ServerMode);

    // 6. The rest.
    edSaveDir->setText(o.SaveDir);
    seFTPort->setValue(o.FTPort);
    seListenPort->setValue(o.ListenPort);
    seMaxClients->setValue(o.MaxClients);
    // The message is stored with a literal backslash-n for each line break. It is shown here with
    // CRLF breaks, and SaveOptions turns them back.
    REditLoginMsg->setPlainText(QString(o.LoginMessage).replace(QLatin1String("\\n"), QLatin1String("\r\n")));
    gbUpdateCheck->setChecked(o.UpdateCheck);
    chkAutoInstall->setChecked(o.AutoInstall);
    seUpdateInterval->setValue(o.UpdateInterval);
    // The font list is filled before the size, and neither redraws the sample while m_filling is
    // set.
    fillFontList(o.FontName);
    seFontSize->setValue(o.FontSize);
    chkIncludeTime->setChecked(o.IncludeTime);
    chkShowFTTab->setChecked(o.ShowFTTab);
    chkAutoStartServer->setChecked(o.AutoStartServer);
    chkEnterSend->setChecked(o.EnterSend);
    seIdleTime->setValue(o.IdleTime);
    gbIdleCheck->setChecked(o.IdleCheck);
    m_filling = false;
    // The one redraw after all controls hold their stored values.
    RefreshSample();
}

void TOptionForm::fillFontList(const QString &current)
{
    cmbFont->clear();
    QStringList families;
    // Only smoothly scalable, non-private families are offered.
    for (const QString &family : QFontDatabase::families())
        if (QFontDatabase::isSmoothlyScalable(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    cmbFont->addItems(families);
    SetChosenFont(current);
}

QString TOptionForm::ChosenFontName() const
{
    return cmbFont->currentText();
}

void TOptionForm::SetChosenFont(const QString &name)
{
    // An exact, case-sensitive match against the plain family names.
    int index = cmbFont->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A stored name that is not in the list is inserted at the top and chosen. An empty name with
    // no match leaves index -1, which gives no selection and an empty currentText.
    if (index < 0 && !name.isEmpty()) {
        // A font this screen lacks keeps its name, so saving does not change it.
        cmbFont->insertItem(0, name);
        index = 0;
    }
    cmbFont->setCurrentIndex(index);
}

void TOptionForm::ShowPage(int index)
{
    // An index out of range, or a hidden tab such as the server tab in client mode, falls back to
    // the General page. For example, a stored LastOptionPage of 3 while in client mode opens at 0.
    if (index < 0 || index >= PageCount || !PageControl->isTabVisible(index))
        index = pgGeneral;
    PageControl->setCurrentIndex(index);
    if (index == pgChat)
        RefreshSample();
}

// ---------------------------------------------------------------------------
// Behaviours

void TOptionForm::SetServerModeChosen(bool server)
{
    if (server)
        rbServerMode->setChecked(true);
    else
        rbClientMode->setChecked(true);
    // Set explicitly because the toggled signal does not fire when the chosen radio button is
    // already checked.
    PageControl->setTabVisible(pgServer, server);
}

void TOptionForm::cmbWRWayChange()
{
    // Only the "play a sound" way shows the sound selection and test buttons.
    const bool sound = cmbWRWay->currentIndex() == wrPlaySound;
    btnWRSelectSound->setVisible(sound);
    btnWRTest->setVisible(sound);
}

void TOptionForm::btnWRSelectSoundClick()
{
    Dialogs::FileRequest request;
    request.filter = QStringLiteral("WAVファイル|*.wav");
    // The file dialog opens at the current sound's folder and name when one is set.
    if (!WRSoundPath.isEmpty()) {
        const QFileInfo current(WRSoundPath);
        request.folder = current.absolutePath();
        request.fileName = current.fileName();
    }
    const QString path = Dialogs::instance().openFileName(this, request);
    // Cancelling returns an empty path and keeps the previous sound. The path is stored in Option
    // only by ApplyOptions or SaveOptions.
    if (!path.isEmpty())
        WRSoundPath = path;
}

void TOptionForm::btnWRTestClick()
{
    PlaySoundFile(WRSoundPath);
}

QStringList TOptionForm::SampleLines(bool includeTime)
{
    QStringList lines{QStringLiteral("太郎 > ちわー"), QStringLiteral("二郎 > どもども^^"),
                      QStringLiteral("太郎 > お元気？"), QStringLiteral("二郎 > ピンピン^^")};
    // Appends the matching time from kSampleTimes to each of the four lines, so the first line
    // becomes "太郎 > ちわー (12/31 23:32)".
    if (includeTime)
        for (int i = 0; i < lines.size(); ++i)
            lines[i] += QStringLiteral(" (%1)").arg(QLatin1String(kSampleTimes[i]));
    return lines;
}

void TOptionForm::RefreshSample()
{
    // No redraw while fillControls is still setting the controls.
    if (m_filling)
        return;
    REditSample->clear();
    const TThemeColors &colors = ThemeColor();
    // Before any theme is applied the record is all zero: the sample then
    // shows the lobby chat's own background, as the lobby does.
    const QColor back = neverThemed(colors) ? MainForm->LobbyPage->REditChat->palette().color(QPalette::Base)
                                            : colors.Back();
    QPalette palette = REditSample->palette();
    palette.setColor(QPalette::Base, back);
    REditSample->setPalette(palette);
    QFont font = REditSample->font();
    font.setFamilies({ChosenFontName()});
    // Guards against a point size below 1.
    font.setPointSize(qMax(1, seFontSize->value()));
    REditSample->setFont(font);
    // The document's default font is set as well, so the lines appended below take the chosen face
    // and size.
    REditSample->document()->setDefaultFont(font);
    const QStringList lines = SampleLines(chkIncludeTime->isChecked());
    // Even lines (0 and 2, the first speaker) take the Self colour and odd lines take the Other
    // colour.
    for (int i = 0; i < lines.size(); ++i)
        REditSample->appendLine(lines[i], i % 2 == 0 ? colors.Self() : colors.Other());
}

void TOptionForm::btnDefaultFontClick()
{
    {
        // Blocks valueChanged so setting the size does not redraw before the font is also set. One
        // redraw follows after the block ends.
        const QSignalBlocker block(seFontSize);
        SetChosenFont(QStringLiteral("ＭＳ Ｐゴシック"));
        seFontSize->setValue(9);
    }
    RefreshSample();
}

void TOptionForm::btnBrowseSaveDirClick()
{
    const QString folder =
        Dialogs::instance().existingFolder(this, QStringLiteral("ファイルの保存先"), edSaveDir->text());
    // Cancelling returns an empty string and keeps the old text. A chosen folder is shown with
    // native separators.
    if (!folder.isEmpty())
        edSaveDir->setText(QDir::toNativeSeparators(folder));
}

QTreeWidgetItem *TOptionForm::SoundRow(int index) const
{
    // Returns null for a row index past the last item.
    return lvSounds->topLevelItem(index);
}

QStringList TOptionForm::SoundEventLabels()
{
    return {QStringLiteral("ログイン"), QStringLiteral("ログアウト(切断も含む)"), QStringLiteral("他ユーザーのログイン"),
            QStringLiteral("他ユーザーのログアウト"), QStringLiteral("他ユーザーの部屋入室"),
            QStringLiteral("他ユーザーの部屋退室"), QStringLiteral("プライベートメッセージ受信"),
            QStringLiteral("ファイル受信"), QStringLiteral("ファイル受信終了")};
}

void TOptionForm::lvSoundsDblClick()
{
    const QList<QTreeWidgetItem *> selected = lvSounds->selectedItems();
    if (selected.isEmpty())
        return;
    // The row number is taken before the modal file dialog, and the item is looked up again by
    // that number afterwards.
    const int row = lvSounds->indexOfTopLevelItem(selected.first());
    Dialogs::FileRequest request;
    request.filter = QStringLiteral("WAVファイル|*.wav");
    const QString current = selected.first()->text(1);
    if (!current.isEmpty()) {
        request.folder = QFileInfo(current).absolutePath();
        request.fileName = QFileInfo(current).fileName();
    }
    const QString path = Dialogs::instance().openFileName(this, request);
    if (path.isEmpty())
        return;
    // A newly chosen sound also checks its row, so it plays without the user ticking it
    // separately.
    if (QTreeWidgetItem *item = SoundRow(row)) {
        item->setText(1, path);
        item->setCheckState(0, Qt::Checked);
    }
}

void TOptionForm::lvSoundsRightRelease()
{
    const QList<QTreeWidgetItem *> selected = lvSounds->selectedItems();
    // Plays the selected row's file. Nothing plays when no row is selected.
    if (!selected.isEmpty())
        PlaySoundFile(selected.first()->text(1));
}

void TOptionForm::btnCheckAllClick()
{
    for (int i = 0; i < lvSounds->topLevelItemCount(); ++i)
        lvSounds->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TOptionForm::btnUncheckAllClick()
{
    for (int i = 0; i < lvSounds->topLevelItemCount(); ++i)
        lvSounds->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TOptionForm::btnStopSoundClick()
{
    Platform::instance().stopSound();
}

bool TOptionForm::eventFilter(QObject *watched, QEvent *event)
{
    // The null checks cover events that arrive while the pages are still being built, since
    // lbAccounts gets its filter before lvSounds exists. The sound branch does not consume the
    // release, so the view still receives it.
    if (lvSounds && watched == lvSounds->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        lvSoundsRightRelease();
    } else if (lbAccounts && watched == lbAccounts && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        btnEditAccountClick();
        // Consumes the Delete key so the list itself never handles it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Accounts

QStringList TOptionForm::AccountNames() const
{
    // The names as currently shown in the list. btnCopyAccountClick merges them with the names in
    // the file.
    QStringList names;
    for (int i = 0; i < lbAccounts->count(); ++i)
        names << lbAccounts->item(i)->text();
    return names;
}

int TOptionForm::execAccountForm(TAccountForm &form)
{
    // When the ExecAccountForm hook is set it replaces the modal exec, and its return value is
    // treated as the dialog result.
    return ExecAccountForm ? ExecAccountForm(form) : form.exec();
}

namespace {
void accountNotSaved(QWidget *parent)
{
    Dialogs::instance().messageBox(parent, QStringLiteral("アカウントを保存できませんでした"), Dialogs::defaultTitle(),
                                   Dialogs::Warning, Dialogs::Ok);
}
}  // namespace

void TOptionForm::btnNewAccountClick()
{
    TAccountForm form(this);
    // The form receives the names currently in the account file.
    form.TakenNames = m_accounts->refresh();
    if (execAccountForm(form) != QDialog::Accepted)
        return;
    const QString name = form.AccountName();
    // A failed write shows a warning and adds nothing to the list.
    if (!m_accounts->WriteAccount(name, form.AccountData())) {
        accountNotSaved(this);
        return;
    }
    lbAccounts->addItem(name);
}

void TOptionForm::btnEditAccountClick()
{
    QListWidgetItem *item = lbAccounts->currentItem();
    // Only acts when the current item is also selected.
    if (!item || !item->isSelected())
        return;
    const QString oldName = item->text();
    TAccountForm form(this);
    form.SetAccount(oldName, m_accounts->ReadAccount(oldName));
    // The edited account's own name is left out of TakenNames, compared case-insensitively, so it
    // may keep its name or change only its case.
    for (const QString &name : m_accounts->refresh())
        if (name.compare(oldName, Qt::CaseInsensitive) != 0)
            form.TakenNames << name;
    if (execAccountForm(form) != QDialog::Accepted)
        return;
    const QString newName = form.AccountName();
    const TAccountData data = form.AccountData();
    // The account moves to the end of the file under its (new) name. A new
    // name is written before the old one goes, so a failed write loses nothing.
    bool written;
    // Same name ignoring case, as in "Taro" to "TARO": both refer to one section, so writing first
    // and then deleting would remove the new data. The old section is deleted first instead.
    if (newName.compare(oldName, Qt::CaseInsensitive) == 0) {
        written = m_accounts->DeleteAccount(oldName) && m_accounts->WriteAccount(newName, data);
    } else {
        written = m_accounts->WriteAccount(newName, data);
        if (written)
            m_accounts->DeleteAccount(oldName);
    }
    if (!written) {
        accountNotSaved(this);
        return;
    }
    // Renames the list entry found by its old name, exact and case-sensitive.
    const QList<QListWidgetItem *> found = lbAccounts->findItems(oldName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        found.first()->setText(newName);
}

QString TOptionForm::DeleteAccountQuestion(const QString &name)
{
    return name + QStringLiteral(" を削除してもいいですか？");
}

void TOptionForm::btnDeleteAccountClick()
{
    QListWidgetItem *item = lbAccounts->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    // Deletes only after a Yes answer.
    if (Dialogs::instance().messageBox(this, DeleteAccountQuestion(name), Dialogs::defaultTitle(), Dialogs::Question,
                                       Dialogs::Yes | Dialogs::No)
        != Dialogs::Yes)
        return;
    m_accounts->DeleteAccount(name);
    // Deleting the QListWidgetItem also removes it from the list.
    const QList<QListWidgetItem *> found = lbAccounts->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        delete found.first();
}

void TOptionForm::btnCopyAccountClick()
{
    QListWidgetItem *item = lbAccounts->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    // Section names match without regard to case: so does the test for a free name.
    const QStringList names = AccountNames() + m_accounts->refresh();
    QString copy = name + QStringLiteral("(Copy)");
    // "(Copy)" is appended until the name is free: with "Taro(Copy)" already present, the copy of
    // "Taro" becomes "Taro(Copy)(Copy)".
    while (names.contains(copy, Qt::CaseInsensitive))
        copy += QStringLiteral("(Copy)");
    if (!m_accounts->WriteAccount(copy, m_accounts->ReadAccount(name))) {
        accountNotSaved(this);
        return;
    }
    lbAccounts->addItem(copy);
    // Selects the new copy, which was added last.
    lbAccounts->setCurrentRow(lbAccounts->count() - 1);
}

// ---------------------------------------------------------------------------
// Themes

void TOptionForm::ListThemes()
{
    QStringList names;
    TZWTheme theme;
    // Clears the list and refills it from the names listed by TZWTheme.
    theme.listThemes(names);
    lbThemes->clear();
    lbThemes->addItems(names);
}

QString TOptionForm::DeleteThemeQuestion()
{
    return QStringLiteral("このテーマを削除してもよろしいですか");
}

void TOptionForm::btnDeleteThemeClick()
{
    QListWidgetItem *item = lbThemes->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString name = item->text();
    if (Dialogs::instance().messageBox(this, DeleteThemeQuestion(), Dialogs::defaultTitle(), Dialogs::Question,
                                       Dialogs::Yes | Dialogs::No)
        != Dialogs::Yes)
        return;
    TZWTheme theme;
    // The list entry is removed only when deleteTheme reports success.
    if (!theme.deleteTheme(name))
        return;
    const QList<QListWidgetItem *> found = lbThemes->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        delete found.first();
}

void TOptionForm::btnThemeDetailClick()
{
    QListWidgetItem *item = lbThemes->currentItem();
    if (!item || !item->isSelected())
        return;
    // Re-lists the themes only when the editor returns true.
    if (TColorForm::EditTheme(this, item->text(), Dialogs::instance()))
        ListThemes();
}

// ---------------------------------------------------------------------------
// Confirmation

QString TOptionForm::ServerRunningQuestion()
{
    return QStringLiteral("現在サーバが稼働中のため、クライアントモードに変更できません\r\nサーバを停止するなら「はい」、停止せずにモード変更を取り消すには「いいえ」を押してください");
}

QString TOptionForm::MissingFolderQuestion(const QString &folder)
{
    return folder + QStringLiteral(" というフォルダは存在しません。作成しますか？");
}

QString TOptionForm::CreateFolderFailedText()
{
    return QStringLiteral("作成できませんでした");
}

QString TOptionForm::SaveFolderSetText(const QString &folder)
{
    return QStringLiteral("ファイル転送のファイル保存フォルダが ") + folder + QStringLiteral(" にセットされました");
}

void TOptionForm::copySoundRows()
{
    // Row i goes to EventSound[i], and missing rows are skipped. Both ApplyOptions and SaveOptions
    // call this.
    TEventSound &sounds = MainForm->Option->EventSound;
    for (int i = 0; i < kSoundEventCount; ++i) {
        if (QTreeWidgetItem *item = SoundRow(i)) {
            sounds[i].FileName = item->text(1);
            sounds[i].Enabled = item->checkState(0) == Qt::Checked;
        }
    }
}

void TOptionForm::btnOKClick()
{
    // ApplyOptions shows message boxes, and the dialog may be destroyed while one is open. The
    // guard stops any further use of this.
    QPointer<TOptionForm> self(this);
    const bool applied = ApplyOptions();
    if (!self)
        return;
    // The current tab is stored before SaveOptions, so it is written along with the rest.
    MainForm->Option->LastOptionPage = PageControl->currentIndex();
    // Saving happens whether or not ApplyOptions finished. Only closing the dialog waits on it, so
    // a declined step leaves the dialog open.
    SaveOptions();
    if (applied)
        accept();
}

bool TOptionForm::ApplyOptions()
{
    QPointer<TOptionForm> self(this);
    TOption &o = *MainForm->Option;

    // 1.
    o.ServerMode = rbServerMode->isChecked();
    o.AutoStartServer = chkAutoStartServer->isChecked();
    o.MaxClients = seMaxClients->value();
    o.ListenPort = seListenPort->value();

    // 2. Mode.
    if (o.ServerMode) {
        MainForm->SetServerTabShown(true);
    } else {
        // Switching to client mode while the server runs asks first. A No puts server mode back in
        // both the radio button and o, and returns false.
        if (MainForm->ZWServer->Active()) {
            const Dialogs::Button answer =
                Dialogs::instance().messageBox(this, ServerRunningQuestion(), Dialogs::defaultTitle(),
                                               Dialogs::Warning, Dialogs::Yes | Dialogs::No);
            if (!self)
                return false;
            if (answer != Dialogs::Yes) {
                SetServerModeChosen(true);
                o.ServerMode = true;
                return false;
            }
            // Checked again because the server may have stopped while the modal box was open.
            if (MainForm->ZWServer->Active())
                MainForm->ZWServer->Stop();
        }
        MainForm->SetServerTabShown(false);
    }

    // 3. The chat views and the room list take the applied theme's colours
    //    (nothing to take before a theme has been applied).
    if (!neverThemed(ThemeColor()))
        MainForm->setViewColors(ThemeColor().Back(), ThemeColor().RoomViewColor(), ThemeColor().TextColor());

    // 4.
    copySoundRows();

    // 5. A save folder that does not exist.
    const QString folder = edSaveDir->text();
    // A missing folder is created only after a Yes. A No, or a failed creation (reported to the
    // user), returns false and leaves o.SaveDir unchanged.
    if (!folder.isEmpty() && !QDir(folder).exists()) {
        const Dialogs::Button answer =
            Dialogs::instance().messageBox(this, MissingFolderQuestion(folder), Dialogs::defaultTitle(),
                                           Dialogs::Warning, Dialogs::Yes | Dialogs::No);
        if (!self || answer != Dialogs::Yes)
            return false;
        // mkpath also creates missing parent folders, and exists() confirms the result.
        if (!QDir().mkpath(folder) || !QDir(folder).exists()) {
            Dialogs::instance().messageBox(this, CreateFolderFailedText(), Dialogs::defaultTitle(),
                                           Dialogs::Information, Dialogs::Ok);
            return false;
        }
    }

    // 6. No save folder.
    if (folder.isEmpty()) {
        // An empty box is filled with the base folder after telling the user, so step 7 stores the
        // base folder.
        Dialogs::instance().messageBox(this, SaveFolderSetText(BaseFolder()), Dialogs::defaultTitle(),
                                       Dialogs::Information, Dialogs::Ok);
        if (!self)
            return false;
        edSaveDir->setText(BaseFolder());
    }

    // 7.
    o.SaveDir = edSaveDir->text();
    o.FTPort = seFTPort->value();
    o.ShowFTTab = chkShowFTTab->isChecked();

    // 8. Word reaction.
    o.WordReactionEnabled = gbWordReaction->isChecked();
    o.WRWords = edWRWords->text();
    // The combo index is stored as WRWay, which fillControls clamps back into range on the next
    // opening.
    o.WRWay = quint8(cmbWRWay->currentIndex());
    o.WROnActive = chkWROnActive->isChecked();
    o.WRSound = WRSoundPath;
    // Called after every word reaction field is set, so the main form sees all of them at once.
    MainForm->ConfigureWordReaction();

    // 9.
    Confirmed = true;
    return true;
}

void TOptionForm::SaveOptions()
{
    TOption &o = *MainForm->Option;
    // The settings file in the base folder. The sound section and the general save below both
    // write to it.
    const QString iniPath = BaseFile(QString::fromLatin1(kSettingsFileName));

    // 1. The Sound section, from the nine rows.
    copySoundRows();
    o.saveSounds(iniPath);

    // 2. Everything else from the controls.
    o.ServerMode = rbServerMode->isChecked();
    o.WordReactionEnabled = gbWordReaction->isChecked();
    o.WRWords = edWRWords->text();
    o.WRWay = quint8(cmbWRWay->currentIndex());
    o.WRSound = WRSoundPath;
    o.WROnActive = chkWROnActive->isChecked();
    o.EnterSend = chkEnterSend->isChecked();
    o.IncludeTime = chkIncludeTime->isChecked();
    o.FontName = ChosenFontName();
    o.FontSize = seFontSize->value();
    o.ListenPort = seListenPort->value();
    o.MaxClients = seMaxClients->value();
    o.AutoStartServer = chkAutoStartServer->isChecked();
    // Every line break becomes a literal backslash-n, which fillControls reverses. CRLF and lone
    // CR are first turned into LF, so "a\r\nb\rc" becomes "a\nb\nc" with literal backslashes.
    QString message = REditLoginMsg->toPlainText();
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    message.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    o.LoginMessage = message;
    // The running server gets the new message at once, encoded with Sjis::encode.
    MainForm->ZWServer->SetLoginMsg(Sjis::encode(o.LoginMessage));
    o.FTPort = seFTPort->value();
    // Only a folder that exists becomes the save folder: an empty box or a
    // folder the user chose not to create keeps the one in use.
    const QString folder = edSaveDir->text();
    if (!folder.isEmpty() && QDir(folder).exists())
        o.SaveDir = folder;
    o.ShowFTTab = chkShowFTTab->isChecked();
    o.UpdateCheck = gbUpdateCheck->isChecked();
    o.UpdateInterval = seUpdateInterval->value();
    o.AutoInstall = chkAutoInstall->isChecked();
    o.IdleTime = seIdleTime->value();
    o.IdleCheck = gbIdleCheck->isChecked();

    // 3.
    o.save(iniPath, MainForm);

    // 4. The theme menu again, and the theme named by the settings.
    MainForm->FillThemeMenu();
    MainForm->ApplyThemeNamed(o.ThemeName);

    // 5.
    if (MainForm->ZWClient->LoggedIn())
        MainForm->IdleOptionsChanged();

    // 6.
    MainForm->ReloadAccountBox();
}
