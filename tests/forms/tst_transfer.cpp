// File transfers in the application: the size text of the offer window, the
// offer window against a real lobby server and real transfer managers, the
// transfer page's rows, status texts, colours, bar, context menu and clear
// buttons, and the main window's sending of a file.
#include "support_shell.h"

#include "EventSound.h"
#include "FTReceiveForm.h"
#include "LobbyPage.h"
#include "OptionForm.h"
#include "Sjis.h"
#include "TransferPage.h"
#include "ZWClient.h"
#include "ZWFileTransfer.h"
#include "ZWMisc.h"
#include "ZWServer.h"
#include "ZWTheme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Limit in milliseconds for every wait on sockets, logins and transfers in this file.
constexpr int Timeout = 10000;

// A fixed seed gives the same bytes on every run, so a received file can be compared with what was
// sent. Each test passes its own seed.
QByteArray randomBytes(qint64 n, quint32 seed = 11)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        out[i] = char(gen.generate() & 0xff);
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate replaces an existing file. The result is false when the open fails or fewer bytes
    // were written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An absent file yields the text "<missing>" rather than empty bytes, so a comparison fails
    // with a readable value and never matches empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QList<TFTReceiveForm *> offerWindows(TMainForm &form)
{
    // Offer windows are children of the main window, so a count of 0 means that no offer was
    // shown.
    return form.findChildren<TFTReceiveForm *>();
}

// Status texts of the rows in page order, so the tests can compare whole lists after clearing.
QStringList statuses(TTransferPage *page)
{
    QStringList out;
    for (TFTJobItem *row : page->Rows())
        out << row->Field(TFTJobItem::fTask);
    return out;
}

// A main window with the transfer manager listening on a free port, saving
// into "save", and the two finish sounds switched on.
struct TransferShell : Shell {
    QString saveDir;
    QString receiveSound, finishSound;

    TransferShell()
    {
        TMainForm &f = create();
        saveDir = folder.path(QStringLiteral("save"));
        QDir().mkpath(saveDir);
        f.FTMan->SaveDir = saveDir;
        // Port 0 lets the system choose a free port, so parallel runs do not collide.
        f.FTMan->ListenPort = 0;
        f.FTMan->ProgressInterval = 50;
        receiveSound = folder.path(QStringLiteral("receive.wav"));
        finishSound = folder.path(QStringLiteral("finish.wav"));
        // Both sounds use paths in the shell's folder, so soundCount can tell a receive sound from
        // a finish sound in the fake platform's list.
        f.Option->EventSound[seFTReceive] = {receiveSound, true};
        f.Option->EventSound[seFTFinish] = {finishSound, true};
    }
    TTransferPage *page() const { return form->FTPage; }
    // Counts how often the path was played, not whether it was played.
    int soundCount(const QString &path) const { return int(platform.sounds.count(path)); }
};

// A lobby server on 127.0.0.1 with the main window's client logged in as
// "bob" and a peer "alice" with a transfer manager of her own.
struct Lobby {
    TZWServer server;
    TZWClient alice;
    TZWFTManager aliceFT;
    // Filled from alice's OnFileSent callback, one entry per offer that reached her.
    QList<TFTInfo> aliceOffers;   // offers that reached alice
    QTemporaryDir aliceDir;

    Lobby()
    {
        // A loopback server on a system-chosen port; clients read the real port through
        // ListeningPort.
        server.SetListenAddress(QStringLiteral("127.0.0.1"));
        server.SetListenPort(0);
        server.Start();
        aliceFT.ListenPort = 0;
        aliceFT.SaveDir = aliceDir.path();
        // Alice's received files go into her own temporary folder, apart from bob's save folder.
        alice.OnFileSent = [this](TZWClient *, const TFTInfo &info) { aliceOffers << info; };
    }

    // Polls every 10 ms until the client is logged in or Timeout passes. The final state is
    // returned, so a timeout gives false.
    bool login(TZWClient &client, const QByteArray &id, const QByteArray &nick)
    {
        client.SetAddr(QStringLiteral("127.0.0.1"));
        client.SetPort(server.ListeningPort());
        client.Connect(id, "pw", nick);
        QElapsedTimer t;
        t.start();
        while (!client.LoggedIn() && t.elapsed() < Timeout)
            QTest::qWait(10);
        return client.LoggedIn();
    }

    // Both logged in and each knowing the other.
    bool start(TMainForm &form)
    {
        // Alice logs in first. Nicknames go over the wire encoded with Sjis::encode.
        if (!login(alice, "alice", Sjis::encode(QStringLiteral("アリス"))))
            return false;
        if (!login(*form.ZWClient, "bob", Sjis::encode(QStringLiteral("ボブ"))))
            return false;
        QElapsedTimer t;
        t.start();
        // After both logins, waits until each client lists the other, because the tests then offer
        // files between them.
        while ((!form.ZWClient->FindUser("alice") || !alice.FindUser("bob")) && t.elapsed() < Timeout)
            QTest::qWait(10);
        return form.ZWClient->FindUser("alice") && alice.FindUser("bob");
    }

    // Alice offers a file of hers to bob through the server.
    TFTInfo offerFromAlice(const QString &path, const QByteArray &receiver = "bob")
    {
        aliceFT.StartListen();
        TFTInfo offer;
        offer.ReceiverID = receiver;
        offer.Port = aliceFT.ListeningPort();
        offer.FileName = Sjis::encode(QFileInfo(path).fileName());
        offer.FileSize = QFileInfo(path).size();
        TFTInfo sent = alice.NotifyFileSent(offer);
        aliceFT.AddSendTask(sent, path);
        return sent;
    }
};

// A sender that answers any request with "OK", the given bytes and then
// either waits or closes: a transfer that is cut or held in the middle.
struct RawSender {
    QTcpServer server;
    QPointer<QTcpSocket> conn;
    QByteArray request;
    QByteArray data;
    bool closeAfter = false;

    // Each connection collects bytes until a whole TFTRequest has arrived, then writes "OK\r\n"
    // and data once. Prefixing "done" to the buffer marks the request as answered, so later reads
    // on the same connection write nothing more.
    RawSender()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // conn is a QPointer: it stays null as long as no one connects, which
            // declineSendsNothing checks.
            conn = server.nextPendingConnection();
            QObject::connect(conn, &QTcpSocket::readyRead, conn, [this] {
                request += conn->readAll();
                if (request.size() >= TFTRequest::Size && !request.startsWith("done")) {
                    conn->write("OK\r\n" + data);
                    conn->flush();
                    // With closeAfter set, the connection drops right after the data, which gives
                    // a cut transfer. Without it the connection is held open in the middle of the
                    // transfer.
                    if (closeAfter)
                        conn->disconnectFromHost();
                    request = "done" + request;
                }
            });
        });
    }

    // Builds an offer from "carol" to "bob" that points at this listener, with a fresh key. Tests
    // pass it straight to ZWClientFileSent, with no lobby server in between.
    TFTInfo offer(const QByteArray &name, qint64 size) const
    {
        TFTInfo o;
        o.SenderID = "carol";
        o.ReceiverID = "bob";
        o.SenderAddress = "127.0.0.1";
        o.Port = server.serverPort();
        o.Key = NewTransferKey();
        o.FileName = name;
        o.FileSize = size;
        return o;
    }
};
}  // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatSize_data();
    void formatSize();
    void barGeometry_data();
    void barGeometry();
    void statusColours_data();
    void statusColours();
    void selectionColour();

    void offerReceivedToSaveFolder();
    void offersDropped_data();
    void offersDropped();
    void declineSendsNothing();
    void receiveErrorKeepsWindow();
    void resumeSizeCheck_data();
    void resumeSizeCheck();
    void resumeCompletesPartialFile();

    void sendFromMainWindow();
    void sendListenError();

    void cutTransferShowsDisconnected();
    void cancelRunningTransfer();
    void contextMenu();
    void clearButtons_data();
    void clearButtons();
    void configButtonOpensTransferOptions();
};

// ---------------------------------------------------------------------------
// Size text, bar and colours

void TestTransfer::formatSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // Sizes below 1024 are shown in bytes, sizes below 1048576 in KB with one decimal, and larger
    // ones in MB with one decimal; there is no larger unit.
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Bytes");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 Bytes");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.0 KB");
    QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.5 KB");
    // 1100 / 1024 = 1.074, which is shown to one decimal as 1.1.
    QTest::newRow("1100 rounds up") << qint64(1100) << QStringLiteral("1.1 KB");
    // 1048575 / 1024 = 1023.999 stays in KB because it is below 1048576, and rounds to 1024.0.
    QTest::newRow("just below 1 MB") << qint64(1048575) << QStringLiteral("1024.0 KB");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1.0 MB");
    QTest::newRow("2 MB") << qint64(2 * 1048576) << QStringLiteral("2.0 MB");
    // 2 * 1048576 + 262144 = 2359296 bytes, which is 2.25 MB; one decimal gives 2.3, so a half is
    // rounded up.
    QTest::newRow("2.25 MB half up") << qint64(2 * 1048576 + 262144) << QStringLiteral("2.3 MB");
    // 5 << 30 = 5368709120 bytes, which is 5120 MB, since MB is the largest unit.
    QTest::newRow("5 GiB") << (qint64(5) << 30) << QStringLiteral("5120.0 MB");
}

void TestTransfer::formatSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(FormatSize(size), text);
}

void TestTransfer::barGeometry_data()
{
    // Cell 100 x 16 at (10, 20); text 20 pixels wide: frame from x 12 to 80
    // (exclusive), y 21 to 35; inner width 69 pixels.
    QTest::addColumn<int>("percent");
    QTest::addColumn<QRect>("fill");
    // Right 12 is left of left 13, so 0 percent gives an empty rectangle.
    QTest::newRow("0") << 0 << QRect(QPoint(13, 22), QPoint(12, 33));           // empty
    QTest::newRow("50") << 50 << QRect(QPoint(13, 22), QPoint(46, 33));         // 35 -> right 47
    QTest::newRow("100 stops inside frame") << 100 << QRect(QPoint(13, 22), QPoint(78, 33));
    QTest::newRow("1") << 1 << QRect(QPoint(13, 22), QPoint(12, 33));           // 0.69 -> 1 -> right 13
}

void TestTransfer::barGeometry()
{
    QFETCH(int, percent);
    QFETCH(QRect, fill);
    // The inputs are the cell rectangle, the width of the percent text and the percent.
    const TFTBarGeometry g = TFTBarGeometry::compute(QRect(10, 20, 100, 16), 20, percent);
    // The text sits 5 pixels in from the cell's right edge: 10 + 100 - 20 - 5 = 85.
    QCOMPARE(g.TextLeft, 10 + 100 - 20 - 5);
    // The frame does not depend on the percent; only Fill changes between rows.
    QCOMPARE(g.Frame, QRect(QPoint(12, 21), QPoint(79, 34)));
    QCOMPARE(g.Fill, fill);
}

void TestTransfer::statusColours_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QColor>("colour");
    // Rows that are waiting or receiving get the lime that is passed in; completed rows turn aqua,
    // and cut or cancelled rows red.
    const QColor lime(0, 255, 0), aqua(0, 255, 255), red(255, 0, 0);
    QTest::newRow("送信待ち") << QStringLiteral("送信待ち") << lime;
    QTest::newRow("受信") << QStringLiteral("受信") << lime;
    QTest::newRow("送信完了") << QStringLiteral("送信完了") << aqua;
    QTest::newRow("受信完了") << QStringLiteral("受信完了") << aqua;
    QTest::newRow("切断") << QStringLiteral("切断") << red;
    QTest::newRow("キャンセル") << QStringLiteral("キャンセル") << red;
}

void TestTransfer::statusColours()
{
    QFETCH(QString, task);
    QFETCH(QColor, colour);
    QCOMPARE(TFTJobDelegate::StatusColor(task, QColor(0, 255, 0)), colour);
}

void TestTransfer::selectionColour()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(10, 20, 200));
    // The global theme colours are saved and restored at the end, so later tests see the theme
    // unchanged.
    const TThemeColors saved = ThemeColor();
    // No theme yet: the selection colour is still black like the list, so the highlight shows.
    ThemeColor()[tcSelected] = QColor(0, 0, 0);
    // A selection colour of black counts as unset, and the palette's highlight is used instead.
    QCOMPARE(TFTJobDelegate::SelectionColor(palette), QColor(10, 20, 200));
    ThemeColor()[tcSelected] = QColor(90, 60, 30);
    QCOMPARE(TFTJobDelegate::SelectionColor(palette), QColor(90, 60, 30));
    ThemeColor() = saved;
}

// ---------------------------------------------------------------------------
// Offers

void TestTransfer::offerReceivedToSaveFolder()
{
    TransferShell s;
    TMainForm &form = *s.form;
    // With the transfer tab on, the page becomes the current page once a transfer runs, as checked
    // below.
    form.Option->ShowFTTab = true;
    Lobby lobby;
    QVERIFY(lobby.start(form));
    s.dialogs.calls.clear();   // only what the transfer shows counts below

    // A name that exists in the save folder already: the received file gets a numbered name.
    QVERIFY(writeFile(QDir(s.saveDir).filePath(QStringLiteral("a.bin")), "old"));
    // 2 MiB, so the offer window shows exactly "2.0 MB".
    const QByteArray content = randomBytes(2 * 1048576);
    const QString source = QDir(lobby.aliceDir.path()).filePath(QStringLiteral("a.bin"));
    QVERIFY(writeFile(source, content));
    lobby.offerFromAlice(source);

    // The offer goes from alice through the server to bob's client, so the window appears only
    // after a wait.
    QTRY_COMPARE_WITH_TIMEOUT(offerWindows(form).size(), 1, Timeout);
    TFTReceiveForm *window = offerWindows(form).first();
    QCOMPARE(window->windowTitle(), QStringLiteral("ファイル受信"));
    // The window stays on top but is not modal, so the main window stays usable while an offer is
    // open.
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!window->isModal());
    QCOMPARE(window->Prompt->text(), QStringLiteral("アリス さんからファイルが送られてきました。受信しますか"));
    QCOMPARE(window->edFilename->text(), QStringLiteral("a.bin"));
    QCOMPARE(window->edSize->text(), QStringLiteral("2.0 MB"));
    QCOMPARE(window->Offer().SenderAddress, QByteArray("127.0.0.1"));
    // The receive sound plays once, when the offer arrives, before any row exists.
    QCOMPARE(s.soundCount(s.receiveSound), 1);
    QVERIFY(s.page()->Rows().isEmpty());

    // The guard becomes null once the window is deleted, which shows it was destroyed and not just
    // hidden.
    QPointer<TFTReceiveForm> guard(window);
    QTest::mouseClick(window->btnReceive, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, Timeout);   // closed and destroyed

    QCOMPARE(s.page()->Rows().size(), 1);
    TFTJobItem *row = s.page()->Rows().first();
    QCOMPARE(row->Caption(), QStringLiteral("a.bin"));
    QCOMPARE(row->Field(TFTJobItem::fID), QStringLiteral("alice"));
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fTask), QStringLiteral("受信完了"), Timeout);
    QCOMPARE(form.PageControl->currentWidget(), static_cast<QWidget *>(s.page()));
    // 2097152 = 2 * 1048576, the whole file.
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("2097152 ﾊﾞｲﾄ完了"));
    QCOMPARE(row->Field(TFTJobItem::fPercent), QStringLiteral("100"));
    QVERIFY(!row->Active());
    // The tooltip of the rate column shows the file name.
    QCOMPARE(row->toolTip(TFTJobItem::fRate), QStringLiteral("a.bin"));

    // Because a.bin already held "old", the new file is saved as a(1).bin and the old one is left
    // untouched.
    const QString received = QDir(s.saveDir).filePath(QStringLiteral("a(1).bin"));
    QCOMPARE(readFile(received), content);
    QCOMPARE(readFile(QDir(s.saveDir).filePath(QStringLiteral("a.bin"))), QByteArray("old"));
    // "開く" opens the file that was received, not the older one of the same name.
    QCOMPARE(row->Field(TFTJobItem::fLocalFile), received);
    // The finish sound plays exactly once at the end of the transfer.
    QCOMPARE(s.soundCount(s.finishSound), 1);
}

void TestTransfer::offersDropped_data()
{
    // Both the reject action and a black-listed sender drop an offer silently: no window, no
    // sound, no row and no job.
    QTest::addColumn<bool>("reject");
    QTest::addColumn<bool>("blackListed");
    QTest::addColumn<bool>("shown");
    QTest::newRow("accepted") << false << false << true;
    QTest::newRow("ファイル受信拒否") << true << false << false;
    QTest::newRow("black list") << false << true << false;
}

void TestTransfer::offersDropped()
{
    QFETCH(bool, reject);
    QFETCH(bool, blackListed);
    QFETCH(bool, shown);
    TransferShell s;
    TMainForm &form = *s.form;
    form.ActRejectFile->setChecked(reject);
    if (blackListed)
        form.BlackList.add(QByteArray("carol"));

    RawSender carol;
    // The offer is passed straight to the client's handler, as if the server had delivered it.
    form.ZWClientFileSent(form.ZWClient, carol.offer("x.txt", 10));
    QCOMPARE(offerWindows(form).size(), shown ? 1 : 0);
    QCOMPARE(s.soundCount(s.receiveSound), shown ? 1 : 0);
    QVERIFY(s.page()->Rows().isEmpty());
    QVERIFY(form.FTMan->Jobs().isEmpty());
}

// Cancelling the offer window creates no job and no row and makes no connection to the sender.
void TestTransfer::declineSendsNothing()
{
    TransferShell s;
    TMainForm &form = *s.form;
    RawSender carol;
    form.ZWClientFileSent(form.ZWClient, carol.offer("x.txt", 10));
    QCOMPARE(offerWindows(form).size(), 1);
    QPointer<TFTReceiveForm> window(offerWindows(form).first());
    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window, Timeout);
    QVERIFY(form.FTMan->Jobs().isEmpty());
    QVERIFY(s.page()->Rows().isEmpty());
    // Gives a late connection time to arrive before the test checks that none came.
    QTest::qWait(50);
    QVERIFY(!carol.conn);   // nobody connected to the sender
    // Nothing is written to the save folder.
    QCOMPARE(QDir(s.saveDir).entryList(QDir::Files), QStringList());
}

void TestTransfer::receiveErrorKeepsWindow()
{
    TransferShell s;
    TMainForm &form = *s.form;
    RawSender carol;
    // An offer whose name reduces to nothing cannot be received.
    form.ZWClientFileSent(form.ZWClient, carol.offer("dir/", 10));
    QPointer<TFTReceiveForm> window(offerWindows(form).first());
    QTest::mouseClick(window->btnReceive, Qt::LeftButton);
    QCOMPARE(s.dialogs.calls.size(), 1);
    QCOMPARE(s.dialogs.calls[0].icon, Dialogs::Critical);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(s.page()->Rows().isEmpty());
}

void TestTransfer::resumeSizeCheck_data()
{
    // A partial file at most as large as the offer (3000 bytes) is accepted; 3001 bytes is
    // refused.
    QTest::addColumn<qint64>("held");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("smaller") << qint64(1000) << true;
    QTest::newRow("as large as the offer") << qint64(3000) << true;
    QTest::newRow("larger") << qint64(3001) << false;
}

void TestTransfer::resumeSizeCheck()
{
    QFETCH(qint64, held);
    QFETCH(bool, accepted);
    TransferShell s;
    TMainForm &form = *s.form;
    RawSender carol;
    form.ZWClientFileSent(form.ZWClient, carol.offer("r.bin", 3000));
    TFTReceiveForm *window = offerWindows(form).first();
    const QString partial = s.folder.path(QStringLiteral("partial.bin"));
    QVERIFY(writeFile(partial, QByteArray(held, 'x')));
    QCOMPARE(window->ResumeFileDlgCanClose(partial), accepted);
    // The warning text appears only when the file is refused, and it is shown with the Warning
    // icon.
    QCOMPARE(s.dialogs.messageTexts(),
             accepted ? QStringList() : QStringList{TFTReceiveForm::ResumeSizeWarning()});
    if (!accepted)
        QCOMPARE(s.dialogs.calls.last().icon, Dialogs::Warning);
}

void TestTransfer::resumeCompletesPartialFile()
{
    TransferShell s;
    TMainForm &form = *s.form;
    Lobby lobby;
    QVERIFY(lobby.start(form));
    s.dialogs.calls.clear();   // only what the transfer shows counts below
    // Seed 5; the partial file holds the first 1000 of these 3000 bytes.
    const QByteArray content = randomBytes(3000, 5);
    const QString source = QDir(lobby.aliceDir.path()).filePath(QStringLiteral("r.bin"));
    QVERIFY(writeFile(source, content));
    const QString partial = s.folder.path(QStringLiteral("partial.bin"));
    QVERIFY(writeFile(partial, content.left(1000)));
    // A file one byte larger than the offer, to be refused before the partial file is picked.
    const QString tooLarge = s.folder.path(QStringLiteral("large.bin"));
    QVERIFY(writeFile(tooLarge, QByteArray(3001, 'z')));

    lobby.offerFromAlice(source);
    QTRY_COMPARE_WITH_TIMEOUT(offerWindows(form).size(), 1, Timeout);
    QPointer<TFTReceiveForm> window(offerWindows(form).first());

    // Cancelling the file dialog leaves the window as it was.
    QTest::mouseClick(window->btnResume, Qt::LeftButton);
    QVERIFY(window && window->isVisible());
    QVERIFY(form.FTMan->Jobs().isEmpty());
    QCOMPARE(s.dialogs.calls.size(), 1);
    // The fake dialog records the open dialog's title, filter and starting file name.
    const FakeDialogs::Call open = s.dialogs.calls[0];
    QCOMPARE(open.kind, QStringLiteral("open"));
    QCOMPARE(open.text, QStringLiteral("レジュームするファイルを選んでください"));
    QCOMPARE(open.request.filter, QStringLiteral("全てのファイル(*.*)|*.*"));
    QCOMPARE(open.request.fileName, QStringLiteral("*.*"));

    // The too large file is refused with the warning; the user picks the partial file.
    s.dialogs.openNames << tooLarge << partial;
    QTest::mouseClick(window->btnResume, Qt::LeftButton);
    QCOMPARE(s.dialogs.messageTexts(), QStringList{TFTReceiveForm::ResumeSizeWarning()});
    QTRY_VERIFY_WITH_TIMEOUT(!window, Timeout);
    QCOMPARE(form.FTMan->Jobs().size(), 1);
    // A partial file of 1000 bytes gives ResumePos 1001.
    QCOMPARE(form.FTMan->Jobs().first()->Info().ResumePos, qint64(1001));

    TFTJobItem *row = s.page()->Rows().first();
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fTask), QStringLiteral("受信完了"), Timeout);
    // The result is saved under the offered name r.bin, holding the full content.
    QCOMPARE(readFile(QDir(s.saveDir).filePath(QStringLiteral("r.bin"))), content);
    // The refused file is left as it was.
    QCOMPARE(readFile(tooLarge), QByteArray(3001, 'z'));
}

// ---------------------------------------------------------------------------
// Sending

void TestTransfer::sendFromMainWindow()
{
    TransferShell s;
    TMainForm &form = *s.form;
    Lobby lobby;
    QVERIFY(lobby.start(form));
    s.dialogs.calls.clear();   // only what the transfer shows counts below
    // The manager must listen before a file is offered, because the offer carries its port.
    form.FTMan->StartListen();
    QVERIFY(form.FTMan->IsListening());
    // "ファイルを送信" sits second in the user list's menu and works on its selected row.
    QCOMPARE(form.PMnLvUsers->actions().value(1), form.actSendFile);
    QCOMPARE(form.actSendFile->text(), QStringLiteral("ファイルを送信"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.LobbyPage->lvUser->findItems(QStringLiteral("アリス"), Qt::MatchExactly, 0).isEmpty(),
                             Timeout);
    form.LobbyPage->lvUser->setCurrentItem(
        form.LobbyPage->lvUser->findItems(QStringLiteral("アリス"), Qt::MatchExactly, 0).first());
    // Enabling the send action depends on the selected row, so the actions are updated after the
    // selection.
    form.UpdateUserActions();
    QVERIFY(form.actSendFile->isEnabled());

    const QByteArray content = randomBytes(50000, 3);
    const QString source = s.folder.path(QStringLiteral("送る.bin"));
    QVERIFY(writeFile(source, content));

    // Cancelled file dialog: nothing is offered.
    form.actSendFile->trigger();
    QCOMPARE(s.dialogs.calls.size(), 1);
    QCOMPARE(s.dialogs.calls[0].text, QStringLiteral("アリス さんへ送るファイルを選択してください"));
    QCOMPARE(s.dialogs.calls[0].request.filter, QStringLiteral("全てのファイル(*.*)|*.*"));
    QVERIFY(form.FTMan->Jobs().isEmpty());

    s.dialogs.openNames << source;
    form.actSendFile->trigger();
    // The row appears at once as waiting to send, with 0 of 50000 bytes, before alice answers.
    QCOMPARE(s.page()->Rows().size(), 1);
    TFTJobItem *row = s.page()->Rows().first();
    QCOMPARE(row->Caption(), QStringLiteral("送る.bin"));
    QCOMPARE(row->Field(TFTJobItem::fTask), QStringLiteral("送信待ち"));
    QCOMPARE(row->Field(TFTJobItem::fID), QStringLiteral("alice"));
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("0 / 50000"));
    QCOMPARE(row->Field(TFTJobItem::fLocalFile), source);
    QVERIFY(row->Active());

    QTRY_COMPARE_WITH_TIMEOUT(lobby.aliceOffers.size(), 1, Timeout);
    const TFTInfo offer = lobby.aliceOffers.first();
    QCOMPARE(offer.SenderID, QByteArray("bob"));
    QCOMPARE(offer.ReceiverID, QByteArray("alice"));
    // Only the file name is offered, Shift JIS encoded, without the folder.
    QCOMPARE(offer.FileName, Sjis::encode(QStringLiteral("送る.bin")));   // no folder
    QCOMPARE(offer.FileSize, qint64(50000));
    QCOMPARE(offer.Port, qint32(form.FTMan->ListeningPort()));
    // The transfer key is 32 bytes long.
    QCOMPARE(offer.Key.size(), 32);

    // Alice's manager accepts the offer and fetches the file from bob's listener.
    lobby.aliceFT.AddReceiveTask(offer);
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fTask), QStringLiteral("送信完了"), Timeout);
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("50000 ﾊﾞｲﾄ完了"));
    QCOMPARE(row->Field(TFTJobItem::fPercent), QStringLiteral("100"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(lobby.aliceDir.path()).filePath(QStringLiteral("送る.bin"))), Timeout);
    QCOMPARE(readFile(QDir(lobby.aliceDir.path()).filePath(QStringLiteral("送る.bin"))), content);
    QCOMPARE(s.soundCount(s.finishSound), 1);
}

void TestTransfer::sendListenError()
{
    TransferShell s;
    TMainForm &form = *s.form;
    Lobby lobby;
    QVERIFY(lobby.start(form));
    s.dialogs.calls.clear();   // only what the transfer shows counts below
    // A listener holds a port, and bob's manager is set to the same port so that its listen fails.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    form.FTMan->ListenPort = taken.serverPort();
    const QString source = s.folder.path(QStringLiteral("x.txt"));
    QVERIFY(writeFile(source, "data"));
    s.dialogs.openNames << source;
    form.SendFileTo("alice");
    // The error names the port that was taken.
    QCOMPARE(s.dialogs.messageTexts(), QStringList{TZWFTManager::ListenErrorText(taken.serverPort())});
    // The row is still added and stays waiting to send.
    QCOMPARE(statuses(s.page()), QStringList{QStringLiteral("送信待ち")});
}

// ---------------------------------------------------------------------------
// Ends of transfers

void TestTransfer::cutTransferShowsDisconnected()
{
    TransferShell s;
    TMainForm &form = *s.form;
    RawSender carol;
    // 100 of the offered 1000 bytes, then the sender closes.
    carol.data = QByteArray(100, 'c');
    carol.closeAfter = true;
    form.ZWClientFileSent(form.ZWClient, carol.offer("cut.bin", 1000));
    QTest::mouseClick(offerWindows(form).first()->btnReceive, Qt::LeftButton);
    TFTJobItem *row = s.page()->Rows().first();
    // Right after the click, the row shows receive-waiting with 0 bytes, before any connection has
    // been made.
    QCOMPARE(row->Field(TFTJobItem::fTask), QStringLiteral("受信待ち"));
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("0 / 1000"));
    QCOMPARE(row->Field(TFTJobItem::fLocalFile), QDir(s.saveDir).filePath(QStringLiteral("cut.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fTask), QStringLiteral("切断"), Timeout);
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("100 / 1000 ﾊﾞｲﾄ"));
    // 100 of 1000 bytes is 10 percent.
    QCOMPARE(row->Field(TFTJobItem::fPercent), QStringLiteral("10"));
    QVERIFY(!row->Active());
    // A cut transfer also plays the finish sound.
    QCOMPARE(s.soundCount(s.finishSound), 1);
    // The partial file stays for a later resume.
    QCOMPARE(readFile(QDir(s.saveDir).filePath(QStringLiteral("_INCOMPLETE_cut.bin"))), QByteArray(100, 'c'));
}

void TestTransfer::cancelRunningTransfer()
{
    TransferShell s;
    TMainForm &form = *s.form;
    RawSender carol;
    // 300 of 1000 bytes, then the sender holds the connection open, so the transfer is still
    // running when it is cancelled.
    carol.data = QByteArray(300, 'h');
    form.ZWClientFileSent(form.ZWClient, carol.offer("held.bin", 1000));
    QTest::mouseClick(offerWindows(form).first()->btnReceive, Qt::LeftButton);
    TFTJobItem *row = s.page()->Rows().first();
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fTask), QStringLiteral("受信"), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(row->Field(TFTJobItem::fAmount), QStringLiteral("300 / 1000 ﾊﾞｲﾄ"), Timeout);
    // 300 of 1000 bytes is 30 percent.
    QCOMPARE(row->Field(TFTJobItem::fPercent), QStringLiteral("30"));
    // Elapsed time and rate are filled while the transfer runs.
    QVERIFY(!row->Field(TFTJobItem::fPassTime).isEmpty());
    QVERIFY(row->Field(TFTJobItem::fRate).endsWith(QStringLiteral(" KB/s")));

    s.page()->LvFTJob->setCurrentItem(row);
    // Updates which menu items are enabled, as opening the popup would.
    s.page()->PMnFTJobPopup();
    QVERIFY(s.page()->mnCancelFTJob->isEnabled());
    s.page()->mnCancelFTJob->trigger();
    // Cut and cancelled: two end reports, the row shows the last one.
    QCOMPARE(row->Field(TFTJobItem::fTask), QStringLiteral("キャンセル"));
    QCOMPARE(row->Field(TFTJobItem::fAmount), QStringLiteral("300 / 1000 ﾊﾞｲﾄ"));
    QVERIFY(!row->Active());
    // Two end reports give two finish sounds.
    QCOMPARE(s.soundCount(s.finishSound), 2);
    QVERIFY(form.FTMan->Jobs().isEmpty());
    // The received part stays under the "_INCOMPLETE_" prefix.
    QCOMPARE(readFile(QDir(s.saveDir).filePath(QStringLiteral("_INCOMPLETE_held.bin"))), QByteArray(300, 'h'));
}

void TestTransfer::contextMenu()
{
    TransferShell s;
    TMainForm &form = *s.form;
    TTransferPage *page = s.page();
    const QString file = s.folder.path(QStringLiteral("w.txt"));
    QVERIFY(writeFile(file, "wait"));
    // A send task to "dave" that no one ever fetches stays waiting; the second row is an ended
    // receive added directly.
    TFTInfo offer;
    offer.ReceiverID = "dave";
    offer.Key = NewTransferKey();
    offer.FileName = Sjis::encode(file);
    offer.FileSize = 4;
    form.FTMan->AddSendTask(offer, file);
    page->AddRow(QStringLiteral("done.txt"), QStringLiteral("受信完了"), QStringLiteral("erin"),
                 QStringLiteral("4 ﾊﾞｲﾄ完了"), s.folder.path(QStringLiteral("done.txt")));
    QCOMPARE(page->Rows().size(), 2);
    TFTJobItem *waiting = page->Rows()[0];
    TFTJobItem *ended = page->Rows()[1];

    QCOMPARE(QStringList({page->mnOpenFTFile->text(), page->mnCancelFTJob->text(), page->mnClearFTJob->text()}),
             (QStringList{QStringLiteral("開く"), QStringLiteral("キャンセル"), QStringLiteral("クリア")}));
    // A separator sits second in the menu.
    QVERIFY(page->PMnFTJob->actions()[1]->isSeparator());

    page->LvFTJob->clearSelection();
    page->PMnFTJobPopup();
    // With no row selected, every item is disabled.
    QVERIFY(!page->mnOpenFTFile->isEnabled() && !page->mnCancelFTJob->isEnabled() && !page->mnClearFTJob->isEnabled());

    page->LvFTJob->setCurrentItem(ended);
    page->PMnFTJobPopup();
    // An ended row can be opened and cleared but not cancelled.
    QVERIFY(page->mnOpenFTFile->isEnabled() && page->mnClearFTJob->isEnabled());
    QVERIFY(!page->mnCancelFTJob->isEnabled());
    page->mnOpenFTFile->trigger();
    // Opening asks the platform to open the row's local file.
    QCOMPARE(s.platform.log.last(), QStringLiteral("openFile ") + s.folder.path(QStringLiteral("done.txt")));

    page->LvFTJob->setCurrentItem(waiting);
    page->PMnFTJobPopup();
    QVERIFY(page->mnCancelFTJob->isEnabled());
    // Cancelling a waiting send job: one end report, the row stays with "キャンセル".
    page->mnCancelFTJob->trigger();
    QCOMPARE(waiting->Field(TFTJobItem::fTask), QStringLiteral("キャンセル"));
    // The amount shows 0 of the 4 offered bytes.
    QCOMPARE(waiting->Field(TFTJobItem::fAmount), QStringLiteral("0 / 4 ﾊﾞｲﾄ"));
    QCOMPARE(s.soundCount(s.finishSound), 1);
    QVERIFY(form.FTMan->Jobs().isEmpty());

    // The cancelled row is still current, so clearing removes it and leaves done.txt.
    page->mnClearFTJob->trigger();
    QCOMPARE(page->Rows().size(), 1);
    QCOMPARE(page->Rows()[0]->Caption(), QStringLiteral("done.txt"));

    page->btnOpenFTDir->click();
    // The folder button opens the save folder from the options.
    QCOMPARE(s.platform.log.last(), QStringLiteral("openFolder ") + form.Option->SaveDir);
}

void TestTransfer::clearButtons_data()
{
    // Judging by these rows, "完了をクリア" removes rows completed in either direction, while "未完了をクリア"
    // removes cut and cancelled rows but keeps completed and receive-waiting ones.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("完了をクリア")
        << QStringLiteral("btnClearFTComplete")
        << QStringList{QStringLiteral("送信完了"), QStringLiteral("切断"), QStringLiteral("受信")}
        << QStringList{QStringLiteral("切断"), QStringLiteral("受信")};
    QTest::newRow("完了をクリア, both directions")
        << QStringLiteral("btnClearFTComplete")
        << QStringList{QStringLiteral("受信完了"), QStringLiteral("キャンセル"), QStringLiteral("送信完了")}
        << QStringList{QStringLiteral("キャンセル")};
    QTest::newRow("未完了をクリア")
        << QStringLiteral("btnClearFTInComplete")
        << QStringList{QStringLiteral("送信完了"), QStringLiteral("切断"), QStringLiteral("キャンセル"),
                       QStringLiteral("受信待ち")}
        << QStringList{QStringLiteral("送信完了"), QStringLiteral("受信待ち")};
}

void TestTransfer::clearButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, left);
    TransferShell s;
    TTransferPage *page = s.page();
    for (const QString &task : rows)
        page->AddRow(QStringLiteral("f"), task, QStringLiteral("id"), QStringLiteral("0 / 1"), QString());

    // An active row is never cleared, whatever its text says.
    const QString file = s.folder.path(QStringLiteral("w.txt"));
    QVERIFY(writeFile(file, "wait"));
    TFTInfo offer;
    offer.ReceiverID = "dave";
    offer.FileName = Sjis::encode(file);
    // The real send task adds an active row at the end. Its text is set to the first status, and
    // that status is appended to the expected list because an active row must remain.
    s.form->FTMan->AddSendTask(offer, file);
    TFTJobItem *active = page->Rows().last();
    active->SetField(TFTJobItem::fTask, rows.first());
    left << rows.first();

    // The button is found by its object name.
    QTest::mouseClick(page->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(statuses(page), left);
    QVERIFY(page->Rows().last()->Active());
}

void TestTransfer::configButtonOpensTransferOptions()
{
    TransferShell s;
    TMainForm &form = *s.form;
    // Page 2 is the last page the user saw; opening from this button must not overwrite it.
    form.Option->LastOptionPage = 2;
    int shownPage = -1;
    form.OnOptionFormShow = [&](TOptionForm *dialog) {
        shownPage = dialog->PageControl->currentIndex();
        QPointer<TOptionForm> guard(dialog);
        // Confirmed on its transfer page, which would remember that page.
        QTimer::singleShot(0, dialog, [guard] {
            if (guard)
                guard->btnOKClick();
        });
    };
    QTest::mouseClick(s.page()->btnFTConfig, Qt::LeftButton);
    QCOMPARE(shownPage, TMainForm::OptionPageFileTransfer);
    // The dialog was confirmed on its transfer page, yet LastOptionPage keeps 2.
    QCOMPARE(form.Option->LastOptionPage, 2);
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
