// The main window's update side against a real HTTP server on 127.0.0.1:
// the update window, the question, the installer start through the platform
// services and the close that follows, the check at start, and every way a
// download is refused without anything being started.
#include "support_shell.h"
#include "support_updateserver.h"

#include "RKUpdate.h"
#include "UpdateForm.h"
#include "ZWClient.h"
#include "ZWServer.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {
const QString kUpToDate = QStringLiteral("これは最新版です");
const QString kStarting = QStringLiteral("ダウンロード完了しました。アップデートを開始します");
const QString kNewer = QStringLiteral("99.99.99");   // newer than the program's own version

QString question(const QString &ver)
{
    return QStringLiteral("最新版は ") + ver
        + QStringLiteral(" です。アップデートしますか？\r\n\r\n※アップデートの途中でザワメキの再起動が行われます。\r\n"
                         "※ロビーにログイン中の場合はログアウトしますので注意してください");
}

// Settings of the update side, written as the user would set them by hand.
struct UpdateSettings {
    QString infoUrl;
    QString publicKey;
    bool autoInstall = false;
    bool check = false;
    int lastDaysAgo = 400;
};

// A shell whose settings name the test's update server, and what the
// program saw while checking.
struct UpdateShell : Shell {
    UpdateServer server;
    QPointer<TfrmUpdate> window;   // the update window, caught when it appears
    QStringList statusTexts;       // lbStatus at each progress step
    int barMaximum = -1;
    int barValue = -1;

    void settings(const UpdateSettings &u)
    {
        folder.write(QStringLiteral("Zawameki.ini"),
                     QStringLiteral("[AutoUpdate]\nCheck=%1\nInterval=7\nAutoInstall=%2\nLastDate=%3\n"
                                    "InfoURL=%4\nPublicKey=%5\n")
                         .arg(u.check ? 1 : 0)
                         .arg(u.autoInstall ? 1 : 0)
                         .arg(QDate::currentDate().addDays(-u.lastDaysAgo).toString(QStringLiteral("yyyy/MM/dd")),
                              u.infoUrl, u.publicKey));
    }
    // The defaults of the tests: this server, its key.
    void standardSettings(bool autoInstall)
    {
        settings({server.infoUrl(), server.publicKeyText(), autoInstall, false, 0});
    }
    // Follows the updater: catches the update window and the progress it shows.
    void follow(TMainForm &form)
    {
        form.Updater->OnBeforeDL = [this, &form](TRKUpdate *) {
            window = form.UpdateWindow();
            if (!window)
                return;
            QObject::connect(window->PBar, &QProgressBar::valueChanged, window, [this] {
                statusTexts << window->lbStatus->text();
                barMaximum = window->PBar->maximum();
                barValue = window->PBar->value();
            });
        };
    }
    // Builds the main window without running creation (for the start check,
    // where following must begin before creation runs).
    TMainForm &make()
    {
        form = std::make_unique<TMainForm>();
        form->OnTrace = [this](const QString &step) { steps << step; };
        follow(*form);
        return *form;
    }
    TMainForm &showFollowed()
    {
        TMainForm &f = show();
        follow(f);
        return f;
    }
    QString installerPath() const { return QDir(BaseFolder()).absoluteFilePath(QStringLiteral("tmpUpdater.exe")); }
    // The command line the installer must be started with.
    QString expectedStart() const
    {
        const QString base = QDir::toNativeSeparators(QDir(BaseFolder()).absolutePath());
        return QStringLiteral("startProgram ") + QDir::toNativeSeparators(installerPath())
            + QStringLiteral(" /silent /dir=\"") + base + QLatin1Char('"');
    }
    QStringList starts() const { return platform.log.filter(QRegularExpression(QStringLiteral("^startProgram "))); }
};

// A desktop's close request (the window manager's close), as opposed to the
// program's own close().
void desktopClose(QWidget *w)
{
    QVERIFY(w->windowHandle());
    w->windowHandle()->close();
}

class RefusingPlatform : public FakePlatform {
public:
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        FakePlatform::startProgram(program, arguments);
        return false;
    }
};
}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updateWindow();
    void upToDate_data();
    void upToDate();
    void newerDeclined();
    void verifiedUpdateStartsAndCloses_data();
    void verifiedUpdateStartsAndCloses();
    void refusedDownloadStartsNothing_data();
    void refusedDownloadStartsNothing();
    void installerStartFails();
    void closeQuestionStillAsked();
    void noUpdateServer();
    void checkAtStart_data();
    void checkAtStart();
};

void TestUpdate::updateWindow()
{
    TfrmUpdate w;
    QCOMPARE(w.windowTitle(), QStringLiteral("アップデート"));
    QCOMPARE(w.lbLog->text(), QStringLiteral("アップデートを確認します"));
    QVERIFY(w.lbLog->wordWrap());
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(TfrmUpdate::StatusText(512, 2048), QStringLiteral("512 / 2048 バイト"));
}

void TestUpdate::upToDate_data()
{
    QTest::addColumn<QString>("published");
    QTest::newRow("same version") << ProgramFileVersion();
    QTest::newRow("older version") << QStringLiteral("0.0.1");
}

// Up to date: the information box, then the window goes and the action comes back.
void TestUpdate::upToDate()
{
    QFETCH(QString, published);
    UpdateShell s;
    s.server.publish(published);
    s.standardSettings(false);
    TMainForm &form = s.show();
    QVERIFY(form.ActUpdate->isEnabled());

    QPointer<TfrmUpdate> during;
    bool actionDuring = true;
    s.dialogs.onCall = [&](const FakeDialogs::Call &) {
        during = form.UpdateWindow();
        actionDuring = form.ActUpdate->isEnabled();
    };
    form.ActUpdate->trigger();

    QCOMPARE(s.dialogs.messageTexts(), QStringList{kUpToDate});
    QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Information);
    QCOMPARE(s.dialogs.calls[0].buttons, Dialogs::Buttons(Dialogs::Ok));
    QVERIFY(during);          // the box came while the update window was there
    QVERIFY(!actionDuring);   // and the action was off meanwhile
    QVERIFY(!form.UpdateWindow());
    QTRY_VERIFY(!during);     // closed and destroyed
    QVERIFY(form.ActUpdate->isEnabled());
    QVERIFY(!s.server.installerRequested());
    QVERIFY(s.starts().isEmpty());
    QVERIFY(!s.folder.exists(QStringLiteral("temp.ini")));
    QVERIFY(form.isVisible());
}

// A newer version declined: the question names it, nothing is downloaded or
// started, the window goes. While the question is open the check runs and
// the desktop cannot close its window.
void TestUpdate::newerDeclined()
{
    UpdateShell s;
    s.server.publish(kNewer);
    s.standardSettings(false);
    TMainForm &form = s.show();

    QPointer<TfrmUpdate> during;
    bool survivedDesktopClose = false;
    bool actionDuring = true;
    s.dialogs.answers << Dialogs::No;
    s.dialogs.onCall = [&](const FakeDialogs::Call &) {
        during = form.UpdateWindow();
        actionDuring = form.ActUpdate->isEnabled();
        if (during) {
            desktopClose(during);
            QCoreApplication::processEvents();
            survivedDesktopClose = during && during->isVisible();
        }
    };
    form.ActUpdate->trigger();

    QCOMPARE(s.dialogs.messageTexts(), QStringList{question(kNewer)});
    QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Question);
    QCOMPARE(s.dialogs.calls[0].buttons, Dialogs::Yes | Dialogs::No);
    QVERIFY(survivedDesktopClose);
    QVERIFY(!actionDuring);
    QVERIFY(!form.UpdateWindow());
    QTRY_VERIFY(!during);
    QVERIFY(form.ActUpdate->isEnabled());
    QVERIFY(!s.server.installerRequested());
    QVERIFY(!s.folder.exists(QStringLiteral("tmpUpdater.exe")));
    QVERIFY(s.starts().isEmpty());
    QVERIFY(form.isVisible());
}

void TestUpdate::verifiedUpdateStartsAndCloses_data()
{
    QTest::addColumn<bool>("autoInstall");
    QTest::newRow("asked, yes") << false;
    QTest::newRow("automatic installation") << true;
}

// A verified installer: progress in the window, the information box, the
// exact command line, then the main window's normal close (which saves).
void TestUpdate::verifiedUpdateStartsAndCloses()
{
    QFETCH(bool, autoInstall);
    UpdateShell s;
    s.server.publish(kNewer);
    s.standardSettings(autoInstall);
    TMainForm &form = s.showFollowed();
    QSignalSpy closed(&form, &TMainForm::closed);
    qsizetype startsWhenClosed = -1;
    connect(&form, &TMainForm::closed, this, [&] { startsWhenClosed = s.starts().size(); });

    if (!autoInstall)
        s.dialogs.answers << Dialogs::Yes;
    s.dialogs.answers << Dialogs::Ok;
    form.ActUpdate->trigger();

    QStringList expectedBoxes;
    if (!autoInstall)
        expectedBoxes << question(kNewer);
    expectedBoxes << kStarting;
    QCOMPARE(s.dialogs.messageTexts(), expectedBoxes);
    QCOMPARE(s.dialogs.calls.last().icon, Dialogs::Information);

    // Progress: the byte counter and the bar followed the download to its end.
    const qsizetype size = s.server.installer.size();
    QVERIFY(!s.statusTexts.isEmpty());
    QCOMPARE(s.statusTexts.last(), QStringLiteral("%1 / %1 バイト").arg(size));
    QCOMPARE(s.barMaximum, int(size));
    QCOMPARE(s.barValue, int(size));
    QVERIFY(!form.UpdateWindow());

    QCOMPARE(s.starts(), QStringList{s.expectedStart()});
    QVERIFY(QFileInfo(s.installerPath()).isExecutable());
    QCOMPARE(QFileInfo(s.installerPath()).size(), size);

    // Closed through the normal path, after the start.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(startsWhenClosed, 1);
    QVERIFY(!form.isVisible());
    QVERIFY(s.steps.contains(QStringLiteral("save settings")));
    QVERIFY(s.folder.read(QStringLiteral("Zawameki.ini")).contains(QLatin1String("LastDate=")));
}

void TestUpdate::refusedDownloadStartsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lastLine");
    const QString badSignature = QStringLiteral("署名を確認できませんでした");
    QTest::newRow("missing signature") << "missing signature" << badSignature;
    QTest::newRow("another key's signature") << "other key" << badSignature;
    QTest::newRow("signature of other bytes") << "other bytes" << badSignature;
    QTest::newRow("garbage signature") << "garbage" << badSignature;
    QTest::newRow("no public key set") << "no key"
                                       << QStringLiteral("署名を確認できませんでした（公開鍵が設定されていません）");
    QTest::newRow("upper-case digest") << "upper digest" << QStringLiteral("取得したプログラムが異常でした！");
    QTest::newRow("wrong digest") << "wrong digest" << QStringLiteral("取得したプログラムが異常でした！");
    QTest::newRow("body shorter than announced") << "short" << QStringLiteral("プログラムを取得できませんでした");
    QTest::newRow("installer missing") << "missing installer" << QStringLiteral("プログラムを取得できませんでした");
}

// Every refused download: nothing started, the main window stays, the update
// window keeps its last line and the action stays off until the window is
// closed from the desktop.
void TestUpdate::refusedDownloadStartsNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, lastLine);
    UpdateShell s;
    const QByteArray &bytes = s.server.installer;
    QString digest = UpdateServer::md5(bytes);
    QString signature = s.server.sign(bytes);
    QString key = s.server.publicKeyText();
    if (kind == QLatin1String("missing signature")) {
        signature = QString();
    } else if (kind == QLatin1String("other key")) {
        UpdateServer other(16);
        signature = other.sign(bytes);
    } else if (kind == QLatin1String("other bytes")) {
        signature = s.server.sign(bytes + "x");
    } else if (kind == QLatin1String("garbage")) {
        signature = QStringLiteral("not base64 at all!");
    } else if (kind == QLatin1String("no key")) {
        key.clear();
    } else if (kind == QLatin1String("upper digest")) {
        digest = digest.toUpper();
    } else if (kind == QLatin1String("wrong digest")) {
        digest = UpdateServer::md5("something else");
    }
    s.server.publish(kNewer, digest, signature);
    if (kind == QLatin1String("short"))
        s.server.routes[UpdateServer::InstallerPath].headLength = QByteArray::number(bytes.size() + 1);
    else if (kind == QLatin1String("missing installer"))
        s.server.routes.remove(UpdateServer::InstallerPath);
    s.settings({s.server.infoUrl(), key, true, false, 0});
    TMainForm &form = s.show();
    QSignalSpy closed(&form, &TMainForm::closed);

    form.ActUpdate->trigger();

    QVERIFY(s.starts().isEmpty());
    QVERIFY(s.dialogs.calls.isEmpty());
    QCOMPARE(closed.count(), 0);
    QVERIFY(form.isVisible());
    QPointer<TfrmUpdate> window = form.UpdateWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->lbLog->text(), lastLine);
    QVERIFY(!form.ActUpdate->isEnabled());

    // The stopped check's window may be closed from the desktop; then the
    // check can be run again.
    desktopClose(window);
    QTRY_VERIFY(!window);
    QVERIFY(!form.UpdateWindow());
    QVERIFY(form.ActUpdate->isEnabled());
}

// A verified installer that cannot be started: the user is told and the
// program stays.
void TestUpdate::installerStartFails()
{
    UpdateShell s;
    s.server.publish(kNewer);
    s.standardSettings(true);
    TMainForm &form = s.show();
    RefusingPlatform refusing;   // installed over the shell's fake while it lives
    QSignalSpy closed(&form, &TMainForm::closed);
    s.dialogs.answers << Dialogs::Ok << Dialogs::Ok;

    form.ActUpdate->trigger();

    QCOMPARE(refusing.log.filter(QStringLiteral("startProgram")), QStringList{s.expectedStart()});
    QCOMPARE(s.dialogs.messageTexts(),
             (QStringList{kStarting, QStringLiteral("アップデートを開始できませんでした")}));
    QCOMPARE(s.dialogs.calls.last().icon, Dialogs::Warning);
    QCOMPARE(closed.count(), 0);
    QVERIFY(form.isVisible());
    QVERIFY(form.ActUpdate->isEnabled());
}

// The close after the start is the normal one: with users on this copy's
// server it asks, and No keeps the program running with nothing saved.
void TestUpdate::closeQuestionStillAsked()
{
    UpdateShell s;
    s.server.publish(kNewer);
    s.standardSettings(true);
    TMainForm &form = s.show();
    form.ZWServer->SetListenAddress(QStringLiteral("127.0.0.1"));
    form.ZWServer->SetListenPort(0);
    form.ZWServer->Start();
    TZWClient user;
    user.SetAddr(QStringLiteral("127.0.0.1"));
    user.SetPort(form.ZWServer->ListeningPort());
    user.Connect("guest", "pw", "Guest");
    QTRY_COMPARE_WITH_TIMEOUT(form.ZWServer->LoggedInCount(), 1, 10000);
    QSignalSpy closed(&form, &TMainForm::closed);
    s.dialogs.answers << Dialogs::Ok << Dialogs::No;

    form.ActUpdate->trigger();

    QCOMPARE(s.starts(), QStringList{s.expectedStart()});
    QCOMPARE(s.dialogs.messageTexts(), (QStringList{kStarting, TMainForm::CloseQuestion()}));
    QCOMPARE(closed.count(), 0);
    QVERIFY(form.isVisible());
    QVERIFY(!s.steps.contains(QStringLiteral("save settings")));
    form.ZWServer->Stop();
}

// No update server set: nothing is fetched; the window says why and can be
// closed.
void TestUpdate::noUpdateServer()
{
    UpdateShell s;
    s.server.publish(kNewer);
    s.settings({QString(), s.server.publicKeyText(), true, false, 0});
    TMainForm &form = s.show();

    form.ActUpdate->trigger();

    QPointer<TfrmUpdate> window = form.UpdateWindow();
    QVERIFY(window);
    QCOMPARE(window->lbLog->text(), QStringLiteral("ＵＲＬが指定されていません"));
    QVERIFY(!form.ActUpdate->isEnabled());
    QVERIFY(s.server.requests.isEmpty());
    QVERIFY(s.dialogs.calls.isEmpty());
    desktopClose(window);
    QTRY_VERIFY(!window);
    QVERIFY(form.ActUpdate->isEnabled());
}

void TestUpdate::checkAtStart_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("serverSet");
    QTest::addColumn<bool>("autoInstall");
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("fetches");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("started");
    const QString current = ProgramFileVersion();
    QTest::newRow("due, automatic installation")
        << 7 << true << true << kNewer << false << true << QStringList{} << true;
    QTest::newRow("due, asked, yes")
        << 30 << true << false << kNewer << true << true << QStringList{question(kNewer)} << true;
    QTest::newRow("due, asked, no")
        << 30 << true << false << kNewer << false << true << QStringList{question(kNewer)} << false;
    QTest::newRow("due, up to date") << 30 << true << false << current << false << true << QStringList{} << false;
    QTest::newRow("not due") << 6 << true << true << kNewer << false << false << QStringList{} << false;
    QTest::newRow("due, no update server") << 30 << false << true << kNewer << false << false << QStringList{} << false;
}

// The check at start runs during creation, before the main window shows:
// the question may come, the information boxes do not, and a started
// installer ends the program without showing or saving anything.
void TestUpdate::checkAtStart()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, serverSet);
    QFETCH(bool, autoInstall);
    QFETCH(QString, published);
    QFETCH(bool, answerYes);
    QFETCH(bool, fetches);
    QFETCH(QStringList, boxes);
    QFETCH(bool, started);
    UpdateShell s;
    s.server.publish(published);
    s.settings({serverSet ? s.server.infoUrl() : QString(), s.server.publicKeyText(), autoInstall, true, daysAgo});
    if (answerYes)
        s.dialogs.answers << Dialogs::Yes;

    TMainForm &form = s.make();
    QSignalSpy closed(&form, &TMainForm::closed);
    form.FormCreate();

    QCOMPARE(!s.server.requests.isEmpty(), fetches);
    QCOMPARE(s.dialogs.messageTexts(), boxes);
    QCOMPARE(s.starts(), started ? QStringList{s.expectedStart()} : QStringList{});
    QCOMPARE(form.UpdateEndsStart(), started);
    QCOMPARE(form.Option->LastDate, daysAgo >= 7 ? QDate::currentDate() : QDate::currentDate().addDays(-daysAgo));
    QVERIFY(!form.UpdateWindow());
    QVERIFY(!form.isVisible());
    QCOMPARE(closed.count(), 0);
    // Nothing saved: only the settings file written by the test and, when
    // fetched, the installer remain.
    QStringList files{QStringLiteral("Zawameki.ini")};
    if (started)
        files << QStringLiteral("tmpUpdater.exe");
    QStringList present = s.folder.files();
    present.sort();
    files.sort();
    QCOMPARE(present, files);
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
