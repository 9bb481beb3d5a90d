#pragma once
// The self-updater: fetches the update information file over HTTP, compares
// the published version with the running one, downloads the installer with
// progress, checks its MD5 digest and its Ed25519 signature and then reports
// it as ready to be started. It never starts anything itself: the owner reads
// ReadyInstall() in OnAfterDL and starts the installer.
//
// Update information file (ini, code page 932), section [UpDate]:
//   Ver=0.8.7.5                     newest version, dotted like the program's
//   Url=http://host/path/setup.exe  the installer of that version
//   MD5=<32 lower-case hex digits>  digest of the installer
//   Signature=<base64>              detached Ed25519 signature of the installer's bytes
//
// Requests wait in a local event loop, so windows keep working meanwhile.
// Every operation tolerates the component being destroyed by a handler that
// runs while it waits: it then returns at once without touching the object.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// Carries only a message, like the other component exceptions.
class ERKUpdateException : public std::runtime_error {
public:
    explicit ERKUpdateException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// What the owner starts once a download has been verified.
struct TRKInstallCommand {
    QString Program;         // <base folder>/tmpUpdater.exe
    QStringList Arguments;   // "/silent", "/dir=\"<base folder>\""
    // The parameters as one command-line text: /silent /dir="<base folder>"
    QString Parameters() const { return Arguments.join(QLatin1Char(' ')); }
};

class TRKUpdate;
using TRKNotifyEvent = std::function<void(TRKUpdate *Sender)>;
using TRKProgressEvent = std::function<void(TRKUpdate *Sender, qint64 FileSize, qint64 Received)>;
using TRKConfirmDLEvent = std::function<void(TRKUpdate *Sender, const QString &NewVer, bool &DoDL)>;
using TRKLogEvent = std::function<void(TRKUpdate *Sender, const QString &LogMsg)>;

class TRKUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr const char *InfoFileName = "temp.ini";
    static constexpr const char *InstallerFileName = "tmpUpdater.exe";
    static constexpr int DefaultTransferTimeout = 30000;   // ms without any data

    explicit TRKUpdate(QObject *parent = nullptr);
    ~TRKUpdate() override;

    // Properties.
    QString InfoURL;                 // address of the update information file
    QString CurrentVer;              // the running program's version, dotted
    bool AutoInstall = false;        // download without asking
    // Follows the download: its "maximum" and "value" properties are set
    // (a QProgressBar, or any object with those properties).
    QPointer<QObject> ProgressBar;
    // General-purpose reference for the owner (the update window while one exists).
    QPointer<QObject> Tag;
    // Base64 of the publisher's 32-byte Ed25519 public key. Empty: no download
    // is ever reported as ready to install.
    QString PublicKey;
    // Folder of temp.ini and tmpUpdater.exe; empty means the current directory.
    QString BaseDir;
    // A request that receives nothing for this long fails (0: wait forever).
    int TransferTimeout = DefaultTransferTimeout;

    // Events.
    TRKProgressEvent OnProgress;
    TRKNotifyEvent OnNoUpdate;
    TRKNotifyEvent OnBeforeDL;
    TRKNotifyEvent OnAfterDL;
    TRKConfirmDLEvent OnConfirmDL;
    TRKLogEvent OnLog;

    // The whole check: fetch, compare, ask, download, verify. Returns when
    // everything is over. A second call while one runs does nothing.
    void CheckUpdate();
    // HEAD, then GET of the address into the file (relative names are taken
    // in the base folder). True when the file holds exactly the size the HEAD
    // answer announced.
    bool GetFile(const QString &address, const QString &fileName);
    // Downloads the installer named by the last update information file into
    // the file, checks digest and signature, raises OnAfterDL when both hold.
    void DownloadUpdate(const QString &fileName, const QString &expectedDigest);
    // MD5 of the file's bytes as 32 lower-case hex digits; empty (and a log
    // line) when the file does not exist.
    QString FileMD5(const QString &fileName);
    // Whether the version is newer than CurrentVer: both read as decimal
    // numbers once the dots are removed. Throws ERKUpdateException when one
    // of them is not a number.
    bool IsNewer(const QString &newVer) const;

    // The installer address and signature of the last update information file.
    const QString &InstallerURL() const { return m_installerUrl; }
    const QString &InstallerSignature() const { return m_signature; }
    // Set from a verified download until the next check; unset otherwise.
    const std::optional<TRKInstallCommand> &ReadyInstall() const { return m_ready; }
    bool Busy() const { return m_busy; }

    // True when signatureBase64 is a valid Ed25519 signature of data made with
    // the key whose public half is publicKeyBase64.
    static bool VerifySignature(const QByteArray &data, const QString &signatureBase64,
                                const QString &publicKeyBase64);
    // MD5 of bytes as 32 lower-case hex digits.
    static QString DigestOf(const QByteArray &data);

protected:
    // Bytes of the body received so far: raises OnProgress and moves ProgressBar.
    virtual void DoProgress(qint64 received);
    virtual void DoLog(const QString &text);

private:
    QString baseDir() const;
    QString resolve(const QString &fileName) const;
    QNetworkReply *startRequest(const QByteArray &verb, const QString &address);
    bool waitFor(QNetworkReply *reply);   // false: the component was destroyed meanwhile
    static QString httpErrorText(QNetworkReply *reply);
    void runCheck();

    QNetworkAccessManager *m_http = nullptr;
    qint64 m_expectedSize = 0;
    bool m_progressOn = false;
    bool m_busy = false;
    QString m_installerUrl;
    QString m_signature;
    std::optional<TRKInstallCommand> m_ready;
};
