/*
 * Runs the self-update as one blocking chain. CheckUpdate guards against re-entry and calls
 * runCheck, which fetches the info ini with GetFile, reads Ver, Url, MD5 and Signature from
 * [UpDate], and compares versions with IsNewer. Unless AutoInstall is set it asks OnConfirmDL,
 * then hands over to DownloadUpdate. GetFile sends a HEAD for Content-Length, then streams a GET
 * into the file; each reply is awaited in a local QEventLoop by waitFor. DownloadUpdate checks the
 * MD5 and the libsodium Ed25519 signature, marks the file executable and fills m_ready. After each
 * callback or wait, a QPointer to this ends the operation if the component was destroyed.
 */
#include "RKUpdate.h"

#include "IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <sodium.h>

#include <climits>

namespace {
const QString kUpdateSection = QStringLiteral("UpDate");
// This is compared against each response header rebuilt as "name: value", and the match is
// case-sensitive.
const QByteArray kContentLength = QByteArrayLiteral("Content-Length: ");

// A whole text as a decimal integer (optional sign, digits only).
std::optional<qint64> parseDecimal(const QString &text)
{
    // A leading sign is allowed, but "", "+" and "-" alone are rejected. "+12" gives 12 and "1a"
    // gives nullopt. A long enough digit string passes the loop but fails toLongLong.
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;   // out of range
    return v;
}

qint64 versionNumber(const QString &version)
{
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    if (const auto v = parseDecimal(digits))
        return *v;
    // A version like "1.0b" becomes "10b" and throws. runCheck catches this and logs it.
    throw ERKUpdateException(QStringLiteral("'%1' は有効な整数値ではありません").arg(digits));
}

int clampInt(qint64 v)
{
    // The progress bar properties are int, so sizes above INT_MAX are shown as INT_MAX.
    return int(qBound<qint64>(qint64(INT_MIN), v, qint64(INT_MAX)));
}

bool isHttpAddress(const QUrl &url)
{
    // Only http and https URLs with a host pass. file:, qrc: and relative addresses are refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
}

TRKUpdate::TRKUpdate(QObject *parent)
    : QObject(parent), m_http(new QNetworkAccessManager(this))
{
    // A failure here is only logged. VerifySignature calls sodium_init again and returns false if
    // it still fails.
    if (sodium_init() < 0)
        qWarning("libsodium could not be initialised");
}

TRKUpdate::~TRKUpdate() = default;

QString TRKUpdate::baseDir() const
{
    return BaseDir.isEmpty() ? QDir::currentPath() : BaseDir;
}

QString TRKUpdate::resolve(const QString &fileName) const
{
    // Absolute names come back unchanged, so paths that were already resolved can be passed
    // through resolve again.
    return QDir(baseDir()).absoluteFilePath(fileName);
}

void TRKUpdate::DoProgress(qint64 received)
{
    if (OnProgress)
        OnProgress(this, m_expectedSize, received);
    if (ProgressBar) {
        ProgressBar->setProperty("maximum", clampInt(m_expectedSize));
        ProgressBar->setProperty("value", clampInt(received));
    }
}

void TRKUpdate::DoLog(const QString &text)
{
    if (OnLog)
        OnLog(this, text);
}

bool TRKUpdate::IsNewer(const QString &newVer) const
{
    // Either call may throw, including for a malformed CurrentVer.
    const qint64 current = versionNumber(CurrentVer);
    const qint64 candidate = versionNumber(newVer);
    return current < candidate;
}

QString TRKUpdate::DigestOf(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString TRKUpdate::FileMD5(const QString &fileName)
{
    const QString path = resolve(fileName);
    QFile file(path);
    // Directories and missing paths both give an empty string, which never equals a 32-digit
    // digest.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        DoLog(QStringLiteral("md5sumを求めようとするファイルが見つかりません！"));
        return {};
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Reading through the device hashes the file without loading it into memory whole.
    md5.addData(&file);
    return QString::fromLatin1(md5.result().toHex());
}

bool TRKUpdate::VerifySignature(const QByteArray &data, const QString &signatureBase64,
                                const QString &publicKeyBase64)
{
    // The function is static, so libsodium may not have been initialised by a constructor yet.
    if (sodium_init() < 0)
        return false;
    // Invalid base64 makes the decoding result false, so no partial bytes are used. The signature
    // must then be crypto_sign_BYTES long and the key crypto_sign_PUBLICKEYBYTES long.
    const auto sig = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || !key || sig.decoded.size() != crypto_sign_BYTES || key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.decoded.constData()))
        == 0;
}

QNetworkReply *TRKUpdate::startRequest(const QByteArray &verb, const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    // HTTP/1.1 keeps header names as the server wrote them, and an identity
    // body makes the downloaded size comparable with Content-Length.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept-Encoding", "identity");
    // Bypassing the cache keeps a stale info file or installer from being read.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(TransferTimeout);
    if (verb == "HEAD")
        return m_http->head(request);
    return m_http->get(request);
}

bool TRKUpdate::waitFor(QNetworkReply *reply)
{
    QPointer<TRKUpdate> self(this);
    // A reply that has already finished has emitted finished, so no loop is started for it.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The reply belongs to m_http, a child of this object. If the component is destroyed,
        // finished never comes, and destroyed ends the loop instead.
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !self.isNull();
}

QString TRKUpdate::httpErrorText(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    QString reason;
    // For HTTP statuses of 400 and up, the server's reason phrase is used; otherwise Qt's error
    // text. Example: 404 gives the prefix, then "404 Not Found". A refused connection gives the
    // prefix, then 0 and Qt's message.
    if (status.isValid() && status.toInt() >= 400)
        reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    else
        reason = reply->errorString();
    return QStringLiteral("エラー : ") + QString::number(status.isValid() ? status.toInt() : 0)
        + QLatin1Char(' ') + reason;
}

bool TRKUpdate::GetFile(const QString &address, const QString &fileName)
{
    if (address.isEmpty()) {
        DoLog(QStringLiteral("ＵＲＬが指定されていません"));
        return false;
    }
    if (fileName.isEmpty()) {
        DoLog(QStringLiteral("ファイル名が指定されていません"));
        return false;
    }
    // Only web addresses: the HTTP client would also read local files and resources.
    if (!isHttpAddress(QUrl(address))) {
        DoLog(QStringLiteral("エラー : 0 http または https のアドレスではありません : ") + address);
        return false;
    }
    QPointer<TRKUpdate> self(this);

    // HEAD: the announced size. A failure is logged and the GET still runs.
    m_expectedSize = 0;
    {
        QNetworkReply *head = startRequest("HEAD", address);
        if (!waitFor(head))
            return false;
        const QVariant status = head->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The HEAD counts as failed when it has no status (a transport error), a status of 400 or
        // more, or any network error.
        const bool failed = !status.isValid() || status.toInt() >= 400 || head->error() != QNetworkReply::NoError;
        const QString error = failed ? httpErrorText(head) : QString();
        qint64 expected = 0;
        // A missing Content-Length leaves 0, so only an empty body can pass the final size check.
        // An unparsable value gives 1.
        for (const auto &[name, value] : head->rawHeaderPairs()) {
            const QByteArray line = name + ": " + value;
            if (line.startsWith(kContentLength))
                expected = parseDecimal(QString::fromLatin1(line.mid(kContentLength.size()))).value_or(1);
        }
        delete head;
        // The size is stored and the GET still runs even when the HEAD failed.
        m_expectedSize = expected;
        if (failed)
            DoLog(error);
        if (!self)
            return false;
    }

    DoLog(QStringLiteral("ダウンロード中...."));
    if (!self)
        return false;

    const QString path = resolve(fileName);
    QFile::remove(path);   // a new file, not the old one's content or permissions
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        DoLog(QStringLiteral("エラー : 0 ") + file.errorString());
        return false;
    }

    QNetworkReply *get = startRequest("GET", address);
    qint64 received = 0;
    bool writeFailed = false;
    // Each chunk is written as it arrives. A short write stops further writes and aborts the
    // reply, which finishes it and ends waitFor. Progress is only reported while DownloadUpdate
    // has m_progressOn set, not for the info file.
    const auto takeBody = [&] {
        const QByteArray piece = get->readAll();
        if (piece.isEmpty() || writeFailed)
            return;
        if (file.write(piece) != piece.size()) {
            writeFailed = true;
            get->abort();
            return;
        }
        received += piece.size();
        if (m_progressOn)
            DoProgress(received);
    };
    connect(get, &QNetworkReply::readyRead, this, takeBody);
    if (!waitFor(get))
        return false;   // the file closes with this frame; the reply went with the component
    takeBody();         // anything still buffered when the reply finished
    if (!self)
        return false;

    QString error;
    // A write failure takes precedence over the network error that its abort causes, so the log
    // names the file error.
    if (writeFailed)
        error = QStringLiteral("エラー : 0 ") + file.errorString();
    else if (get->error() != QNetworkReply::NoError)
        error = httpErrorText(get);   // HTTP errors and transport errors (refused, reset, timed out) alike
    const bool failed = !error.isEmpty();
    delete get;
    file.close();
    if (failed) {
        DoLog(error);
        if (!self)
            return false;
    }
    // The size must match exactly. Example: an announced 1048576 bytes with 1048000 written
    // returns false with no log line.
    if (failed || file.size() != m_expectedSize)
        return false;
    DoLog(QStringLiteral("正常に取得できました。"));
    return true;
}

void TRKUpdate::DownloadUpdate(const QString &fileName, const QString &expectedDigest)
{
    QPointer<TRKUpdate> self(this);
    // The reset keeps ReadyInstall unset after any failure in this call.
    m_ready.reset();
    if (OnBeforeDL)
        OnBeforeDL(this);
    if (!self)
        return;

    const QString path = resolve(fileName);
    m_progressOn = true;
    // The URL comes from the last runCheck. GetFile rejects an empty or non-HTTP one.
    const bool fetched = GetFile(m_installerUrl, path);
    if (!self)
        return;
    bool digestOk = false;
    if (fetched) {
        DoLog(QStringLiteral("プログラムを正常取得完了"));
        // FileMD5 returns lower-case hex and this compare is case-sensitive, so an upper-case MD5
        // in the info file never matches.
        if (FileMD5(path) == expectedDigest) {
            DoLog(QStringLiteral("正常にプログラムをダウンロードできました！"));
            digestOk = true;
        } else {
            DoLog(QStringLiteral("取得したプログラムが異常でした！"));
        }
    } else {
        DoLog(QStringLiteral("プログラムを取得できませんでした"));
    }
    // Progress reporting is switched off before any return that follows.
    m_progressOn = false;
    if (!self || !digestOk)
        return;

    // The digest comes from the same server as the file; only the publisher's
    // signature says who made it.
    if (PublicKey.trimmed().isEmpty()) {
        DoLog(QStringLiteral("署名を確認できませんでした（公開鍵が設定されていません）"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)
        || !VerifySignature(file.readAll(), m_signature, PublicKey)) {
        DoLog(QStringLiteral("署名を確認できませんでした"));
        return;
    }
    file.close();
    // The owner and user execute bits are added so the installer can be started. A failure here
    // leaves m_ready unset.
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser)) {
        DoLog(QStringLiteral("エラー : 0 ") + file.errorString());
        return;
    }
    DoLog(QStringLiteral("署名を確認しました"));
    if (!self)
        return;

    // Example: with BaseDir "C:/App" on Windows, the arguments are /silent and /dir="C:\App".
    const QString base = QDir::toNativeSeparators(QDir(baseDir()).absolutePath());
    m_ready = TRKInstallCommand{
        QDir::toNativeSeparators(path),
        {QStringLiteral("/silent"), QStringLiteral("/dir=\"") + base + QLatin1Char('"')}};
    if (OnAfterDL)
        OnAfterDL(this);
}

void TRKUpdate::CheckUpdate()
{
    // A handler running during a wait could call CheckUpdate again; m_busy makes that call return
    // at once.
    if (m_busy)
        return;
    QPointer<TRKUpdate> self(this);
    m_busy = true;
    runCheck();
    // The flag is only touched if the component survived the check.
    if (self)
        m_busy = false;
}

void TRKUpdate::runCheck()
{
    QPointer<TRKUpdate> self(this);
    m_ready.reset();
    // With no InfoURL nothing happens, not even a log line.
    if (InfoURL.isEmpty())
        return;

    const QString infoPath = resolve(QString::fromLatin1(InfoFileName));
    if (!GetFile(InfoURL, infoPath)) {
        QFile::remove(infoPath);   // a partial or error page must not stay behind
        if (self)
            DoLog(QStringLiteral("ログを取得できませんでした"));
        return;
    }
    DoLog(QStringLiteral("ログを正常取得完了"));
    if (!self)
        return;

    IniDocument info;
    // The return value is ignored: a missing file reads as empty, which leads to the empty-version
    // branch below.
    info.load(infoPath);
    const QString ver = info.value(kUpdateSection, QStringLiteral("Ver"));
    const QString url = info.value(kUpdateSection, QStringLiteral("Url"));
    const QString md5 = info.value(kUpdateSection, QStringLiteral("MD5"));
    // The URL and signature are stored even when no update follows, so InstallerURL and
    // InstallerSignature reflect the last info file.
    m_installerUrl = url;
    m_signature = info.value(kUpdateSection, QStringLiteral("Signature"));
    // The info file is deleted as soon as its values have been read.
    QFile::remove(infoPath);

    if (ver.isEmpty()) {
        DoLog(QStringLiteral("最新バージョンが正常に取得できませんでした！"));
        return;
    }
    DoLog(QStringLiteral("最新バージョン：") + ver);
    DoLog(QStringLiteral("最新版URL : ") + url);
    if (!self)
        return;

    bool newer = false;
    try {
        newer = IsNewer(ver);
    } catch (const ERKUpdateException &e) {
        DoLog(e.Message());
        return;
    }
    if (!newer) {
        if (OnNoUpdate)
            OnNoUpdate(this);
        if (self)
            DoLog(QStringLiteral("このソフトが最新バージョンです！"));
        return;
    }

    // With AutoInstall set, OnConfirmDL is skipped. Otherwise the handler sets doDL by reference,
    // and without a handler only a log line results.
    bool doDL = AutoInstall;
    if (!doDL && OnConfirmDL)
        OnConfirmDL(this, ver, doDL);
    if (!self)
        return;
    if (!doDL) {
        DoLog(QStringLiteral("最新バージョンがリリースされています！"));
        return;
    }

    DoLog(QStringLiteral("最新バージョンを取得します！"));
    if (!self)
        return;
    if (url.isEmpty()) {
        DoLog(QStringLiteral("最新のソフトの場所がわかりませんでした。"));
        return;
    }
    // The installer name is resolved in the base folder. md5 is passed as read, so an empty value
    // never matches.
    DownloadUpdate(QString::fromLatin1(InstallerFileName), md5);
}
