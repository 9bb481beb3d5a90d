/*
 * Keeps the accounts of an INI file and protects their passwords at rest. TAccountManager loads
 * the file into a fresh IniDocument on every call, changes it and saves it whole, refreshing
 * m_names from the sections each time, so it holds no account data between calls. ReadAccount
 * passes the stored password through PasswordProtection::unprotect, and WriteAccount passes it
 * through protect. Protection derives a secretbox key in boxKey by hashing the machine id under a
 * per-user key file. protect creates that file with createKey the first time it needs it;
 * unprotect never creates it.
 */
#include "Accounts.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Key names inside each account section; ReadAccount and WriteAccount share these constants, so
// renaming one changes which key both read and write.
const QString kServerIP = QStringLiteral("ServerIP");
const QString kPort = QStringLiteral("Port");
const QString kUserID = QStringLiteral("UserID");
const QString kPassword = QStringLiteral("Password");
const QString kNickname = QStringLiteral("Nickname");
const QString kAnonymous = QStringLiteral("Anonymous");

// Blanks are the characters up to and including the space.
QString trimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    // Compares UTF-16 code units, so tabs, CR and LF count as blanks while non-ASCII spaces do
    // not: " ab<tab>" gives "ab".
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Only the two-character sequence is replaced, by a full-width pair: "a<>b" becomes "a＜＞b", while
// a lone "<" or ">" stays.
QString escapePair(QString text)
{
    return text.replace(QStringLiteral("<>"), QStringLiteral("＜＞"));
}
}  // namespace

// ---------------------------------------------------------------------------
TAccountManager::TAccountManager(const QString &path) : m_path(path)
{
    // Fills m_names at once, so Names() is usable right after construction.
    refresh();
}

const QStringList &TAccountManager::refresh()
{
    IniDocument doc;
    doc.load(m_path);
    m_names = doc.sections();
    return m_names;
}

TAccountData TAccountManager::ReadAccount(const QString &name)
{
    IniDocument doc;
    doc.load(m_path);
    m_names = doc.sections();

    // A missing key gives def without parsing; a present value goes through IniFile::toInteger
    // with the same default.
    auto integer = [&](const QString &key, int def) {
        return doc.hasKey(name, key) ? IniFile::toInteger(doc.value(name, key), def) : def;
    };
    TAccountData d;
    d.ServerIP = doc.value(name, kServerIP);
    d.Port = integer(kPort, 5656);
    d.UserID = doc.value(name, kUserID);
    // Untagged values come back unchanged; a tagged one that cannot be decrypted, or that has no
    // key file yet, comes back empty.
    d.Password = PasswordProtection::unprotect(doc.value(name, kPassword));
    d.Nickname = doc.value(name, kNickname, d.UserID + QStringLiteral("(NoNick)"));
    // Any nonzero stored number counts as anonymous; a missing key gives 1, so true.
    d.Anonymous = integer(kAnonymous, 1) != 0;
    return d;
}

bool TAccountManager::WriteAccount(const QString &name, const TAccountData &data)
{
    // Only these three fields are trimmed, and only user ID and nickname are escaped; the server
    // IP goes in as given.
    const QString userID = escapePair(trimBlanks(data.UserID));
    const QString password = trimBlanks(data.Password);
    const QString nickname = escapePair(trimBlanks(data.Nickname));
    // Protected before the file is loaded; an empty trimmed password gives empty text rather than
    // nothing, so it never makes the call fail.
    const std::optional<QString> storedPassword = PasswordProtection::protect(password);

    IniDocument doc;
    doc.load(m_path);
    doc.setValue(name, kServerIP, data.ServerIP);
    doc.setValue(name, kPort, QString::number(data.Port));
    doc.setValue(name, kUserID, userID);
    // When protection fails, the old stored value is kept; only a section without a Password key
    // gets an empty one, so every section written here has all six keys.
    if (storedPassword)
        doc.setValue(name, kPassword, *storedPassword);
    else if (!doc.hasKey(name, kPassword))
        doc.setValue(name, kPassword, QString());
    doc.setValue(name, kNickname, nickname);
    doc.setValue(name, kAnonymous, data.Anonymous ? QStringLiteral("1") : QStringLiteral("0"));
    // m_names follows the in-memory document, so it lists a new section even if saving then fails.
    m_names = doc.sections();
    // save is evaluated first, so the other fields are written even when the password could not be
    // protected, and the result is still false.
    return doc.save(m_path) && storedPassword.has_value();
}

bool TAccountManager::DeleteAccount(const QString &name)
{
    IniDocument doc;
    doc.load(m_path);
    doc.removeSection(name);
    m_names = doc.sections();
    return doc.save(m_path);
}

bool TAccountManager::SetNickname(const QString &name, const QString &nickname)
{
    // A read-modify-write: the password goes through unprotect and protect again, so it is stored
    // under a fresh nonce, and WriteAccount trims and escapes the new nickname.
    TAccountData d = ReadAccount(name);
    d.Nickname = nickname;
    return WriteAccount(name, d);
}

void TAccountManager::ApplyEmptyNickname(TAccountData &data)
{
    if (data.Nickname.isEmpty())
        data.Nickname = data.UserID + QStringLiteral("(Nonick)");
}

QString TAccountManager::CopyName(const QStringList &names, const QString &name)
{
    QString copy = name + QStringLiteral("(Copy)");
    // With "A(Copy)" already listed, "A" gives "A(Copy)(Copy)".
    while (names.contains(copy))
        copy += QStringLiteral("(Copy)");
    return copy;
}

// ---------------------------------------------------------------------------
namespace PasswordProtection {
namespace {
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

bool sodiumReady()
{
    // Function-local static: sodium_init runs once, on first use, and its outcome is reused by
    // every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray machineId()
{
    // The first of the two files with non-blank content wins; at most 256 bytes are read and
    // surrounding whitespace is trimmed. With neither file, the id is empty and the derived key
    // depends on the per-user key alone.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray id = f.read(256).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

// Reads the per-user key; nothing when the file is missing or not a key.
std::optional<QByteArray> readKey()
{
    const QByteArray path = QFile::encodeName(keyFile());
    // O_NOFOLLOW makes open fail when the key path is a symbolic link.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than a key, so an overlong file fills kKeySize + 1 bytes and fails the size
    // check: with 32-byte keys, a 40-byte file gives got = 33.
    QByteArray key(int(kKeySize) + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        // Interrupted reads are retried; end of file or any other error stops the loop with what
        // was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != qsizetype(kKeySize)) {
        // Partial key material is wiped before the buffer is dropped.
        sodium_memzero(key.data(), size_t(key.size()));
        return std::nullopt;
    }
    key.truncate(int(kKeySize));
    return key;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // Short writes continue from where they stopped; a zero-length write or a non-EINTR error
        // fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Creates a fresh key file, atomically: the key is written to a private
// temporary file that is then linked under the key's name, so no reader ever
// sees half a key and a key made by another process at the same time wins.
bool createKey()
{
    const QString folder = keyFolder();
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray dir = QFile::encodeName(folder);
    ::chmod(dir.constData(), 0700);

    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.key-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());   // mode 0600
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    unsigned char key[kKeySize];
    randombytes_buf(key, sizeof key);
    // The key is flushed to disk before it is linked under its final name.
    bool ok = writeAll(fd, reinterpret_cast<const char *>(key), sizeof key) && ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        const QByteArray target = QFile::encodeName(keyFile());
        // EEXIST means some file already holds the key's name; it is kept, this counts as success,
        // and userKey then reads whichever key is there. The temporary name is removed either way.
        if (::link(tmpl.constData(), target.constData()) != 0 && errno != EEXIST)
            ok = false;
    }
    ::unlink(tmpl.constData());
    return ok;
}

// The per-user key, created on first use when `create` is set. A file that
// is not a key (wrong size) is replaced: nothing was ever protected with it.
std::optional<QByteArray> userKey(bool create)
{
    if (std::optional<QByteArray> key = readKey())
        return key;
    if (!create)
        return std::nullopt;
    const QByteArray target = QFile::encodeName(keyFile());
    struct stat st;
    // Only a regular file of the wrong size is removed; lstat does not follow links, so a link at
    // that path is not removed here.
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size != off_t(kKeySize))
        ::unlink(target.constData());
    if (!createKey())
        return std::nullopt;
    // Read back from the file rather than taken from createKey, so when another process linked its
    // key first, that key is the one used.
    return readKey();
}

// The secretbox key: the per-user key mixed with the machine id.
std::optional<QByteArray> boxKey(bool create)
{
    if (!sodiumReady())
        return std::nullopt;
    std::optional<QByteArray> key = userKey(create);
    if (!key)
        return std::nullopt;
    // The machine id is the message and the per-user key is the hash key, so the derived key
    // changes if either changes; the output is exactly one secretbox key long.
    const QByteArray input = QByteArrayLiteral("zawameki account password\n") + machineId();
    QByteArray out(int(crypto_secretbox_KEYBYTES), '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char *>(key->constData()), size_t(key->size()));
    // Only the derived key leaves this function; the copy of the per-user key is wiped.
    sodium_memzero(key->data(), size_t(key->size()));
    return out;
}
}  // namespace

QString keyFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an empty one, so the folder falls back to .config
    // in the home directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zawameki");
}

QString keyFile()
{
    return keyFolder() + QStringLiteral("/account-key");
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kTag));
}

std::optional<QString> protect(const QString &password)
{
    if (password.isEmpty())
        return QString();
    std::optional<QByteArray> key = boxKey(true);
    if (!key)
        return std::nullopt;
    const QByteArray plain = password.toUtf8();
    // Layout: the nonce, then the MAC and ciphertext as crypto_secretbox_easy writes them; a
    // 5-byte password gives 24 + 16 + 5 = 45 bytes, which is 60 base64 characters.
    QByteArray box(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A fresh random nonce on every call, so protecting the same password twice gives different
    // stored text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()),
                          nonce, reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    return QLatin1String(kTag) + QString::fromLatin1(box.toBase64());
}

QString unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    // Any invalid base64 character makes decoding fail instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(qstrlen(kTag))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Anything shorter than nonce plus MAC cannot hold a box and would make the plaintext size
    // below negative.
    if (!decoded || decoded.decoded.size() < overhead)
        return {};
    // Passing false means a missing key file is not created here, so the value reads as empty.
    std::optional<QByteArray> key = boxKey(false);
    if (!key)
        return {};
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - overhead, '\0');
    // The length passed covers the MAC and ciphertext, everything after the nonce; a nonzero
    // result means the MAC check failed, as it does after tampering or under a different key file
    // or machine id.
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                              reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(key->data(), size_t(key->size()));
    if (rc != 0)
        return {};
    return QString::fromUtf8(plain);
}
}  // namespace PasswordProtection
