// The account store: Accounts.ini sections, write rules, defaults, and the
// protected password with its per-user key.
#include "Accounts.h"
#include "Sjis.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On failure, QVERIFY returns only from this helper; the failure is still recorded for the calling
// test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray sjis(const QString &text) { return Sjis::encode(text); }

// The stored Password value of a section, as text.
QString storedPassword(const QString &path, const QString &section)
{
    // Scans the raw file. Each "[...]" line decides whether the lines that follow belong to the
    // wanted section, and the first Password= line inside it gives the stored value. trimmed()
    // also drops the CR left by splitting CR LF lines at LF.
    const QList<QByteArray> lines = readBytes(path).split('\n');
    bool in = false;
    for (QByteArray line : lines) {
        line = line.trimmed();
        // mid(1, size - 2) drops the brackets, so "[A]" gives "A", decoded from Shift-JIS and
        // compared exactly.
        if (line.startsWith('['))
            in = Sjis::decode(line.mid(1, line.size() - 2)) == section;
        else if (in && line.startsWith("Password="))
            return QString::fromLatin1(line.mid(9));
    }
    return QStringLiteral("<none>");
}
}  // namespace

// Each test works on an Accounts.ini in one temporary folder and a temporary config home, so any
// key file is made there rather than in the real user's config.
class TestAccounts : public QObject {
    Q_OBJECT
    QTemporaryDir m_base;     // the program's folder
    QTemporaryDir m_config;   // stands for the user's config home
    QString file() const { return m_base.filePath(QStringLiteral("Accounts.ini")); }

    // keyFile() follows this variable, as keyFileIsPrivateAndOutsideTheFolder checks by expecting
    // the key under m_config.
    void useConfigHome(const QString &dir) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir)); }

private Q_SLOTS:
    void initTestCase() { useConfigHome(m_config.path()); }
    // Some tests switch to a temporary config home that is deleted when they end, so each test
    // starts back on m_config; a key made there persists between tests. The account file is
    // removed each time.
    void init()
    {
        useConfigHome(m_config.path());
        QFile::remove(file());
    }

    // Reading from a missing file gives no names and default data, and it does not create the
    // file.
    void missingFile()
    {
        TAccountManager m(file());
        QVERIFY(m.Names().isEmpty());
        const TAccountData d = m.ReadAccount(QStringLiteral("any"));
        // TAccountData fields are in the order ServerIP, Port, UserID, Password, Nickname,
        // Anonymous, as the written bytes in writtenBytes show.
        QCOMPARE(d, (TAccountData{QString(), 5656, QString(), QString(), QStringLiteral("(NoNick)"), true}));
        QVERIFY(!QFile::exists(file()));
    }

    void defaultsOfMissingKeys()
    {
        // "Bare" has no keys at all; "Home" has only a user ID.
        writeBytes(file(), "[Home]\r\nUserID=taro\r\n[Bare]\r\n");
        TAccountManager m(file());
        QCOMPARE(m.Names(), (QStringList{"Home", "Bare"}));
        // Names are matched without regard to case ("home" finds "Home"). A missing nickname
        // defaults to the user ID followed by "(NoNick)".
        QCOMPARE(m.ReadAccount(QStringLiteral("home")),
                 (TAccountData{QString(), 5656, QStringLiteral("taro"), QString(), QStringLiteral("taro(NoNick)"), true}));
        QCOMPARE(m.ReadAccount(QStringLiteral("Bare")).Nickname, QStringLiteral("(NoNick)"));
    }

    // One account written to a new file, byte for byte (an empty password needs no key).
    void writtenBytes()
    {
        TAccountManager m(file());
        QVERIFY(m.WriteAccount(QStringLiteral("自宅"), TAccountData{QStringLiteral("lobby.example.jp"), 5000,
                                                                     QStringLiteral("taro"), QString(),
                                                                     QStringLiteral("たろう"), false}));
        // The file is Shift-JIS with CR LF line ends. Keys follow field order, and the flag is
        // written as 0 or 1.
        QCOMPARE(readBytes(file()), "[" + sjis(QStringLiteral("自宅")) +
                                        "]\r\nServerIP=lobby.example.jp\r\nPort=5000\r\nUserID=taro\r\nPassword=\r\nNickname=" +
                                        sjis(QStringLiteral("たろう")) + "\r\nAnonymous=0\r\n");
        QCOMPARE(m.Names(), QStringList{QStringLiteral("自宅")});
    }

    void writeRules_data()
    {
        QTest::addColumn<QString>("userID");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("storedID");
        QTest::addColumn<QString>("storedNick");
        // User ID and nickname lose leading and trailing ASCII blanks and tabs, and each "<>" pair
        // becomes the full-width "＜＞", while single brackets stay. In "<<>>" only the inner pair
        // is replaced. Trimming comes first, so " <> " becomes "＜＞". The full-width space U+3000
        // is not trimmed.
        QTest::newRow("blanks trimmed") << " bob\t" << "  Bobby  " << "bob" << "Bobby";
        QTest::newRow("inner blanks kept") << "a b" << "x  y" << "a b" << "x  y";
        QTest::newRow("pair replaced") << "a<>b" << "<>nick<>" << QStringLiteral("a＜＞b") << QStringLiteral("＜＞nick＜＞");
        QTest::newRow("lone brackets stay") << "a<b" << "x>y<" << "a<b" << "x>y<";
        QTest::newRow("nested pair") << "id" << "<<>>" << "id" << QStringLiteral("<＜＞>");
        QTest::newRow("trim before replace") << " <> " << "n" << QStringLiteral("＜＞") << "n";
        QTest::newRow("full-width space is no blank") << QStringLiteral("　id") << "n" << QStringLiteral("　id") << "n";
    }
    void writeRules()
    {
        QFETCH(QString, userID);
        QFETCH(QString, nickname);
        QFETCH(QString, storedID);
        QFETCH(QString, storedNick);
        TAccountManager m(file());
        // The server address is padded so that the check below shows it is stored untrimmed.
        QVERIFY(m.WriteAccount(QStringLiteral("A"), TAccountData{QStringLiteral(" host "), 1, userID, QString(), nickname, true}));
        const QByteArray bytes = readBytes(file());
        // Each key is searched for between CR LF pairs so that a match cannot be part of a longer
        // key or value.
        QVERIFY(bytes.contains("\r\nUserID=" + sjis(storedID) + "\r\n"));
        QVERIFY(bytes.contains("\r\nNickname=" + sjis(storedNick) + "\r\n"));
        QVERIFY(bytes.contains("\r\nServerIP= host \r\n"));   // the address is stored as typed
        const TAccountData d = m.ReadAccount(QStringLiteral("A"));
        QCOMPARE(d.UserID, storedID);
        QCOMPARE(d.Nickname, storedNick);
    }

    void passwordTrimmed()
    {
        TAccountManager m(file());
        // The password is trimmed as well. The stored value is protected, so the test compares
        // what reading gives back, not the file bytes.
        QVERIFY(m.WriteAccount(QStringLiteral("A"), TAccountData{QString(), 1, QStringLiteral("u"), QStringLiteral("  pw1 "), QStringLiteral("n"), true}));
        QCOMPARE(m.ReadAccount(QStringLiteral("A")).Password, QStringLiteral("pw1"));
    }

    void overwriteKeepsPlaceAndOthers()
    {
        writeBytes(file(), "[One]\r\nServerIP=a\r\nExtra=keep\r\n[Two]\r\nServerIP=b\r\n");
        TAccountManager m(file());
        QVERIFY(m.WriteAccount(QStringLiteral("one"), TAccountData{QStringLiteral("c"), 1, QStringLiteral("u"), QString(), QStringLiteral("n"), true}));
        // Overwriting keeps the section where it is and keeps its stored case "One", though it was
        // written as "one". Known keys are updated in place, the unknown Extra key is kept,
        // missing keys are added at the section's end, and the next section is left unchanged.
        QCOMPARE(readBytes(file()), QByteArray("[One]\r\nServerIP=c\r\nExtra=keep\r\nPort=1\r\nUserID=u\r\nPassword=\r\n"
                                               "Nickname=n\r\nAnonymous=1\r\n[Two]\r\nServerIP=b\r\n"));
        QCOMPARE(m.Names(), (QStringList{"One", "Two"}));
    }

    void deleteAndRename()
    {
        TAccountManager m(file());
        for (const char *name : {"A", "B", "C"})
            QVERIFY(m.WriteAccount(QString::fromLatin1(name), TAccountData{QString::fromLatin1(name), 1, QStringLiteral("u"), QString(), QStringLiteral("n"), true}));
        // Names come back in file order.
        QCOMPARE(m.Names(), (QStringList{"A", "B", "C"}));
        // Renaming as the edit dialog does: delete the old one, write under the new name.
        const TAccountData a = m.ReadAccount(QStringLiteral("A"));
        QVERIFY(m.DeleteAccount(QStringLiteral("A")));
        QCOMPARE(m.Names(), (QStringList{"B", "C"}));
        QVERIFY(m.WriteAccount(QStringLiteral("Z"), a));
        QCOMPARE(m.Names(), (QStringList{"B", "C", "Z"}));
        // A section written under a new name goes at the end of the file.
        QVERIFY(readBytes(file()).endsWith("[Z]\r\nServerIP=A\r\nPort=1\r\nUserID=u\r\nPassword=\r\nNickname=n\r\nAnonymous=1\r\n"));
        QCOMPARE(m.ReadAccount(QStringLiteral("Z")), a);
        // A deleted account reads as the defaults, with an empty server address.
        QCOMPARE(m.ReadAccount(QStringLiteral("A")).ServerIP, QString());
    }

    void setNickname()
    {
        TAccountManager m(file());
        QVERIFY(m.WriteAccount(QStringLiteral("A"), TAccountData{QStringLiteral("h"), 2, QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("old"), false}));
        // SetNickname applies the same trimming and "<>" replacement as WriteAccount, and every
        // other field stays as it was.
        QVERIFY(m.SetNickname(QStringLiteral("A"), QStringLiteral("  new<>one ")));
        QCOMPARE(m.ReadAccount(QStringLiteral("A")),
                 (TAccountData{QStringLiteral("h"), 2, QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("new＜＞one"), false}));
    }

    // Two stores on one file (the main window's and the options dialog's).
    void storesSeeEachOther()
    {
        TAccountManager first(file());
        TAccountManager second(file());
        // A write or delete through either store is seen through the other at once, with no reload
        // step.
        QVERIFY(first.WriteAccount(QStringLiteral("A"), TAccountData{QStringLiteral("x"), 1, QStringLiteral("u"), QString(), QStringLiteral("n"), true}));
        QCOMPARE(second.ReadAccount(QStringLiteral("A")).ServerIP, QStringLiteral("x"));
        QCOMPARE(second.Names(), QStringList{QStringLiteral("A")});
        QVERIFY(second.WriteAccount(QStringLiteral("B"), TAccountData{}));
        QVERIFY(first.DeleteAccount(QStringLiteral("A")));
        QCOMPARE(first.Names(), QStringList{QStringLiteral("B")});
    }

    void editRules()
    {
        TAccountData d{QString(), 1, QStringLiteral("taro"), QString(), QString(), true};
        // ApplyEmptyNickname fills an empty nickname from the user ID plus "(Nonick)". A second
        // call leaves the filled nickname alone.
        TAccountManager::ApplyEmptyNickname(d);
        QCOMPARE(d.Nickname, QStringLiteral("taro(Nonick)"));
        TAccountManager::ApplyEmptyNickname(d);
        QCOMPARE(d.Nickname, QStringLiteral("taro(Nonick)"));

        // "(Copy)" is appended until the name is not among those given. With "Main" and
        // "Main(Copy)" taken, the first free name is "Main(Copy)(Copy)".
        QCOMPARE(TAccountManager::CopyName({"Main"}, QStringLiteral("Main")), QStringLiteral("Main(Copy)"));
        QCOMPARE(TAccountManager::CopyName({"Main", "Main(Copy)"}, QStringLiteral("Main")), QStringLiteral("Main(Copy)(Copy)"));
        QCOMPARE(TAccountManager::CopyName({"Main", "Main(Copy)", "Main(Copy)(Copy)"}, QStringLiteral("Main")),
                 QStringLiteral("Main(Copy)(Copy)(Copy)"));
    }

    // ---- password at rest -------------------------------------------------

    void passwordStoredProtected()
    {
        TAccountManager m(file());
        QVERIFY(m.WriteAccount(QStringLiteral("A"), TAccountData{QStringLiteral("h"), 1, QStringLiteral("u"), QStringLiteral("ひみつ123"), QStringLiteral("n"), true}));
        const QString stored = storedPassword(file(), QStringLiteral("A"));
        // The protected value begins with kTag, the digits "123" appear nowhere in the file, and
        // reading returns the original text, non-ASCII characters included.
        QVERIFY2(stored.startsWith(QLatin1String(PasswordProtection::kTag)), qPrintable(stored));
        QVERIFY(!readBytes(file()).contains("123"));
        QCOMPARE(m.ReadAccount(QStringLiteral("A")).Password, QStringLiteral("ひみつ123"));

        // A fresh nonce each write: the same password never gives the same text.
        QVERIFY(m.WriteAccount(QStringLiteral("A"), m.ReadAccount(QStringLiteral("A"))));
        // Writing the same data again stores different text that still reads back as the same
        // password.
        QVERIFY(storedPassword(file(), QStringLiteral("A")) != stored);
        QCOMPARE(m.ReadAccount(QStringLiteral("A")).Password, QStringLiteral("ひみつ123"));
    }

    void keyFileIsPrivateAndOutsideTheFolder()
    {
        TAccountManager m(file());
        // The first write of a non-empty password makes the key in a "zawameki" folder under the
        // config home, 32 bytes long.
        QVERIFY(m.WriteAccount(QStringLiteral("A"), TAccountData{QString(), 1, QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("n"), true}));
        const QString key = PasswordProtection::keyFile();
        QVERIFY(key.startsWith(m_config.path() + QStringLiteral("/zawameki/")));
        const QFileInfo info(key);
        QVERIFY(info.exists());
        QCOMPARE(info.size(), qint64(32));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        // The key must be readable and writable by its owner only, and its folder must give group
        // and others no rights. The program folder must hold nothing but Accounts.ini, hidden
        // files included.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(info.path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0077, mode_t(0));
        QCOMPARE(QDir(m_base.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Accounts.ini")});
    }

    void plainPasswordUpgradedOnNextWrite()
    {
        const QByteArray before = "[Old]\r\nServerIP=h\r\nPort=5656\r\nUserID=u\r\nPassword=plain1\r\nNickname=n\r\nAnonymous=1\r\n";
        writeBytes(file(), before);
        TAccountManager m(file());
        // A value without the tag is read as it stands.
        QCOMPARE(m.ReadAccount(QStringLiteral("Old")).Password, QStringLiteral("plain1"));
        QCOMPARE(readBytes(file()), before);   // reading changes nothing
        // Any later write of the section, here only a nickname change, stores the password
        // protected.
        QVERIFY(m.SetNickname(QStringLiteral("Old"), QStringLiteral("n2")));
        QVERIFY(PasswordProtection::isProtected(storedPassword(file(), QStringLiteral("Old"))));
        QVERIFY(!readBytes(file()).contains("plain1"));
        QCOMPARE(m.ReadAccount(QStringLiteral("Old")).Password, QStringLiteral("plain1"));
    }

    // Another user (another key) or a damaged value: an empty password, no crash, no write.
    void protectedValueThatDoesNotDecrypt_data()
    {
        // Each row's value is taken as protected. Bad base64, a value too short for the box, or
        // the tag alone must all read as an empty password.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("another user's key") << QString() << true;
        QTest::newRow("not base64") << QStringLiteral("%1!!not base64!!").arg(QLatin1String(PasswordProtection::kTag)) << false;
        QTest::newRow("too short") << QStringLiteral("%1AAAA").arg(QLatin1String(PasswordProtection::kTag)) << false;
        QTest::newRow("tag alone") << QString::fromLatin1(PasswordProtection::kTag) << false;
        QTest::newRow("tampered") << QStringLiteral("<tamper>") << false;
    }
    void protectedValueThatDoesNotDecrypt()
    {
        QFETCH(QString, stored);
        QFETCH(bool, otherUser);
        // Two rows first make a good protected value. An empty column means the value is read
        // under another config home; "<tamper>" means one character of it is changed.
        if (stored.isEmpty() || stored == QLatin1String("<tamper>")) {
            const std::optional<QString> good = PasswordProtection::protect(QStringLiteral("secret"));
            QVERIFY(good);
            stored = *good;
            if (!otherUser) {   // change one character inside the box (not a padding one)
                // The character 40 places after the tag is swapped between 'A' and 'B'. It stays
                // valid base64 but decodes to different bytes.
                const qsizetype at = qsizetype(qstrlen(PasswordProtection::kTag)) + 40;
                stored[at] = stored[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            }
        }
        const QByteArray before = "[A]\r\nUserID=u\r\nPassword=" + stored.toLatin1() + "\r\n";
        writeBytes(file(), before);
        QTemporaryDir otherHome;
        // A new config home after protecting means the reader finds no key for the value.
        if (otherUser)
            useConfigHome(otherHome.path());
        TAccountManager m(file());
        const TAccountData d = m.ReadAccount(QStringLiteral("A"));
        QCOMPARE(d.Password, QString());
        QCOMPARE(d.UserID, QStringLiteral("u"));
        // Only the password is lost: the other fields read normally and the file is not rewritten.
        QCOMPARE(readBytes(file()), before);
        if (otherUser)   // reading never makes a key
            QVERIFY(!QFile::exists(PasswordProtection::keyFile()));
    }

    void keyMadeOnceAndReused()
    {
        // This uses the key already in m_config or makes one. A second protect must reuse those
        // same 32 bytes, and the first value must still decode.
        const std::optional<QString> first = PasswordProtection::protect(QStringLiteral("a"));
        QVERIFY(first);
        const QByteArray key = readBytes(PasswordProtection::keyFile());
        QCOMPARE(key.size(), 32);
        QVERIFY(PasswordProtection::protect(QStringLiteral("b")));
        QCOMPARE(readBytes(PasswordProtection::keyFile()), key);
        QCOMPARE(PasswordProtection::unprotect(*first), QStringLiteral("a"));
    }

    // A key file that is not a key is replaced when a password is next protected.
    void damagedKeyFileReplaced()
    {
        QTemporaryDir home;
        useConfigHome(home.path());
        // The test creates keyFolder() itself so that a 5-byte file can sit where the key is
        // expected.
        QVERIFY(QDir().mkpath(PasswordProtection::keyFolder()));
        writeBytes(PasswordProtection::keyFile(), "short");
        // A short key makes unprotect return an empty text. The next protect replaces it with a
        // 32-byte key that works.
        QCOMPARE(PasswordProtection::unprotect(QString::fromLatin1(PasswordProtection::kTag) + QStringLiteral("AAAA")), QString());
        const std::optional<QString> stored = PasswordProtection::protect(QStringLiteral("pw"));
        QVERIFY(stored);
        QCOMPARE(QFileInfo(PasswordProtection::keyFile()).size(), qint64(32));
        QCOMPARE(PasswordProtection::unprotect(*stored), QStringLiteral("pw"));
    }

    // No key can be made: the write reports it and keeps the stored password as it was.
    void noKeyPossible()
    {
        QTemporaryDir home;
        // A plain file named like the key folder makes the folder, and so the key, impossible to
        // create.
        writeBytes(home.filePath(QStringLiteral("zawameki")), "a file where the folder should be");
        useConfigHome(home.path());
        writeBytes(file(), "[A]\r\nPassword=keep\r\n");
        TAccountManager m(file());
        // WriteAccount returns false, and the old Password value stays, yet the other fields of
        // the write are still stored.
        QVERIFY(!m.WriteAccount(QStringLiteral("A"), TAccountData{QString(), 1, QStringLiteral("u"), QStringLiteral("new"), QStringLiteral("n"), true}));
        QCOMPARE(storedPassword(file(), QStringLiteral("A")), QStringLiteral("keep"));
        QVERIFY(readBytes(file()).contains("UserID=u"));
    }
};

// Runs the tests under a QCoreApplication; the .moc include supplies the meta-object code of the
// QObject class defined in this file.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
