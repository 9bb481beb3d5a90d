// The self-updater against a real HTTP/1.1 server on 127.0.0.1: the check,
// the size rule of the fetch, digest and signature verification and the
// command it hands over for starting the installer.
#include "RKUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <memory>

#include "common/http_test_server.h"

namespace {
// An Ed25519 key pair from libsodium, made fresh for each instance; sodium_init() must have run
// first, which initTestCase does before any test.
struct KeyPair {
    QByteArray pk = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray sk = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()),
                            reinterpret_cast<unsigned char *>(sk.data()));
    }
    // The updater gets the public key as base64 of the raw key bytes, the same encoding sign()
    // uses for signatures.
    QString publicKey() const { return QString::fromLatin1(pk.toBase64()); }
    // Makes a detached signature of data, base64-encoded as the Signature= value of the info file
    // expects it.
    QString sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char *>(sk.constData()));
        return QString::fromLatin1(sig.toBase64());
    }
};

// Random contents mean a digest or signature of any other bytes will not match.
QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, 0);
    for (auto &c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

QString md5Of(const QByteArray &data)
{
    // toHex() gives lower-case hex; the UpperMD5 row relies on the updater rejecting the
    // upper-case form.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The update information file as the server publishes it (code page 932, CR LF).
QByteArray infoFile(const QString &ver, const QString &url, const QString &md5, const QString &signature)
{
    // A null QString, as from {} or QString(), leaves its key out of the file; rows below use that
    // to drop Url, Signature or Ver.
    QByteArray out = "[UpDate]\r\n";
    if (!ver.isNull())
        out += "Ver=" + ver.toLatin1() + "\r\n";
    if (!url.isNull())
        out += "Url=" + url.toLatin1() + "\r\n";
    if (!md5.isNull())
        out += "MD5=" + md5.toLatin1() + "\r\n";
    if (!signature.isNull())
        out += "Signature=" + signature.toLatin1() + "\r\n";
    return out;
}

// One updater wired to a recording of everything it reports.
struct Env {
    // Used as BaseDir: the installer, temp.ini and test files land here and vanish with the
    // directory.
    QTemporaryDir base;
    HttpServer http;
    KeyPair key;
    // Held in a unique_ptr so destroyedWhileWaiting can delete the updater while the rest of the
    // environment lives on; it is destroyed before http and base.
    std::unique_ptr<TRKUpdate> upd = std::make_unique<TRKUpdate>();
    // The updater writes the "maximum" and "value" properties on it; verifiedInstallerIsReady
    // reads them back.
    QObject bar;   // stands in for a progress bar
    QStringList logs;
    QStringList events;   // "before", "after", "noupdate", "confirm:<ver>:<DoDL in>"
    QList<QPair<qint64, qint64>> progress;
    bool confirmAnswer = false;
    // 200000 random bytes published as setup.exe; rows that need another size replace them before
    // the route is set.
    QByteArray installer = randomBytes(200000);

    Env()
    {
        upd->BaseDir = base.path();
        upd->CurrentVer = QStringLiteral("0.8.7.4");
        upd->InfoURL = http.url("/zawameki/Update.txt");
        upd->PublicKey = key.publicKey();
        upd->ProgressBar = &bar;
        // Each log callback checks it was handed this updater before recording the text.
        upd->OnLog = [this](TRKUpdate *s, const QString &t) { QCOMPARE(s, upd.get()); logs << t; };
        upd->OnBeforeDL = [this](TRKUpdate *) { events << QStringLiteral("before"); };
        upd->OnAfterDL = [this](TRKUpdate *) { events << QStringLiteral("after"); };
        upd->OnNoUpdate = [this](TRKUpdate *) { events << QStringLiteral("noupdate"); };
        // Records the version and the incoming doDL (arg prints the bool as 0 or 1), then answers
        // with confirmAnswer; every expected event shows doDL arriving as 0.
        upd->OnConfirmDL = [this](TRKUpdate *, const QString &ver, bool &doDL) {
            events << QStringLiteral("confirm:%1:%2").arg(ver).arg(doDL);
            doDL = confirmAnswer;
        };
        upd->OnProgress = [this](TRKUpdate *, qint64 size, qint64 received) { progress << qMakePair(size, received); };
    }
    // Publishes Update.txt naming version ver and the installer with a correct digest and signature.
    void publish(const QString &ver)
    {
        // Route fields as used throughout: status, reason, body, the Content-Length to announce
        // for HEAD (empty for the true size, "-" for none) and whether to hold the request
        // unanswered.
        http.routes["/zawameki/setup.exe"] = Route{200, "OK", installer, {}, false};
        // Digest and signature are computed over the very bytes served at setup.exe, so
        // verification passes unless a test changes something.
        http.routes["/zawameki/Update.txt"] = Route{
            200, "OK", infoFile(ver, http.url("/zawameki/setup.exe"), md5Of(installer), key.sign(installer)), {}, false};
    }
    QString path(const QString &name) const { return QDir(base.path()).filePath(name); }
    // A HEAD counts too, so a check that only asked for the size is still caught.
    bool installerRequested() const
    {
        return http.requests.contains("GET /zawameki/setup.exe") || http.requests.contains("HEAD /zawameki/setup.exe");
    }
};

// The first three log lines of a successful info file fetch, in order.
const QString kInfoFetched[] = {
    QStringLiteral("ダウンロード中...."),
    QStringLiteral("正常に取得できました。"),
    QStringLiteral("ログを正常取得完了"),
};
}

class TestRKUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void isNewer_data();
    void isNewer();
    void upToDate();
    void declinedDownloadsNothing();
    void verifiedInstallerIsReady_data();
    void verifiedInstallerIsReady();
    void rejectedInstallerIsNotReady_data();
    void rejectedInstallerIsNotReady();
    void infoFileFailures_data();
    void infoFileFailures();
    void getFileSizeRule_data();
    void getFileSizeRule();
    void fileMD5();
    void stalledServerTimesOut();
    void destroyedWhileWaiting();
};

void TestRKUpdate::isNewer_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("throws");
    QTest::newRow("same") << "0.8.7.4" << "0.8.7.4" << false << false;
    QTest::newRow("next") << "0.8.7.4" << "0.8.7.5" << true << false;
    QTest::newRow("older") << "0.8.7.5" << "0.8.7.4" << false << false;
    QTest::newRow("two-digit part") << "0.8.7.4" << "0.8.10.0" << true << false;
    // Only equal dotted forms compare correctly: 10 is smaller than 999.
    QTest::newRow("shorter form") << "0.9.9.9" << "1.0" << false << false;
    QTest::newRow("leading zeros") << "0.0.0.9" << "0.0.1.0" << true << false;
    QTest::newRow("letters") << "0.8.7.4" << "0.8.7.5b" << false << true;
    QTest::newRow("empty candidate") << "0.8.7.4" << "" << false << true;
    QTest::newRow("empty current") << "" << "0.8.7.5" << false << true;
    QTest::newRow("blank inside") << "0.8.7.4" << "0.8. 7.5" << false << true;
    // With the dots dropped this is a 21-digit number; the row expects ERKUpdateException as for
    // the malformed forms.
    QTest::newRow("too long") << "0.8.7.4" << "9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9" << false << true;
}

void TestRKUpdate::isNewer()
{
    QFETCH(QString, current);
    QFETCH(QString, candidate);
    QFETCH(bool, newer);
    QFETCH(bool, throws);
    TRKUpdate upd;
    upd.CurrentVer = current;
    if (throws) {
        // Rows marked throws must raise ERKUpdateException and have no result to compare.
        QVERIFY_THROWS_EXCEPTION(ERKUpdateException, upd.IsNewer(candidate));
        return;
    }
    QCOMPARE(upd.IsNewer(candidate), newer);
}

void TestRKUpdate::upToDate()
{
    Env env;
    env.publish(QStringLiteral("0.8.7.4"));
    // CheckUpdate returns only when the whole check is over, so each test inspects the results
    // right after it.
    env.upd->CheckUpdate();

    const QStringList expected{
        kInfoFetched[0], kInfoFetched[1], kInfoFetched[2],
        QStringLiteral("最新バージョン：0.8.7.4"),
        QStringLiteral("最新版URL : ") + env.http.url("/zawameki/setup.exe"),
        QStringLiteral("このソフトが最新バージョンです！"),
    };
    QCOMPARE(env.logs, expected);
    QCOMPARE(env.events, QStringList{QStringLiteral("noupdate")});
    // The info file is asked for twice, HEAD then GET; with an equal version setup.exe is never
    // requested.
    QCOMPARE(env.http.requests, (QList<QByteArray>{"HEAD /zawameki/Update.txt", "GET /zawameki/Update.txt"}));
    // No temp.ini may remain after a check; the other tests assert the same on each of their
    // paths.
    QVERIFY(!QFile::exists(env.path(QStringLiteral("temp.ini"))));
    QVERIFY(env.progress.isEmpty());   // only the installer download reports progress
    QVERIFY(!env.upd->ReadyInstall());
    QVERIFY(!env.upd->Busy());
}

void TestRKUpdate::declinedDownloadsNothing()
{
    Env env;
    env.publish(QStringLiteral("0.8.7.5"));
    env.confirmAnswer = false;
    env.upd->CheckUpdate();

    // Only the question was asked: no before or after events follow a no.
    QCOMPARE(env.events, QStringList{QStringLiteral("confirm:0.8.7.5:0")});
    QCOMPARE(env.logs.last(), QStringLiteral("最新バージョンがリリースされています！"));
    QVERIFY(!env.installerRequested());
    // Declining leaves no tmpUpdater.exe and no request for the installer.
    QVERIFY(!QFile::exists(env.path(QStringLiteral("tmpUpdater.exe"))));
    QVERIFY(!QFile::exists(env.path(QStringLiteral("temp.ini"))));
    QVERIFY(!env.upd->ReadyInstall());
}

void TestRKUpdate::verifiedInstallerIsReady_data()
{
    QTest::addColumn<bool>("autoInstall");
    QTest::addColumn<QStringList>("expectedEvents");
    // With AutoInstall the confirm callback is not called, so the event list starts at before.
    QTest::newRow("AutoInstall skips the question") << true << QStringList{"before", "after"};
    QTest::newRow("user says yes") << false << QStringList{"confirm:0.8.7.5:0", "before", "after"};
}

void TestRKUpdate::verifiedInstallerIsReady()
{
    QFETCH(bool, autoInstall);
    QFETCH(QStringList, expectedEvents);
    Env env;
    env.publish(QStringLiteral("0.8.7.5"));
    env.upd->AutoInstall = autoInstall;
    env.confirmAnswer = true;
    // Progress must be over before OnAfterDL.
    env.upd->OnAfterDL = [&](TRKUpdate *) {
        env.events << QStringLiteral("after");
        QVERIFY(!env.progress.isEmpty());
        QVERIFY(env.upd->ReadyInstall());
    };
    env.upd->CheckUpdate();

    QCOMPARE(env.events, expectedEvents);
    const QStringList expectedLogs{
        kInfoFetched[0], kInfoFetched[1], kInfoFetched[2],
        QStringLiteral("最新バージョン：0.8.7.5"),
        QStringLiteral("最新版URL : ") + env.http.url("/zawameki/setup.exe"),
        QStringLiteral("最新バージョンを取得します！"),
        QStringLiteral("ダウンロード中...."),
        QStringLiteral("正常に取得できました。"),
        QStringLiteral("プログラムを正常取得完了"),
        QStringLiteral("正常にプログラムをダウンロードできました！"),
        QStringLiteral("署名を確認しました"),
    };
    QCOMPARE(env.logs, expectedLogs);

    const QString program = env.path(QStringLiteral("tmpUpdater.exe"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), env.installer);
    // The installer is stored as tmpUpdater.exe under BaseDir, byte for byte, with the owner
    // execute bit set.
    QVERIFY(file.permissions() & QFileDevice::ExeOwner);

    const auto ready = env.upd->ReadyInstall();
    QVERIFY(ready);
    QCOMPARE(ready->Program, program);
    // The installer is to run silently into BaseDir; Parameters() joins the arguments with one
    // space.
    const QStringList args{QStringLiteral("/silent"), QStringLiteral("/dir=\"") + env.base.path() + QLatin1Char('"')};
    QCOMPARE(ready->Arguments, args);
    QCOMPARE(ready->Parameters(), QStringLiteral("/silent /dir=\"") + env.base.path() + QLatin1Char('"'));

    // Progress counts body bytes up to the announced size, and the bar follows.
    const qint64 size = env.installer.size();
    // The last report is (size, size): body bytes counted against the announced total, 200000
    // here.
    QCOMPARE(env.progress.last(), qMakePair(size, size));
    // Received counts must rise strictly, so no report repeats an earlier count.
    for (qsizetype i = 1; i < env.progress.size(); ++i)
        QVERIFY(env.progress[i].second > env.progress[i - 1].second);
    // The bar ends with maximum and value both at the installer size.
    QCOMPARE(env.bar.property("maximum").toInt(), int(size));
    QCOMPARE(env.bar.property("value").toInt(), int(size));
    QVERIFY(!QFile::exists(env.path(QStringLiteral("temp.ini"))));
}

namespace {
// One way each to spoil the offer; None leaves the published installer untouched.
enum class Tamper { None, UpperMD5, Head1000Body999, Installer404, NoSignature, OtherKey, OtherBytes,
                    SignatureGarbage, NoPublicKey, BadPublicKey, NoUrl, FileUrl };
}
Q_DECLARE_METATYPE(Tamper)

void TestRKUpdate::rejectedInstallerIsNotReady_data()
{
    const QString downloaded = QStringLiteral("正常にプログラムをダウンロードできました！");
    const QString unsigned_ = QStringLiteral("署名を確認できませんでした");
    const QString notFetched = QStringLiteral("プログラムを取得できませんでした");
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<QStringList>("tail");   // the last log lines
    // An upper-case digest names the same bytes yet fails the comparison, so the downloaded
    // installer is reported abnormal.
    QTest::newRow("MD5 in upper case") << Tamper::UpperMD5
        << QStringList{"プログラムを正常取得完了", "取得したプログラムが異常でした！"};
    // No error line: the size alone decides.
    QTest::newRow("HEAD says 1000, GET sends 999") << Tamper::Head1000Body999
        << QStringList{"最新バージョンを取得します！", "ダウンロード中....", notFetched};
    // A 404 is logged twice, once for HEAD and once for GET, before the fetch gives up.
    QTest::newRow("installer missing") << Tamper::Installer404
        << QStringList{"エラー : 404 Not Found", "ダウンロード中....", "エラー : 404 Not Found", notFetched};
    // From here on each row downloads the installer and only fails at the signature step.
    QTest::newRow("no signature") << Tamper::NoSignature << QStringList{downloaded, unsigned_};
    QTest::newRow("signed by another key") << Tamper::OtherKey << QStringList{downloaded, unsigned_};
    QTest::newRow("signature of other bytes") << Tamper::OtherBytes << QStringList{downloaded, unsigned_};
    QTest::newRow("signature not base64") << Tamper::SignatureGarbage << QStringList{downloaded, unsigned_};
    QTest::newRow("no public key set") << Tamper::NoPublicKey
        << QStringList{downloaded, "署名を確認できませんでした（公開鍵が設定されていません）"};
    QTest::newRow("public key of wrong size") << Tamper::BadPublicKey << QStringList{downloaded, unsigned_};
    QTest::newRow("no installer address") << Tamper::NoUrl
        << QStringList{"最新バージョンを取得します！", "最新のソフトの場所がわかりませんでした。"};
    // Refused before any request, so the local file is never copied.
    QTest::newRow("installer address not http") << Tamper::FileUrl << QStringList{notFetched};
}

void TestRKUpdate::rejectedInstallerIsNotReady()
{
    QFETCH(Tamper, tamper);
    QFETCH(QStringList, tail);
    Env env;
    // AutoInstall skips the question, so every row goes straight on to the download.
    env.upd->AutoInstall = true;
    QString url = env.http.url("/zawameki/setup.exe");
    QString md5 = md5Of(env.installer);
    QString signature = env.key.sign(env.installer);
    // By default setup.exe serves the real installer; only Head1000Body999 and Installer404
    // replace this route.
    Route installer{200, "OK", env.installer, {}, false};
    switch (tamper) {
    case Tamper::None: break;
    case Tamper::UpperMD5: md5 = md5.toUpper(); break;
    // Digest and signature are recomputed over the 999 bytes, so only the HEAD size of 1000
    // disagrees.
    case Tamper::Head1000Body999:
        env.installer = randomBytes(999);
        installer = Route{200, "OK", env.installer, "1000", false};
        md5 = md5Of(env.installer);
        signature = env.key.sign(env.installer);
        break;
    case Tamper::Installer404: installer = Route{404, "Not Found", "gone", {}, false}; break;
    case Tamper::NoSignature: signature = QString(); break;
    case Tamper::OtherKey: signature = KeyPair().sign(env.installer); break;
    case Tamper::OtherBytes: signature = env.key.sign(env.installer + 'x'); break;
    case Tamper::SignatureGarbage: signature = QStringLiteral("!!not base64!!"); break;
    case Tamper::NoPublicKey: env.upd->PublicKey.clear(); break;
    // 31 bytes, one short of an Ed25519 public key, yet still valid base64.
    case Tamper::BadPublicKey: env.upd->PublicKey = QString::fromLatin1(QByteArray(31, 'k').toBase64()); break;
    case Tamper::NoUrl: url = QString(); break;
    // Points at local.exe in BaseDir, which is written below with the real installer bytes.
    case Tamper::FileUrl: url = QStringLiteral("file://") + env.path(QStringLiteral("local.exe")); break;
    }
    env.http.routes["/zawameki/setup.exe"] = installer;
    env.http.routes["/zawameki/Update.txt"] =
        Route{200, "OK", infoFile(QStringLiteral("0.8.7.5"), url, md5, signature), {}, false};
    // The file exists so that copying it would produce a tmpUpdater.exe, which the check at the
    // end would catch.
    if (tamper == Tamper::FileUrl) {
        QFile local(env.path(QStringLiteral("local.exe")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(env.installer);
    }

    env.upd->CheckUpdate();

    // On failure the message shows the whole log, which makes a wrong tail easy to read.
    QVERIFY2(env.logs.size() >= tail.size(), qPrintable(env.logs.join(QLatin1Char('\n'))));
    QCOMPARE(env.logs.mid(env.logs.size() - tail.size()), tail);
    QVERIFY(!env.events.contains(QStringLiteral("after")));
    QVERIFY(!env.upd->ReadyInstall());
    const QFileInfo program(env.path(QStringLiteral("tmpUpdater.exe")));
    // A rejected download may leave the file behind, but it must not be executable.
    QVERIFY(!program.exists() || !program.isExecutable());
    if (tamper == Tamper::FileUrl)
        QVERIFY(!program.exists());
    QVERIFY(!QFile::exists(env.path(QStringLiteral("temp.ini"))));
}

void TestRKUpdate::infoFileFailures_data()
{
    const QString noInfo = QStringLiteral("ログを取得できませんでした");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("headLength");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("not found") << 404 << QByteArray("nothing here") << QByteArray() << false
        << QStringList{"エラー : 404 Not Found", "ダウンロード中....", "エラー : 404 Not Found", noInfo};
    QTest::newRow("no Content-Length in HEAD") << 200 << infoFile("0.8.7.5", "http://x/", "", "") << QByteArray("-")
        << false << QStringList{"ダウンロード中....", noInfo};
    QTest::newRow("no version") << 200 << infoFile({}, "http://x/setup.exe", "", "") << QByteArray() << false
        << QStringList{"ログを正常取得完了", "最新バージョンが正常に取得できませんでした！"};
    QTest::newRow("version not a number") << 200 << infoFile("0.8.7.x", "http://x/setup.exe", "", "")
        << QByteArray() << false
        << QStringList{"最新版URL : http://x/setup.exe", "'087x' は有効な整数値ではありません"};
    QTest::newRow("no section") << 200 << QByteArray("Ver=0.8.7.5\r\n") << QByteArray() << false
        << QStringList{"ログを正常取得完了", "最新バージョンが正常に取得できませんでした！"};
    QTest::newRow("server down") << 0 << QByteArray() << QByteArray() << true << QStringList{noInfo};
}

void TestRKUpdate::infoFileFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, headLength);
    QFETCH(bool, serverDown);
    QFETCH(QStringList, tail);
    Env env;
    // The reason text follows the status: only 404 needs Not Found.
    env.http.routes["/zawameki/Update.txt"] = Route{status, status == 404 ? "Not Found" : "OK", body, headLength, false};
    if (serverDown) {
        // The listener lives only inside this block, so by the time CheckUpdate runs its port is
        // closed and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        env.upd->InfoURL = QStringLiteral("http://127.0.0.1:%1/zawameki/Update.txt").arg(closed.serverPort());
    }
    env.upd->CheckUpdate();

    QVERIFY2(env.logs.size() >= tail.size(), qPrintable(env.logs.join(QLatin1Char('\n'))));
    QCOMPARE(env.logs.mid(env.logs.size() - tail.size()), tail);
    // A refused connection is logged as error 0.
    if (serverDown)
        QVERIFY(env.logs.first().startsWith(QStringLiteral("エラー : 0 ")));
    // No event fires when the info file fails: no question, no download, no noupdate.
    QVERIFY(env.events.isEmpty());
    QVERIFY(!QFile::exists(env.path(QStringLiteral("temp.ini"))));
    QVERIFY(!env.upd->Busy());
}

// Rows state what HEAD announces and what GET sends; an empty headLength announces the true body
// size, "-" announces none.
void TestRKUpdate::getFileSizeRule_data()
{
    QTest::addColumn<QByteArray>("headLength");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("ok");
    QTest::newRow("announced size") << QByteArray() << 5000 << true;
    QTest::newRow("one byte short") << QByteArray("1000") << 999 << false;
    QTest::newRow("one byte over") << QByteArray("1000") << 1001 << false;
    QTest::newRow("no Content-Length") << QByteArray("-") << 10 << false;
    // Without a Content-Length only an empty body passes.
    QTest::newRow("no Content-Length, empty body") << QByteArray("-") << 0 << true;
}

void TestRKUpdate::getFileSizeRule()
{
    QFETCH(QByteArray, headLength);
    QFETCH(int, bodySize);
    QFETCH(bool, ok);
    Env env;
    const QByteArray body = randomBytes(bodySize);
    env.http.routes["/f.bin"] = Route{200, "OK", body, headLength, false};

    // GetFile takes a file name relative to BaseDir, as the read below shows.
    QCOMPARE(env.upd->GetFile(env.http.url("/f.bin"), QStringLiteral("f.bin")), ok);
    QCOMPARE(env.logs.contains(QStringLiteral("正常に取得できました。")), ok);
    QFile file(env.path(QStringLiteral("f.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the body even when the size check failed.
    QCOMPARE(file.readAll(), body);
    // GetFile on its own reports no progress.
    QVERIFY(env.progress.isEmpty());

    // The argument checks come first and touch nothing.
    env.logs.clear();
    // An empty URL and an empty file name each fail with one log line of their own.
    QVERIFY(!env.upd->GetFile(QString(), QStringLiteral("x")));
    QVERIFY(!env.upd->GetFile(env.http.url("/f.bin"), QString()));
    QCOMPARE(env.logs, (QStringList{"ＵＲＬが指定されていません", "ファイル名が指定されていません"}));
}

void TestRKUpdate::fileMD5()
{
    Env env;
    QFile f(env.path(QStringLiteral("abc.bin")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    // The name is relative to BaseDir; the digest comes back as lower-case hex and nothing is
    // logged.
    QCOMPARE(env.upd->FileMD5(QStringLiteral("abc.bin")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QVERIFY(env.logs.isEmpty());
    // A missing file yields an empty string plus one log line.
    QCOMPARE(env.upd->FileMD5(QStringLiteral("missing.bin")), QString());
    QCOMPARE(env.logs, QStringList{QStringLiteral("md5sumを求めようとするファイルが見つかりません！")});
}

void TestRKUpdate::stalledServerTimesOut()
{
    Env env;
    // The server holds the request open without answering.
    env.http.routes["/zawameki/Update.txt"] = Route{200, "OK", {}, {}, true};
    // Shortened to 300 so each held request gives up quickly.
    env.upd->TransferTimeout = 300;
    env.upd->CheckUpdate();
    // Four lines: HEAD times out as error 0, the download starts, GET times out the same way, then
    // the info file is given up on.
    QCOMPARE(env.logs.size(), 4);
    QVERIFY(env.logs[0].startsWith(QStringLiteral("エラー : 0 ")));
    QCOMPARE(env.logs.mid(1, 1), QStringList{QStringLiteral("ダウンロード中....")});
    QVERIFY(env.logs[2].startsWith(QStringLiteral("エラー : 0 ")));
    QCOMPARE(env.logs[3], QStringLiteral("ログを取得できませんでした"));
    QVERIFY(!env.upd->Busy());
}

void TestRKUpdate::destroyedWhileWaiting()
{
    // The owner may go away while a request waits (the program closes): the
    // check must unwind without touching the freed component.
    Env env;
    env.http.routes["/zawameki/Update.txt"] = Route{200, "OK", {}, {}, true};
    QPointer<TRKUpdate> guard(env.upd.get());
    // onHeld fires once the server starts holding the request; the zero-delay timer deletes the
    // updater from the event loop CheckUpdate waits in.
    env.http.onHeld = [&] { QTimer::singleShot(0, [&] { env.upd.reset(); }); };
    // Kept as a raw pointer because env.upd is null after the reset while this call is still
    // running.
    TRKUpdate *raw = env.upd.get();
    raw->CheckUpdate();
    // The QPointer going null shows the updater was destroyed before CheckUpdate returned.
    QVERIFY(guard.isNull());
    // Nothing was logged: the held HEAD produced no line before the deletion, and none came after
    // it.
    QVERIFY(env.logs.isEmpty());
}

QTEST_GUILESS_MAIN(TestRKUpdate)
#include "tst_rkupdate.moc"
