// zw-sign-update: the publisher's side of signed updates.
//
//   zw-sign-update keygen SECRET_KEY_FILE
//       makes an Ed25519 key pair: the secret key (base64) goes into a new file
//       readable by its owner only, the public key (base64) into
//       SECRET_KEY_FILE.pub and onto standard output. That text is the
//       program's AutoUpdate/PublicKey setting.
//   zw-sign-update pubkey SECRET_KEY_FILE
//       prints the public key of a secret key file.
//   zw-sign-update sign SECRET_KEY_FILE INSTALLER VERSION URL OUT_FILE
//       writes the update information file: [UpDate] Ver, Url, MD5, Signature.
//   zw-sign-update verify PUBLIC_KEY INSTALLER INFO_FILE
//       checks an installer against an update information file exactly as
//       the program does (digest and signature); PUBLIC_KEY is the base64
//       text or a file holding it. Exit status 0 when both hold.
//
// Usually run through scripts/sign-update.
#include "IniFile.h"
#include "RKUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <sodium.h>

#include <cstring>

namespace {
// Function-local static streams are created on first use and shared by all output, so buffered
// text keeps its order. Qt::endl flushes them.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Returns exit status 1, so a command can end with return fail(...).
int fail(const QString &message)
{
    err() << "zw-sign-update: " << message << Qt::endl;
    return 1;
}

// Secret key bytes wiped on scope exit.
struct SecretKey {
    // The array is zero-initialised, and the destructor wipes it on every return path, including
    // failures.
    unsigned char bytes[crypto_sign_SECRETKEYBYTES] = {};
    ~SecretKey() { sodium_memzero(bytes, sizeof bytes); }
    // Derives the public half from the secret key and returns it in base64, the same form keygen
    // prints.
    QString publicKey() const
    {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        crypto_sign_ed25519_sk_to_pk(pk, bytes);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64());
    }
};

bool readSecretKey(const QString &path, SecretKey &key, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // Trimming removes the newline that keygen writes after the base64 text.
    QByteArray text = f.readAll().trimmed();
    // Decoding aborts on any character that is not valid base64, instead of skipping it.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // The text copy is wiped before the check, so it is cleared on success and on failure.
    sodium_memzero(text.data(), size_t(text.size()));
    // The decoded size must equal crypto_sign_SECRETKEYBYTES exactly. On failure, key is left
    // untouched.
    if (!decoded || decoded.decoded.size() != crypto_sign_SECRETKEYBYTES) {
        error = QStringLiteral("%1 is not a secret key file").arg(path);
        return false;
    }
    memcpy(key.bytes, decoded.decoded.constData(), sizeof key.bytes);
    sodium_memzero(decoded.decoded.data(), size_t(decoded.decoded.size()));
    return true;
}

// Creates a file that must not exist yet and writes content to it. On any failure after the file
// is created, the file is removed.
bool writeNewFile(const QString &path, const QByteArray &content, bool ownerOnly, QString &error)
{
    QFile f(path);
    // NewOnly makes the open fail if the path exists, so an existing file is never overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = QStringLiteral("cannot create %1: %2").arg(path, f.exists() ? QStringLiteral("it exists already") : f.errorString());
        return false;
    }
    // Permissions are narrowed before any content is written, so the secret key is never written
    // to a file others can read.
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.remove();
        error = QStringLiteral("cannot restrict %1").arg(path);
        return false;
    }
    // The flush reports write errors before the function returns success.
    if (f.write(content) != content.size() || !f.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        f.remove();
        return false;
    }
    return true;
}

int keygen(const QString &secretPath)
{
    const QString pubPath = secretPath + QStringLiteral(".pub");
    // Both paths are checked first, so neither file is created when one already exists.
    if (QFileInfo::exists(secretPath) || QFileInfo::exists(pubPath))
        return fail(QStringLiteral("%1 or %2 exists already; not overwriting a key").arg(secretPath, pubPath));
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    SecretKey sk;
    crypto_sign_keypair(pk, sk.bytes);
    QByteArray secretText = QByteArray(reinterpret_cast<const char *>(sk.bytes), sizeof sk.bytes).toBase64() + '\n';
    const QByteArray publicText = QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64();
    QString error;
    // The secret key file is written first. If writing the .pub file fails later, the secret key
    // file stays in place.
    const bool ok = writeNewFile(secretPath, secretText, true, error);
    // The base64 copy of the secret key is wiped whether or not the write succeeded.
    sodium_memzero(secretText.data(), size_t(secretText.size()));
    if (!ok)
        return fail(error);
    if (!writeNewFile(pubPath, publicText + '\n', false, error))
        return fail(error);
    // The public key is printed only after both files are written.
    out() << publicText << Qt::endl;
    return 0;
}

int pubkey(const QString &secretPath)
{
    SecretKey sk;
    QString error;
    if (!readSecretKey(secretPath, sk, error))
        return fail(error);
    out() << sk.publicKey() << Qt::endl;
    return 0;
}

int sign(const QString &secretPath, const QString &installerPath, const QString &version,
         const QString &url, const QString &outPath)
{
    // The program reads the version as a number once the dots are removed.
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (!versionForm.match(version).hasMatch() || QString(version).remove(QLatin1Char('.')).size() > 18)
        return fail(QStringLiteral("version \"%1\" is not a dotted number like 0.8.7.5").arg(version));
    // StrictMode rejects malformed addresses. The scheme is lower-cased so HTTP and HTTPS are also
    // accepted.
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(QStringLiteral("\"%1\" is not an http or https address").arg(url));

    // The arguments are checked before the key is read, so bad input never loads the key.
    SecretKey sk;
    QString error;
    if (!readSecretKey(secretPath, sk, error))
        return fail(error);
    QFile installer(installerPath);
    if (!installer.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(installerPath, installer.errorString()));
    const QByteArray data = installer.readAll();

    unsigned char sig[crypto_sign_BYTES];
    // A detached signature over the whole installer, which is read fully into memory.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long long>(data.size()), sk.bytes);
    const QString signature = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sig), sizeof sig).toBase64());
    // Checks the new signature with TRKUpdate::VerifySignature and the key's derived public half.
    // Nothing is written unless that check passes.
    if (!TRKUpdate::VerifySignature(data, signature, sk.publicKey()))
        return fail(QStringLiteral("the new signature does not verify"));

    IniDocument info;
    // Parsing empty input starts a blank document that holds only the four [UpDate] keys set
    // below.
    info.parse({});
    info.setValue(QStringLiteral("UpDate"), QStringLiteral("Ver"), version);
    info.setValue(QStringLiteral("UpDate"), QStringLiteral("Url"), url);
    // Computed with TRKUpdate::DigestOf, the same function verify compares against.
    info.setValue(QStringLiteral("UpDate"), QStringLiteral("MD5"), TRKUpdate::DigestOf(data));
    info.setValue(QStringLiteral("UpDate"), QStringLiteral("Signature"), signature);
    if (!info.save(outPath))
        return fail(QStringLiteral("cannot write %1").arg(outPath));
    out() << "wrote " << outPath << ": version " << version << ", " << data.size() << " bytes, public key "
          << sk.publicKey() << Qt::endl;
    return 0;
}

int verify(const QString &publicKeyArg, const QString &installerPath, const QString &infoPath)
{
    QString publicKey = publicKeyArg;
    // The argument is read as a file only when it names an existing regular file; otherwise it is
    // taken as the base64 key text itself.
    if (QFileInfo(publicKeyArg).isFile()) {
        QFile f(publicKeyArg);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(publicKeyArg));
        publicKey = QString::fromLatin1(f.readAll().trimmed());
    }
    IniDocument info;
    if (!info.load(infoPath))
        return fail(QStringLiteral("cannot read %1").arg(infoPath));
    QFile installer(installerPath);
    if (!installer.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(installerPath, installer.errorString()));
    const QByteArray data = installer.readAll();
    const QString md5 = info.value(QStringLiteral("UpDate"), QStringLiteral("MD5"));
    // The digest is checked before the signature, and the first failing check ends the command
    // with status 1.
    if (md5 != TRKUpdate::DigestOf(data))
        return fail(QStringLiteral("MD5 of %1 differs from %2").arg(installerPath, infoPath));
    if (!TRKUpdate::VerifySignature(data, info.value(QStringLiteral("UpDate"), QStringLiteral("Signature")), publicKey))
        return fail(QStringLiteral("signature of %1 does not verify with that public key").arg(installerPath));
    out() << "ok: " << installerPath << " matches " << infoPath << Qt::endl;
    return 0;
}

int usage()
{
    err() << "usage:\n"
             "  zw-sign-update keygen SECRET_KEY_FILE\n"
             "  zw-sign-update pubkey SECRET_KEY_FILE\n"
             "  zw-sign-update sign SECRET_KEY_FILE INSTALLER VERSION URL OUT_FILE\n"
             "  zw-sign-update verify PUBLIC_KEY INSTALLER INFO_FILE\n";
    // Flushed explicitly because the usage text does not end with Qt::endl.
    err().flush();
    return 2;
}
}

int main(int argc, char **argv)
{
    // QCoreApplication supplies arguments() decoded to QString.
    QCoreApplication app(argc, argv);
    // sodium_init returns a negative value only on failure; it must succeed before any other
    // libsodium call.
    if (sodium_init() < 0)
        return fail(QStringLiteral("libsodium could not be initialised"));
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    // Each command needs its exact argument count. Any other combination falls through to usage
    // and exit status 2.
    if (cmd == QLatin1String("keygen") && args.size() == 2)
        return keygen(args[1]);
    if (cmd == QLatin1String("pubkey") && args.size() == 2)
        return pubkey(args[1]);
    if (cmd == QLatin1String("sign") && args.size() == 6)
        return sign(args[1], args[2], args[3], args[4], args[5]);
    if (cmd == QLatin1String("verify") && args.size() == 4)
        return verify(args[1], args[2], args[3]);
    return usage();
}
