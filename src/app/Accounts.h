#pragma once
// The user's accounts, one section each in Accounts.ini. Every operation
// rereads the file first and every change writes the whole file back at once,
// so several stores on the same file see each other's changes.
//
// Passwords are kept protected at rest (see PasswordProtection below).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char *kAccountsFileName = "Accounts.ini";

struct TAccountData {
    QString ServerIP;
    qint32 Port = 5656;
    QString UserID;
    QString Password;
    QString Nickname;
    bool Anonymous = true;
    bool operator==(const TAccountData &) const = default;
};

class TAccountManager {
public:
    explicit TAccountManager(const QString &path);

    const QString &path() const { return m_path; }
    // Account names, in the order of the file's sections (as of the last operation).
    const QStringList &Names() const { return m_names; }
    // Rereads the file and the name list.
    const QStringList &refresh();

    // The account of that name; every missing key (or a missing section)
    // gives its default. A nickname defaults to the user ID + "(NoNick)".
    TAccountData ReadAccount(const QString &name);
    // Writes the account under that name (a new name becomes a section at
    // the end of the file). User ID, password and nickname are trimmed of
    // blanks; "<>" in user ID and nickname becomes "＜＞"; the server address
    // is stored as given. False when the file cannot be written or the
    // password cannot be protected (the stored password is then left as it was).
    bool WriteAccount(const QString &name, const TAccountData &data);
    bool DeleteAccount(const QString &name);
    bool SetNickname(const QString &name, const QString &nickname);

    // Account edit rules shared by the options dialog:
    // an empty nickname becomes the user ID followed by "(Nonick)";
    static void ApplyEmptyNickname(TAccountData &data);
    // the name of a copy: name + "(Copy)", repeated while the list holds it.
    static QString CopyName(const QStringList &names, const QString &name);

private:
    QString m_path;
    QStringList m_names;
};

// Password at rest: a secretbox under a random per-user key kept (mode 0600)
// in $XDG_CONFIG_HOME/zawameki/ (never in the program's folder, so copying
// that folder does not copy the key), mixed with the machine id. A fresh
// nonce is used for every write. The stored text starts with kTag.
namespace PasswordProtection {
inline constexpr const char *kTag = "{ZWPROTECTED1}";
// The folder and file of the per-user key.
QString keyFolder();
QString keyFile();
// True when the stored value carries the tag.
bool isProtected(const QString &stored);
// Stored text for a password; nothing when no key can be had (created on
// first use). An empty password is stored as empty text.
std::optional<QString> protect(const QString &password);
// The password of a stored value: untagged values are plain passwords of
// earlier versions; a tagged value that does not decrypt gives an empty
// password. Never creates a key.
QString unprotect(const QString &stored);
}
