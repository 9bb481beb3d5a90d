// The options dialog and the account edit dialog: opening from the settings,
// the page shown, the control behaviours (sample lines, sounds, reaction
// sound), the accounts on a real Accounts.ini, the apply step's questions
// and what a confirmation writes to Zawameki.ini.
#include "support_shell.h"

#include "AccountForm.h"
#include "Accounts.h"
#include "ByteLimitValidator.h"
#include "IniFile.h"
#include "LobbyPage.h"
#include "OptionForm.h"
#include "RKRichEdit.h"
#include "ServerPage.h"
#include "Sjis.h"
#include "WordReaction.h"
#include "ZWServer.h"
#include "ZWTheme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {
// A platform fake that also counts stopped sounds.
struct StopCountingPlatform : FakePlatform {
    // Incremented on each stopSound call; soundList expects exactly one stop after pressing the
    // stop button, so any other stopSound call made while the dialog is open would change that
    // count.
    int stops = 0;
    void stopSound() override { ++stops; }
};

// Members are destroyed in reverse declaration order, so the main window held in form goes first,
// before the platform, dialogs and temporary folder declared above it.
struct OptionShell {
    ShellFolder folder;
    FakeDialogs dialogs;
    StopCountingPlatform platform;
    // Empty until create() runs, so a test can write Zawameki.ini and Accounts.ini into the folder
    // first and the main window reads them when it is built.
    std::unique_ptr<TMainForm> form;

    // The main window created on the settings (and accounts) written first.
    TMainForm &create()
    {
        // Each call replaces any earlier main window. The settings files must already be in the
        // folder, because FormCreate runs at the end of this same call.
        form = std::make_unique<TMainForm>();
        // Set before FormCreate, so a server started later in these tests listens on the loopback
        // address.
        form->ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
        form->FormCreate();
        return *form;
    }
    QString ini(const QString &section, const QString &key) const
    {
        return IniFile(folder.path(QStringLiteral("Zawameki.ini"))).readString(section, key, QStringLiteral("<none>"));
    }
    // Section names of Accounts.ini in file order.
    QStringList accountSections() const
    {
        // Used to check where a renamed or copied account's section lands in the file, since list
        // order and file order can differ.
        return IniFile(folder.path(QStringLiteral("Accounts.ini"))).readSections();
    }
};

// Item texts in row order; an empty list gives an empty QStringList.
QStringList listTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The text colour of each line of a chat view.
QList<QColor> lineColors(const TRKRichEdit *view)
{
    // Empty blocks are skipped and only the first fragment of each block is read, so each sample
    // line gives exactly one colour, e.g. four lines give four colours.
    QList<QColor> out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            out << b.begin().fragment().charFormat().foreground().color();
    return out;
}

// Runs the account edit dialog: `fill` sets its controls, then OK is pressed.
struct AccountScript {
    // Consumed first-in first-out, one step for each time the account dialog opens. The step only
    // fills the controls; OK is pressed afterwards by operator().
    QList<std::function<void(TAccountForm &)>> steps;
    // Recorded before the step runs, so it holds the name the dialog opened with, not the one the
    // step typed.
    QStringList shownNames;   // the account name each dialog opened with
    // Stands in for the modal run of the account dialog. It returns the dialog's own result after
    // btnOKClick instead of a fixed Accepted, so a refused OK reaches the caller as the dialog
    // left it.
    int operator()(TAccountForm &f)
    {
        shownNames << f.edAccountName->text();
        // With no step queued, the opening counts as cancelled and no control is touched;
        // accountEditByMouseAndKey relies on this to show that only the dialog opened.
        if (steps.isEmpty())
            return QDialog::Rejected;
        steps.takeFirst()(f);
        f.btnOKClick();
        return f.result();
    }
};

// Keeps the program-wide theme colours of one test.
struct ThemeColorScope {
    // Copies the program-wide colours when constructed; the destructor assigns them back through
    // the reference ThemeColor() returns, so colours set by one test do not leak into later ones.
    TThemeColors saved = ThemeColor();
    ~ThemeColorScope() { ThemeColor() = saved; }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot named X_data supplies the rows for the test
// slot X.
class TestOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFilledFromSettings();
    void pageShown_data();
    void pageShown();
    void modeRadioShowsServerPage();
    void actionRemembersConfirmedPage();
    void clientModeWhileServerRuns_data();
    void clientModeWhileServerRuns();
    void clientModeWhileServerStopped();
    void saveFolder_data();
    void saveFolder();
    void sampleLines_data();
    void sampleLines();
    void defaultFontButton();
    void reactionControls();
    void soundList();
    void settingsWrittenOnConfirm();
    void cancelWritesNothing();
    void accountForm();
    void accountFormLimits_data();
    void accountFormLimits();
    void accountNewEditCopyDelete();
    void accountEditByMouseAndKey_data();
    void accountEditByMouseAndKey();
    void accountNameRefusals_data();
    void accountNameRefusals();
    void themePageListsAndDeletes();
};

// Fills every settings section and two accounts, then opens the dialog and checks that each
// control shows the stored value without writing anything.
void TestOptions::opensFilledFromSettings()
{
    OptionShell s;
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[General]\nServerMode=1\nWordReactionEnabled=1\nWRWords=foo bar\nWRWay=2\n"
                                  "WRSound=/snd/react.wav\nWROnActive=0\n"
                                  "[Option]\nEnterSend=1\nIdleCheck=0\nIdleTime=42\n"
                                  "[AutoUpdate]\nCheck=0\nInterval=12\nAutoInstall=1\n"
                                  "[Chat]\nFontName=NoSuchFontHere\nFontSize=14\nIncludeTime=1\n"
                                  "[Server]\nListenPort=7000\nMaxClients=33\nAutoStartServer=1\n"
                                  "LoginMessage=一行目\\n二行目\n"
                                  "[FileTransfer]\nPort=7001\nSaveDir=/tmp/recv\nShowFTTab=1\n"
                                  "[Sound]\nLobby=/snd/in.wav\nLobbyEnabled=1\nFTFinish=/snd/done.wav\n"));
    {
        // The manager lives in its own block, so it is gone before the main window reads
        // Accounts.ini.
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        // B is written before A, so the expected list order B, A shows the dialog keeps file order
        // instead of sorting.
        accounts.WriteAccount(QStringLiteral("B"), {QStringLiteral("h"), 1, QStringLiteral("b"), {}, {}, true});
        accounts.WriteAccount(QStringLiteral("A"), {QStringLiteral("h"), 1, QStringLiteral("a"), {}, {}, true});
    }
    TMainForm &main = s.create();
    main.ZWServer->SetListenPort(0);
    TOptionForm f(&main);

    QCOMPARE(f.windowTitle(), QStringLiteral("オプション"));
    // One tab per page constant; seven tab titles are checked below.
    QCOMPARE(f.PageControl->count(), int(TOptionForm::PageCount));
    QStringList tabs;
    for (int i = 0; i < f.PageControl->count(); ++i)
        tabs << f.PageControl->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("一般"), QStringLiteral("一般(2)"), QStringLiteral("チャット"),
                                QStringLiteral("サーバ"), QStringLiteral("ファイル転送"), QStringLiteral("テーマ"),
                                QStringLiteral("サウンド")}));
    // File order, not alphabetical: B was written first.
    QCOMPARE(listTexts(f.lbAccounts), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    QVERIFY(f.rbServerMode->isChecked());
    // ServerMode=1 makes the server tab visible as soon as the dialog opens.
    QVERIFY(f.PageControl->isTabVisible(TOptionForm::pgServer));
    QVERIFY(f.gbWordReaction->isChecked());
    QCOMPARE(f.edWRWords->text(), QStringLiteral("foo bar"));
    QCOMPARE(f.cmbWRWay->currentIndex(), 2);
    QVERIFY(!f.chkWROnActive->isChecked());
    QCOMPARE(f.WRSoundPath, QStringLiteral("/snd/react.wav"));
    QVERIFY(f.chkEnterSend->isChecked());
    QVERIFY(!f.gbIdleCheck->isChecked());
    QCOMPARE(f.seIdleTime->value(), 42);
    QVERIFY(!f.gbUpdateCheck->isChecked());
    QCOMPARE(f.seUpdateInterval->value(), 12);
    QVERIFY(f.chkAutoInstall->isChecked());
    // The stored name comes back unchanged even though no such font is installed, so
    // ChosenFontName reports the setting, not a substituted font.
    QCOMPARE(f.ChosenFontName(), QStringLiteral("NoSuchFontHere"));
    QCOMPARE(f.seFontSize->value(), 14);
    QVERIFY(f.chkIncludeTime->isChecked());
    QCOMPARE(f.seListenPort->value(), 7000);
    QCOMPARE(f.seMaxClients->value(), 33);
    QVERIFY(f.chkAutoStartServer->isChecked());
    // The ini holds a backslash followed by n; the dialog turns it into a real line break, so the
    // stored one-line value shows as two lines.
    QCOMPARE(f.REditLoginMsg->toPlainText(), QStringLiteral("一行目\n二行目"));
    QCOMPARE(f.seFTPort->value(), 7001);
    QCOMPARE(f.edSaveDir->text(), QStringLiteral("/tmp/recv"));
    QVERIFY(f.chkShowFTTab->isChecked());
    // These three controls stay fixed (checked and disabled, or disabled) whatever the settings
    // say.
    QVERIFY(f.chkAnonymous->isChecked() && !f.chkAnonymous->isEnabled());
    QVERIFY(!f.chkPort0->isEnabled());
    QVERIFY(!f.edUserFile->isEnabled());

    // Nine rows, labelled in the order SoundEventLabels gives.
    QCOMPARE(f.lvSounds->topLevelItemCount(), 9);
    QStringList labels;
    for (int i = 0; i < 9; ++i)
        labels << f.SoundRow(i)->text(0);
    QCOMPARE(labels, TOptionForm::SoundEventLabels());
    // Row 2 takes the Lobby keys, so a path plus LobbyEnabled=1 gives a checked row. Row 8 takes
    // FTFinish, which has a path but no Enabled key, so it is unchecked. Row 0 has no key and
    // shows an empty path.
    QCOMPARE(f.SoundRow(2)->text(1), QStringLiteral("/snd/in.wav"));
    QCOMPARE(f.SoundRow(2)->checkState(0), Qt::Checked);
    QCOMPARE(f.SoundRow(8)->text(1), QStringLiteral("/snd/done.wav"));
    QCOMPARE(f.SoundRow(8)->checkState(0), Qt::Unchecked);
    QCOMPARE(f.SoundRow(0)->text(1), QString());
    // Opening changes no file.
    QCOMPARE(s.folder.files(), (QStringList{QStringLiteral("Accounts.ini"), QStringLiteral("Zawameki.ini")}));
}

// Each row gives the remembered page, the mode and the page expected on opening. A remembered
// server page that is hidden in client mode, and an index such as 99 outside the page range, both
// fall back to the general page.
void TestOptions::pageShown_data()
{
    QTest::addColumn<int>("remembered");
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<int>("shown");
    QTest::newRow("chat") << int(TOptionForm::pgChat) << false << int(TOptionForm::pgChat);
    QTest::newRow("sound") << int(TOptionForm::pgSound) << true << int(TOptionForm::pgSound);
    QTest::newRow("server page in server mode") << int(TOptionForm::pgServer) << true << int(TOptionForm::pgServer);
    QTest::newRow("hidden server page") << int(TOptionForm::pgServer) << false << int(TOptionForm::pgGeneral);
    QTest::newRow("out of range") << 99 << false << int(TOptionForm::pgGeneral);
}

void TestOptions::pageShown()
{
    QFETCH(int, remembered);
    QFETCH(bool, serverMode);
    QFETCH(int, shown);
    OptionShell s;
    TMainForm &main = s.create();
    main.Option->ServerMode = serverMode;
    main.Option->LastOptionPage = remembered;
    int seen = -1;
    // The hook runs as the dialog is shown. singleShot(0) defers the read until the dialog's own
    // event loop is running and the page has been chosen, and reject() ends that loop so trigger()
    // can return.
    main.OnOptionFormShow = [&](TOptionForm *f) {
        QTimer::singleShot(0, f, [&seen, f] {
            seen = f->PageControl->currentIndex();
            f->reject();
        });
    };
    // Goes through the main window's action, so the page comes from Option->LastOptionPage rather
    // than from a call to ShowPage.
    main.ActOption->trigger();
    QCOMPARE(seen, shown);
}

// Default settings are client mode. The server tab follows the radio buttons at once, before any
// confirmation.
void TestOptions::modeRadioShowsServerPage()
{
    OptionShell s;
    TMainForm &main = s.create();
    TOptionForm f(&main);
    QVERIFY(f.rbClientMode->isChecked());
    QVERIFY(!f.PageControl->isTabVisible(TOptionForm::pgServer));
    f.rbServerMode->click();
    QVERIFY(f.PageControl->isTabVisible(TOptionForm::pgServer));
    f.rbClientMode->click();
    QVERIFY(!f.PageControl->isTabVisible(TOptionForm::pgServer));
}

void TestOptions::actionRemembersConfirmedPage()
{
    OptionShell s;
    TMainForm &main = s.create();
    QList<int> opened;
    // One action for each opening, taken in order: cancel on the sound page, confirm on the
    // transfer page, then a plain cancel.
    QList<std::function<void(TOptionForm *)>> actions{
        [](TOptionForm *f) { f->PageControl->setCurrentIndex(TOptionForm::pgSound); f->btnCancel->click(); },
        [](TOptionForm *f) { f->PageControl->setCurrentIndex(TOptionForm::pgFileTransfer); f->btnOK->click(); },
        [](TOptionForm *f) { f->btnCancel->click(); },
    };
    main.OnOptionFormShow = [&](TOptionForm *f) {
        // f is captured by value because the hook's parameter is gone once the hook returns, while
        // the deferred lambda runs later.
        QTimer::singleShot(0, f, [&, f] {
            opened << f->PageControl->currentIndex();
            actions.takeFirst()(f);
        });
    };
    main.ActOption->trigger();   // cancelled on the sound page: not remembered
    main.ActOption->trigger();   // confirmed on the transfer page
    main.ActOption->trigger();
    // Trace: the first opening starts on general (the default) and is cancelled on the sound page,
    // so the second also starts on general. That one is confirmed on the transfer page, so the
    // third starts there.
    QCOMPARE(opened, (QList<int>{TOptionForm::pgGeneral, TOptionForm::pgGeneral, TOptionForm::pgFileTransfer}));
    QCOMPARE(main.Option->LastOptionPage, int(TOptionForm::pgFileTransfer));
}

void TestOptions::clientModeWhileServerRuns_data()
{
    // The answer given to the question asked when leaving server mode while the server is running.
    QTest::addColumn<int>("answer");
    QTest::newRow("No keeps the server") << int(Dialogs::No);
    QTest::newRow("Yes stops it") << int(Dialogs::Yes);
}

// Starts a server in server mode, switches the radio to client mode and confirms; one Yes/No
// warning decides what happens. No keeps the server, puts the radio back to server mode and leaves
// the dialog open and unconfirmed. Yes stops the server, hides the server tab and closes the
// dialog.
void TestOptions::clientModeWhileServerRuns()
{
    QFETCH(int, answer);
    const bool yes = answer == Dialogs::Yes;
    OptionShell s;
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[General]\nServerMode=1\n"));
    TMainForm &main = s.create();
    // Port 0 lets the start pick any free port.
    main.Option->ListenPort = 0;
    main.ServerPage->btnStartServerClick();
    QVERIFY(main.ZWServer->Active());
    QVERIFY(main.ServerTabShown());

    TOptionForm f(&main);
    // Shown, so isVisible afterwards tells whether OK closed the dialog.
    f.show();
    f.rbClientMode->click();
    f.chkEnterSend->setChecked(true);
    // Queued before OK, for the question the OK step asks.
    s.dialogs.answers << Dialogs::Button(answer);
    f.btnOKClick();

    QCOMPARE(s.dialogs.calls.size(), 1);
    QCOMPARE(s.dialogs.calls[0].text,
             QStringLiteral("現在サーバが稼働中のため、クライアントモードに変更できません\r\nサーバを停止するなら「はい」、"
                            "停止せずにモード変更を取り消すには「いいえ」を押してください"));
    QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Warning);
    QCOMPARE(s.dialogs.calls[0].buttons, Dialogs::Yes | Dialogs::No);

    QCOMPARE(main.ZWServer->Active(), !yes);
    QCOMPARE(main.ServerTabShown(), !yes);
    QCOMPARE(f.rbServerMode->isChecked(), !yes);
    QCOMPARE(f.isVisible(), !yes);
    QCOMPARE(f.Confirmed, yes);
    QCOMPARE(main.Option->ServerMode, !yes);
    // The save step runs in both cases.
    QCOMPARE(s.ini(QStringLiteral("General"), QStringLiteral("ServerMode")), yes ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(s.ini(QStringLiteral("Option"), QStringLiteral("EnterSend")), QStringLiteral("1"));
    if (yes)
        QCOMPARE(main.ServerPage->btnStartServer->text(), QStringLiteral("サーバ開始"));
    // Stops the server the No row keeps running, so later tests start without it.
    main.ZWServer->Stop();
}

// Without a running server, client mode is accepted with no question, and both keys are written:
// ServerMode=0 and ClientMode=1.
void TestOptions::clientModeWhileServerStopped()
{
    OptionShell s;
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[General]\nServerMode=1\n"));
    TMainForm &main = s.create();
    QVERIFY(main.ServerTabShown());
    TOptionForm f(&main);
    f.rbClientMode->click();
    f.btnOKClick();
    QVERIFY(s.dialogs.calls.isEmpty());
    QVERIFY(!main.ServerTabShown());
    QVERIFY(f.Confirmed);
    QCOMPARE(s.ini(QStringLiteral("General"), QStringLiteral("ServerMode")), QStringLiteral("0"));
    QCOMPARE(s.ini(QStringLiteral("General"), QStringLiteral("ClientMode")), QStringLiteral("1"));
}

void TestOptions::saveFolder_data()
{
    // "blocked" types a path under a regular file, so that folder cannot be created.
    QTest::addColumn<QString>("box");        // "" / "missing" / "blocked" (under a file)
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");    // expected box: "info", "question", "question+fail"
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("savedDir");   // "base", "old", "new"
    // Empty box: an information message, the base folder saved, and the dialog closes. Missing
    // folder with No: the old folder is kept and the dialog stays open. Missing folder with Yes:
    // the folder is created and saved. A folder that cannot be made: a second message, the old
    // folder kept, and the dialog stays open.
    QTest::newRow("empty box") << "" << int(Dialogs::NoButton) << "info" << true << "base";
    QTest::newRow("missing, No") << "missing" << int(Dialogs::No) << "question" << false << "old";
    QTest::newRow("missing, Yes") << "missing" << int(Dialogs::Yes) << "question" << true << "new";
    QTest::newRow("cannot create") << "blocked" << int(Dialogs::Yes) << "question+fail" << false << "old";
}

void TestOptions::saveFolder()
{
    QFETCH(QString, box);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    QFETCH(QString, savedDir);
    OptionShell s;
    // An existing folder, so the starting setting is a valid one the refused rows can fall back
    // to.
    const QString oldDir = s.folder.path(QStringLiteral("old"));
    QDir().mkpath(oldDir);
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[FileTransfer]\nSaveDir=%1\n").arg(oldDir));
    // A regular file, so the path afile/sub cannot become a folder.
    s.folder.write(QStringLiteral("afile"), QStringLiteral("x"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    f.show();
    QString typed;
    // Two levels below the folder, so the Yes row shows the whole missing chain is created, not
    // just the last level.
    if (box == QLatin1String("missing"))
        typed = s.folder.path(QStringLiteral("new/deeper"));
    else if (box == QLatin1String("blocked"))
        typed = s.folder.path(QStringLiteral("afile/sub"));
    f.edSaveDir->setText(typed);
    f.chkShowFTTab->setChecked(true);
    // The empty-box row asks no question, so nothing is queued for it.
    if (answer != Dialogs::NoButton)
        s.dialogs.answers << Dialogs::Button(answer);
    f.btnOKClick();

    const QStringList texts = s.dialogs.messageTexts();
    if (message == QLatin1String("info")) {
        QCOMPARE(texts, QStringList{QStringLiteral("ファイル転送のファイル保存フォルダが ") + BaseFolder()
                                    + QStringLiteral(" にセットされました")});
        QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Information);
        // The edit box itself is set to the base folder, not just the saved value.
        QCOMPARE(f.edSaveDir->text(), BaseFolder());
    } else {
        QCOMPARE(texts.value(0), typed + QStringLiteral(" というフォルダは存在しません。作成しますか？"));
        QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Warning);
        QCOMPARE(s.dialogs.calls[0].buttons, Dialogs::Yes | Dialogs::No);
        if (message == QLatin1String("question+fail")) {
            QCOMPARE(texts.value(1), QStringLiteral("作成できませんでした"));
            QCOMPARE(s.dialogs.calls[1].icon, Dialogs::Information);
        } else {
            QCOMPARE(texts.size(), 1);
        }
    }
    QCOMPARE(f.isVisible(), !closes);
    // Skipped for the empty row, which typed no path. Otherwise the folder exists only in the row
    // that answered Yes.
    if (!typed.isEmpty())
        QCOMPARE(QDir(typed).exists(), savedDir == QLatin1String("new"));
    // Maps the row's savedDir word to the path expected in both the record and the file.
    const QString expected = savedDir == QLatin1String("base") ? BaseFolder()
        : savedDir == QLatin1String("old")                     ? oldDir
                                                               : typed;
    QCOMPARE(main.Option->SaveDir, expected);
    QCOMPARE(s.ini(QStringLiteral("FileTransfer"), QStringLiteral("SaveDir")), expected);
    // The rest of the settings are saved all the same.
    QCOMPARE(s.ini(QStringLiteral("FileTransfer"), QStringLiteral("ShowFTTab")), QStringLiteral("1"));
}

void TestOptions::sampleLines_data()
{
    // Four fixed sample lines; with the time included, each line ends in a fixed date and time in
    // parentheses.
    QTest::addColumn<bool>("includeTime");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("without time") << false
                                  << QStringList{QStringLiteral("太郎 > ちわー"), QStringLiteral("二郎 > どもども^^"),
                                                 QStringLiteral("太郎 > お元気？"), QStringLiteral("二郎 > ピンピン^^")};
    QTest::newRow("with time") << true
                               << QStringList{QStringLiteral("太郎 > ちわー (12/31 23:32)"),
                                              QStringLiteral("二郎 > どもども^^ (12/31 23:33)"),
                                              QStringLiteral("太郎 > お元気？ (12/31 23:35)"),
                                              QStringLiteral("二郎 > ピンピン^^ (12/31 23:35)")};
}

void TestOptions::sampleLines()
{
    QFETCH(bool, includeTime);
    QFETCH(QStringList, lines);
    ThemeColorScope scope;
    // Distinct colours so lineColors can tell the own lines from the others' lines, and the back
    // colour can be checked in the palette.
    ThemeColor()[tcChatSelf] = QColor(200, 0, 0);
    ThemeColor()[tcChatOther] = QColor(0, 0, 160);
    ThemeColor()[tcChatBack] = QColor(255, 255, 200);
    OptionShell s;
    // The file holds the opposite of the wanted value, so one click on the check box reaches
    // includeTime and forces a refresh.
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Chat]\nIncludeTime=%1\n").arg(int(!includeTime)));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    f.show();
    f.PageControl->setCurrentIndex(TOptionForm::pgChat);
    // The sample already holds four lines before any change.
    QCOMPARE(f.REditSample->lines().size(), 4);
    // Clicking the check box refreshes the sample.
    f.chkIncludeTime->click();
    QCOMPARE(f.chkIncludeTime->isChecked(), includeTime);
    QCOMPARE(f.REditSample->lines(), lines);
    // Lines alternate: the first and third take tcChatSelf, the second and fourth take
    // tcChatOther.
    QCOMPARE(lineColors(f.REditSample), (QList<QColor>{QColor(200, 0, 0), QColor(0, 0, 160), QColor(200, 0, 0),
                                                        QColor(0, 0, 160)}));
    QCOMPARE(f.REditSample->palette().color(QPalette::Base), QColor(255, 255, 200));
    // So does a new size, without doubling the lines.
    f.seFontSize->setValue(f.seFontSize->value() + 3);
    QCOMPARE(f.REditSample->lines(), lines);
    QCOMPARE(f.REditSample->font().pointSize(), f.seFontSize->value());
}

// The button resets both the font name and the size (9) and redraws the sample; the values reach
// the file only on OK.
void TestOptions::defaultFontButton()
{
    OptionShell s;
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Chat]\nFontName=Other\nFontSize=20\n"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    QCOMPARE(f.ChosenFontName(), QStringLiteral("Other"));
    f.btnDefaultFont->click();
    QCOMPARE(f.ChosenFontName(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(f.seFontSize->value(), 9);
    QCOMPARE(f.REditSample->font().pointSize(), 9);
    QCOMPARE(f.REditSample->lines().size(), 4);
    f.btnOKClick();
    QCOMPARE(s.ini(QStringLiteral("Chat"), QStringLiteral("FontName")), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(s.ini(QStringLiteral("Chat"), QStringLiteral("FontSize")), QStringLiteral("9"));
}

void TestOptions::reactionControls()
{
    OptionShell s;
    // Way 0 with a stored sound, so the sound buttons start visible and the file dialog has a
    // folder and file name to start from.
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[General]\nWRWay=0\nWRSound=/snd/dir/ring.wav\n"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    // Shown, with the chat page current, because isVisible is false for any widget whose ancestors
    // are hidden.
    f.show();
    f.PageControl->setCurrentIndex(TOptionForm::pgChat);
    QCOMPARE(f.cmbWRWay->count(), 4);
    QCOMPARE(f.cmbWRWay->itemText(2), QStringLiteral("ロビー前面＋ダイアログ表示"));
    // Of the four ways, only way 0 shows the select and test buttons.
    for (int way = 0; way < 4; ++way) {
        f.cmbWRWay->setCurrentIndex(way);
        QCOMPARE(f.btnWRSelectSound->isVisible(), way == 0);
        QCOMPARE(f.btnWRTest->isVisible(), way == 0);
    }
    f.cmbWRWay->setCurrentIndex(0);

    // The group's check box turns its controls on and off.
    QVERIFY(!f.gbWordReaction->isChecked());
    QVERIFY(!f.btnWRSelectSound->isEnabled());
    f.gbWordReaction->setChecked(true);
    QVERIFY(f.btnWRSelectSound->isEnabled());

    // "音を選ぶ" opens in the current sound's folder with it preselected.
    s.dialogs.openNames << QStringLiteral("/snd/other.wav");
    f.btnWRSelectSound->click();
    QCOMPARE(s.dialogs.calls.last().request.filter, QStringLiteral("WAVファイル|*.wav"));
    QCOMPARE(s.dialogs.calls.last().request.folder, QStringLiteral("/snd/dir"));
    QCOMPARE(s.dialogs.calls.last().request.fileName, QStringLiteral("ring.wav"));
    QCOMPARE(f.WRSoundPath, QStringLiteral("/snd/other.wav"));
    // A cancelled dialog keeps the path.
    f.btnWRSelectSound->click();
    QCOMPARE(f.WRSoundPath, QStringLiteral("/snd/other.wav"));
    // Plays the chosen path through the platform, which records it in sounds.
    f.btnWRTest->click();
    QCOMPARE(s.platform.sounds, QStringList{QStringLiteral("/snd/other.wav")});

    // Confirmed: the settings and the main window's word reaction take it.
    f.edWRWords->setText(QStringLiteral(" alpha  beta "));
    f.btnOKClick();
    QCOMPARE(main.Option->WRSound, QStringLiteral("/snd/other.wav"));
    // After OK the main window holds a word-reaction object that is on and uses the new words and
    // sound.
    QVERIFY(main.WordReaction);
    QVERIFY(main.WordReaction->isOn());
    QCOMPARE(main.WordReaction->words(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    QCOMPARE(main.WordReaction->soundPath(), QStringLiteral("/snd/other.wav"));
}

void TestOptions::soundList()
{
    OptionShell s;
    // Only RoomEnter is set, which is row 4; it has no Enabled key, so the row starts unchecked.
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Sound]\nRoomEnter=/snd/enter.wav\n"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    f.show();
    f.ShowPage(TOptionForm::pgSound);
    // Waits until the window is on screen, so mouse events reach the list's viewport.
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    // Right button over the list plays the selected row's sound.
    QTreeWidgetItem *enter = f.SoundRow(4);
    QTest::mouseClick(f.lvSounds->viewport(), Qt::RightButton, {}, f.lvSounds->visualItemRect(enter).center());
    QCOMPARE(s.platform.sounds, QStringList{QStringLiteral("/snd/enter.wav")});

    // A double click chooses a file for the row and checks it.
    s.dialogs.openNames << QStringLiteral("/snd/new.wav");
    // Row 6 takes the PrvMsg keys, as the checks after OK show.
    QTreeWidgetItem *prv = f.SoundRow(6);
    const QPoint at = f.lvSounds->visualItemRect(prv).center() + QPoint(60, 0);
    QTest::mouseClick(f.lvSounds->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.lvSounds->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(s.dialogs.calls.last().kind, QStringLiteral("open"));
    QCOMPARE(s.dialogs.calls.last().request.filter, QStringLiteral("WAVファイル|*.wav"));
    QCOMPARE(prv->text(1), QStringLiteral("/snd/new.wav"));
    QCOMPARE(prv->checkState(0), Qt::Checked);

    // Check all and uncheck all change all nine rows.
    f.btnCheckAll->click();
    for (int i = 0; i < 9; ++i)
        QCOMPARE(f.SoundRow(i)->checkState(0), Qt::Checked);
    f.btnUncheckAll->click();
    for (int i = 0; i < 9; ++i)
        QCOMPARE(f.SoundRow(i)->checkState(0), Qt::Unchecked);
    // Only row 6 is checked at OK, so row 4 keeps its path but is saved as not enabled.
    f.SoundRow(6)->setCheckState(0, Qt::Checked);

    f.btnStopSound->click();
    // One click gives one stopSound call on the platform.
    QCOMPARE(s.platform.stops, 1);

    // Confirmed: the record and the Sound section take the rows.
    f.btnOKClick();
    // The record and the Sound section both follow the rows: index 6 goes to PrvMsg and
    // PrvMsgEnabled, index 4 to RoomEnter and RoomEnterEnabled.
    QCOMPARE(main.Option->EventSound[6], (TSoundItem{QStringLiteral("/snd/new.wav"), true}));
    QCOMPARE(main.Option->EventSound[4], (TSoundItem{QStringLiteral("/snd/enter.wav"), false}));
    QCOMPARE(s.ini(QStringLiteral("Sound"), QStringLiteral("PrvMsg")), QStringLiteral("/snd/new.wav"));
    QCOMPARE(s.ini(QStringLiteral("Sound"), QStringLiteral("PrvMsgEnabled")), QStringLiteral("1"));
    QCOMPARE(s.ini(QStringLiteral("Sound"), QStringLiteral("RoomEnterEnabled")), QStringLiteral("0"));
}

// Changes every control with a running server and confirms. Each key below must hold the new
// value, and the unrelated section [Other] must survive the save.
void TestOptions::settingsWrittenOnConfirm()
{
    OptionShell s;
    s.folder.write(QStringLiteral("Zawameki.ini"),
                   QStringLiteral("[General]\nServerMode=1\n[Other]\nKeep=me\n"));
    TMainForm &main = s.create();
    main.Option->ListenPort = 0;
    main.ServerPage->btnStartServerClick();
    QVERIFY(main.ZWServer->Active());
    // Created beforehand, so OK asks no folder question; the check of calls relies on it.
    const QString saveDir = s.folder.path(QStringLiteral("recv"));
    QDir().mkpath(saveDir);

    TOptionForm f(&main);
    f.chkEnterSend->setChecked(true);
    f.gbIdleCheck->setChecked(true);
    f.seIdleTime->setValue(3);
    f.gbUpdateCheck->setChecked(false);
    f.seUpdateInterval->setValue(30);
    f.chkAutoInstall->setChecked(true);
    f.gbWordReaction->setChecked(true);
    f.edWRWords->setText(QStringLiteral("ねこ いぬ"));
    f.cmbWRWay->setCurrentIndex(3);
    f.chkWROnActive->setChecked(false);
    f.chkIncludeTime->setChecked(true);
    f.SetChosenFont(QStringLiteral("Some Font"));
    f.seFontSize->setValue(11);
    f.seListenPort->setValue(6100);
    f.seMaxClients->setValue(120);
    f.chkAutoStartServer->setChecked(true);
    f.REditLoginMsg->setPlainText(QStringLiteral("ようこそ\n二行目"));
    f.seFTPort->setValue(6200);
    f.edSaveDir->setText(saveDir);
    f.chkShowFTTab->setChecked(true);
    f.btnOKClick();
    QVERIFY(f.Confirmed);
    QVERIFY(s.dialogs.calls.isEmpty());

    // Section, key and expected value for each setting; the last entry checks that a section the
    // dialog does not own is kept.
    const QList<QStringList> expected{
        {"General", "ServerMode", "1"},      {"General", "ClientMode", "0"},
        {"Option", "EnterSend", "1"},        {"Option", "IdleCheck", "1"},
        {"Option", "IdleTime", "3"},         {"AutoUpdate", "Check", "0"},
        {"AutoUpdate", "Interval", "30"},    {"AutoUpdate", "AutoInstall", "1"},
        {"General", "WordReactionEnabled", "1"}, {"General", "WRWords", "ねこ いぬ"},
        {"General", "WRWay", "3"},           {"General", "WROnActive", "0"},
        {"Chat", "IncludeTime", "1"},        {"Chat", "FontName", "Some Font"},
        {"Chat", "FontSize", "11"},          {"Server", "ListenPort", "6100"},
        {"Server", "MaxClients", "120"},     {"Server", "AutoStartServer", "1"},
        {"Server", "LoginMessage", "ようこそ\\n二行目"}, {"FileTransfer", "Port", "6200"},
        {"FileTransfer", "SaveDir", saveDir}, {"FileTransfer", "ShowFTTab", "1"},
        {"Other", "Keep", "me"},
    };
    // Section, key and value are joined into one string, so a failing comparison names the key.
    for (const QStringList &e : expected)
        QCOMPARE(e[0] + QLatin1Char('/') + e[1] + QLatin1Char('=') + s.ini(e[0], e[1]),
                 e[0] + QLatin1Char('/') + e[1] + QLatin1Char('=') + e[2]);
    // The running server takes the new greeting at once; port and maximum wait for the next start.
    QCOMPARE(Sjis::decode(main.ZWServer->LoginMsg()), QStringLiteral("ようこそ\\n二行目"));
    // The server keeps the port it was started on, picked from port 0; 6100 waits in the settings.
    QVERIFY(main.ZWServer->ListeningPort() != 6100);
    QCOMPARE(main.Option->ListenPort, 6100);
    main.ZWServer->Stop();
}

// Cancel leaves the record untouched, does not show the server tab, and does not even create
// Zawameki.ini.
void TestOptions::cancelWritesNothing()
{
    OptionShell s;
    TMainForm &main = s.create();
    TOptionForm f(&main);
    f.chkEnterSend->setChecked(true);
    f.rbServerMode->click();
    f.btnCancel->click();
    QVERIFY(!main.Option->EnterSend);
    QVERIFY(!main.Option->ServerMode);
    QVERIFY(!main.ServerTabShown());
    QVERIFY(!s.folder.exists(QStringLiteral("Zawameki.ini")));
}

void TestOptions::accountForm()
{
    FakeDialogs dialogs;
    TAccountForm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("アカウント編集"));
    // Fixed size and defaults of a freshly built dialog: default name, port range 1 to 65535, and
    // 5656.
    QCOMPARE(f.size(), QSize(384, 285));
    QCOMPARE(f.edAccountName->text(), QStringLiteral("新規アカウント"));
    QCOMPARE(f.sePort->minimum(), 1);
    QCOMPARE(f.sePort->maximum(), 65535);
    QCOMPARE(f.sePort->value(), 5656);
    QCOMPARE(f.edPassword->echoMode(), QLineEdit::Password);
    // Input methods are turned off for the ID and password boxes.
    QVERIFY(!f.edUserID->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(!f.edPassword->testAttribute(Qt::WA_InputMethodEnabled));
    // The ID buttons and the anonymous box are disabled; the anonymous box starts checked.
    QVERIFY(!f.btnGetID->isEnabled());
    QVERIFY(!f.btnDeleteID->isEnabled());
    QVERIFY(!f.chkAnonymous->isEnabled());
    QVERIFY(f.chkAnonymous->isChecked());

    // Loading an account with the last field false unchecks the anonymous box. The server address
    // comes back with its blanks, and an empty nickname is built from the ID with "(Nonick)"
    // appended.
    f.SetAccount(QStringLiteral("acc"), {QStringLiteral(" host "), 7000, QStringLiteral("id"), QStringLiteral("pw"),
                                         QString(), false});
    QVERIFY(!f.chkAnonymous->isChecked());
    const TAccountData data = f.AccountData();
    QCOMPARE(data.ServerIP, QStringLiteral(" host "));
    QCOMPARE(data.Port, 7000);
    QCOMPARE(data.Nickname, QStringLiteral("id(Nonick)"));
    // A nickname of blanks is empty; the ID it is made from is the trimmed one.
    f.edUserID->setText(QStringLiteral(" id2 "));
    f.edNickname->setText(QStringLiteral("   "));
    QCOMPARE(f.AccountData().Nickname, QStringLiteral("id2(Nonick)"));
}

void TestOptions::accountFormLimits_data()
{
    // Object name of each edit and the byte limit its validator enforces.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("maxBytes");
    QTest::newRow("account name") << "edAccountName" << 64;
    QTest::newRow("server address") << "edServerIP" << 256;
    QTest::newRow("user ID") << "edUserID" << 20;
    QTest::newRow("password") << "edPassword" << 10;
    QTest::newRow("nickname") << "edNickname" << 30;
}

void TestOptions::accountFormLimits()
{
    QFETCH(QString, edit);
    QFETCH(int, maxBytes);
    TAccountForm f;
    // Looked up by object name, so each edit's objectName must match the name in the data rows.
    auto *box = f.findChild<QLineEdit *>(edit);
    QVERIFY(box);
    auto *validator = qobject_cast<const TByteLimitValidator *>(box->validator());
    QVERIFY(validator);
    QCOMPARE(validator->maxBytes(), maxBytes);
    // Each limited edit carries a tooltip.
    QVERIFY(!box->toolTip().isEmpty());
}

// Three accounts, with sub as the start-up account, and the dialog's account buttons run against
// the real Accounts.ini.
void TestOptions::accountNewEditCopyDelete()
{
    OptionShell s;
    {
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        accounts.WriteAccount(QStringLiteral("main"), {QStringLiteral("10.0.0.1"), 5656, QStringLiteral("taro"),
                                                        QStringLiteral("pw"), QStringLiteral("太郎"), true});
        accounts.WriteAccount(QStringLiteral("sub"), {QStringLiteral("10.0.0.2"), 5656, QStringLiteral("jiro"),
                                                       QStringLiteral("pw2"), QStringLiteral("次郎"), true});
        accounts.WriteAccount(QStringLiteral("main(Copy)"), {QStringLiteral("h"), 1, QStringLiteral("x"), {}, {}, true});
    }
    s.folder.write(QStringLiteral("Zawameki.ini"), QStringLiteral("[Login]\nAccount=sub\n"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    AccountScript script;
    // std::ref makes the dialog call this script object; a plain copy stored in the std::function
    // would have its own steps and shownNames.
    f.ExecAccountForm = std::ref(script);
    // A second manager on the same file, used to read back what the dialog wrote.
    TAccountManager store(s.folder.path(QStringLiteral("Accounts.ini")));

    // 新規: trimmed values, "<>" replaced, empty nickname from the user ID.
    script.steps << [](TAccountForm &a) {
        a.edAccountName->setText(QStringLiteral("new"));
        a.edServerIP->setText(QStringLiteral("srv.example"));
        a.edUserID->setText(QStringLiteral("  a<>b "));
        a.edPassword->setText(QStringLiteral(" p "));
        a.edNickname->setText(QString());
    };
    // Trace: "  a<>b " is trimmed to "a<>b" and its angle brackets become full-width, giving
    // "a＜＞b"; " p " becomes "p", and the empty nickname becomes "a＜＞b(Nonick)".
    f.btnNewAccount->click();
    // A new account opens with the default name.
    QCOMPARE(script.shownNames.last(), QStringLiteral("新規アカウント"));
    QCOMPARE(listTexts(f.lbAccounts).last(), QStringLiteral("new"));
    TAccountData created = store.ReadAccount(QStringLiteral("new"));
    QCOMPARE(created.ServerIP, QStringLiteral("srv.example"));
    QCOMPARE(created.UserID, QStringLiteral("a＜＞b"));
    QCOMPARE(created.Password, QStringLiteral("p"));
    QCOMPARE(created.Nickname, QStringLiteral("a＜＞b(Nonick)"));

    // 編集 with a new name: the section moves to the end, the entry keeps its place.
    f.lbAccounts->setCurrentRow(0);
    script.steps << [](TAccountForm &a) {
        QCOMPARE(a.edUserID->text(), QStringLiteral("taro"));
        QCOMPARE(a.edPassword->text(), QStringLiteral("pw"));
        a.edAccountName->setText(QStringLiteral("renamed"));
        a.edNickname->setText(QStringLiteral("タロウ"));
    };
    // Renaming "main" keeps its row 0 in the list but removes its section and appends "renamed" at
    // the end of the file. The password comes along unchanged.
    f.btnEditAccount->click();
    QCOMPARE(script.shownNames.last(), QStringLiteral("main"));
    QCOMPARE(listTexts(f.lbAccounts), (QStringList{QStringLiteral("renamed"), QStringLiteral("sub"),
                                                   QStringLiteral("main(Copy)"), QStringLiteral("new")}));
    QCOMPARE(s.accountSections(), (QStringList{QStringLiteral("sub"), QStringLiteral("main(Copy)"),
                                               QStringLiteral("new"), QStringLiteral("renamed")}));
    QCOMPARE(store.ReadAccount(QStringLiteral("renamed")).Nickname, QStringLiteral("タロウ"));
    QCOMPARE(store.ReadAccount(QStringLiteral("renamed")).Password, QStringLiteral("pw"));

    // コピー: "(Copy)" repeated while the list holds the name.
    f.lbAccounts->setCurrentRow(2);   // main(Copy)
    // "main(Copy)" already exists, so its copy is "main(Copy)(Copy)", added at the end and
    // selected.
    f.btnCopyAccount->click();
    QCOMPARE(f.lbAccounts->currentItem()->text(), QStringLiteral("main(Copy)(Copy)"));
    // Copies are appended, so row 1 stays "sub". The first copy is "sub(Copy)"; since that name is
    // then taken, the second is "sub(Copy)(Copy)".
    f.lbAccounts->setCurrentRow(1);   // sub
    f.btnCopyAccount->click();
    f.lbAccounts->setCurrentRow(1);
    f.btnCopyAccount->click();
    QCOMPARE(listTexts(f.lbAccounts).mid(4), (QStringList{QStringLiteral("main(Copy)(Copy)"), QStringLiteral("sub(Copy)"),
                                                          QStringLiteral("sub(Copy)(Copy)")}));
    // A copy carries every field of the source account.
    QCOMPARE(store.ReadAccount(QStringLiteral("sub(Copy)(Copy)")),
             (TAccountData{QStringLiteral("10.0.0.2"), 5656, QStringLiteral("jiro"), QStringLiteral("pw2"),
                           QStringLiteral("次郎"), true}));

    // 削除: asked with the name; No keeps, Yes deletes.
    f.lbAccounts->setCurrentRow(1);
    // No is answered first and the section stays; Yes is answered next and both the section and
    // the list row go.
    s.dialogs.answers << Dialogs::No;
    f.btnDeleteAccount->click();
    QCOMPARE(s.dialogs.calls.last().text, QStringLiteral("sub を削除してもいいですか？"));
    QCOMPARE(s.dialogs.calls.last().buttons, Dialogs::Yes | Dialogs::No);
    QVERIFY(s.accountSections().contains(QStringLiteral("sub")));
    s.dialogs.answers << Dialogs::Yes;
    f.btnDeleteAccount->click();
    QVERIFY(!s.accountSections().contains(QStringLiteral("sub")));
    QVERIFY(!listTexts(f.lbAccounts).contains(QStringLiteral("sub")));

    // Without a selection the buttons do nothing.
    f.lbAccounts->clearSelection();
    // Dialog count before the clicks; with no selection none of the three buttons may ask
    // anything.
    const int calls = s.dialogs.calls.size();
    f.btnDeleteAccount->click();
    f.btnEditAccount->click();
    f.btnCopyAccount->click();
    QCOMPARE(s.dialogs.calls.size(), calls);
    // Only 新規 and 編集 opened the account dialog; copying never opens it.
    QCOMPARE(script.shownNames.size(), 2);

    // The main window's account box follows at confirmation, with the start-up account selected.
    QCOMPARE(main.cmbAccounts->count(), 3);
    // Cleared, so the selection after OK comes from the start-up account setting, which names the
    // deleted "sub" and so selects nothing.
    main.cmbAccounts->setCurrentIndex(-1);
    f.btnOKClick();
    QCOMPARE(main.cmbAccounts->count(), f.lbAccounts->count());
    QCOMPARE(main.cmbAccounts->currentText(), QString());   // "sub" is gone
}

void TestOptions::accountEditByMouseAndKey_data()
{
    // Both a double click and the Delete key open the edit dialog for the current row.
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double click") << false;
    QTest::newRow("Delete key") << true;
}

void TestOptions::accountEditByMouseAndKey()
{
    QFETCH(bool, byKey);
    OptionShell s;
    {
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        accounts.WriteAccount(QStringLiteral("one"), {QStringLiteral("h1"), 1, QStringLiteral("u1"), {}, {}, true});
        accounts.WriteAccount(QStringLiteral("two"), {QStringLiteral("h2"), 2, QStringLiteral("u2"), {}, {}, true});
    }
    TMainForm &main = s.create();
    TOptionForm f(&main);
    AccountScript script;
    f.ExecAccountForm = std::ref(script);
    f.show();
    // The list must be on screen for the key and mouse events to reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.lbAccounts->setCurrentRow(1);
    if (byKey) {
        QTest::keyClick(f.lbAccounts, Qt::Key_Delete);
    } else {
        const QPoint at = f.lbAccounts->visualItemRect(f.lbAccounts->item(1)).center();
        QTest::mouseClick(f.lbAccounts->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.lbAccounts->viewport(), Qt::LeftButton, {}, at);
    }
    // The script has no steps, so the dialog opened on "two" is cancelled and nothing changes.
    QCOMPARE(script.shownNames, QStringList{QStringLiteral("two")});
    // The edit dialog, not a deletion.
    QCOMPARE(s.accountSections(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    QVERIFY(s.dialogs.calls.isEmpty());
}

void TestOptions::accountNameRefusals_data()
{
    // Empty and blank-only names share one warning; a name matching another account's, compared
    // case-insensitively, gets TakenNameText.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty") << "" << "アカウント名を入力してください";
    QTest::newRow("blanks only") << "   " << "アカウント名を入力してください";
    QTest::newRow("another account's name") << "Other" << TAccountForm::TakenNameText();
    QTest::newRow("same name in other case") << "oTHER" << TAccountForm::TakenNameText();
}

void TestOptions::accountNameRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, warning);
    OptionShell s;
    {
        TAccountManager accounts(s.folder.path(QStringLiteral("Accounts.ini")));
        accounts.WriteAccount(QStringLiteral("Other"), {QStringLiteral("h"), 1, QStringLiteral("o"),
                                                         QStringLiteral("keep"), {}, true});
        accounts.WriteAccount(QStringLiteral("Mine"), {QStringLiteral("h"), 1, QStringLiteral("m"), {}, {}, true});
    }
    TMainForm &main = s.create();
    TOptionForm f(&main);
    AccountScript script;
    f.ExecAccountForm = std::ref(script);
    // File contents before the attempts, compared afterwards to show nothing was written.
    const QString before = s.folder.read(QStringLiteral("Accounts.ini"));
    // Both as a new account and as a rename of another one.
    script.steps << [&](TAccountForm &a) { a.edAccountName->setText(name); };
    f.btnNewAccount->click();
    f.lbAccounts->setCurrentRow(1);
    script.steps << [&](TAccountForm &a) { a.edAccountName->setText(name); };
    f.btnEditAccount->click();
    QCOMPARE(s.dialogs.messageTexts(), (QStringList{warning, warning}));
    QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Warning);
    // Byte for byte the same file: a refused OK writes nothing.
    QCOMPARE(s.folder.read(QStringLiteral("Accounts.ini")), before);
    QCOMPARE(listTexts(f.lbAccounts), (QStringList{QStringLiteral("Other"), QStringLiteral("Mine")}));

    // Keeping an account's own name (in any case) is no clash.
    script.steps << [](TAccountForm &a) { a.edAccountName->setText(QStringLiteral("MINE")); };
    // Renaming "Mine" to "MINE" only changes the case of its own name, so it is accepted and both
    // the list row and the section take the new spelling.
    f.lbAccounts->setCurrentRow(1);
    f.btnEditAccount->click();
    QCOMPARE(listTexts(f.lbAccounts), (QStringList{QStringLiteral("Other"), QStringLiteral("MINE")}));
    QCOMPARE(s.accountSections(), (QStringList{QStringLiteral("Other"), QStringLiteral("MINE")}));
}

// Theme entries come from the .ztm files only: Blue.color adds no second entry and the .txt file
// is ignored. Deleting asks first and then removes Blue.ztm, but leaves Blue.color in place.
void TestOptions::themePageListsAndDeletes()
{
    OptionShell s;
    // The Themes folder is made in the temporary folder before the main window reads it.
    QDir(s.folder.dir.path()).mkpath(QStringLiteral("Themes"));
    s.folder.write(QStringLiteral("Themes/Blue.ztm"), QStringLiteral("x"));
    s.folder.write(QStringLiteral("Themes/Blue.color"), QStringLiteral("[Chat]\nBack=#000000\n"));
    s.folder.write(QStringLiteral("Themes/notatheme.txt"), QStringLiteral("x"));
    TMainForm &main = s.create();
    TOptionForm f(&main);
    QCOMPARE(listTexts(f.lbThemes), QStringList{QStringLiteral("Blue")});
    f.lbThemes->setCurrentRow(0);
    s.dialogs.answers << Dialogs::No;
    f.btnDeleteTheme->click();
    QCOMPARE(s.dialogs.calls.last().text, QStringLiteral("このテーマを削除してもよろしいですか"));
    QVERIFY(s.folder.exists(QStringLiteral("Themes/Blue.ztm")));
    s.dialogs.answers << Dialogs::Yes;
    f.btnDeleteTheme->click();
    QVERIFY(!s.folder.exists(QStringLiteral("Themes/Blue.ztm")));
    QVERIFY(s.folder.exists(QStringLiteral("Themes/Blue.color")));
    QCOMPARE(f.lbThemes->count(), 0);
}

// Builds main() for this test class; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
