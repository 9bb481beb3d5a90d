// A settings file full of garbage: the settings load with their defaults,
// nothing crashes, and a save afterwards gives a file that loads the same.
#include "Option.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every setting that is a number, a flag or a date, by name.
QStringList valueFields(const TOption &o, const TOptionToggleValues &t)
{
    // Each setting becomes "name=value", so a failed list comparison points at the setting by
    // name.
    QStringList f;
    f << QStringLiteral("ServerMode=%1").arg(o.ServerMode) << QStringLiteral("EnterSend=%1").arg(o.EnterSend)
      << QStringLiteral("IdleCheck=%1").arg(o.IdleCheck) << QStringLiteral("IdleTime=%1").arg(o.IdleTime)
      << QStringLiteral("IncludeTime=%1").arg(o.IncludeTime) << QStringLiteral("FontSize=%1").arg(o.FontSize)
      << QStringLiteral("WordReactionEnabled=%1").arg(o.WordReactionEnabled)
      << QStringLiteral("WRWay=%1").arg(o.WRWay) << QStringLiteral("WROnActive=%1").arg(o.WROnActive)
      << QStringLiteral("UpdateCheck=%1").arg(o.UpdateCheck)
      << QStringLiteral("UpdateInterval=%1").arg(o.UpdateInterval)
      << QStringLiteral("AutoInstall=%1").arg(o.AutoInstall)
      << QStringLiteral("LastDate=%1").arg(o.LastDate.toString(Qt::ISODate))
      << QStringLiteral("FTPort=%1").arg(o.FTPort) << QStringLiteral("ShowFTTab=%1").arg(o.ShowFTTab)
      << QStringLiteral("ListenPort=%1").arg(o.ListenPort) << QStringLiteral("MaxClients=%1").arg(o.MaxClients)
      << QStringLiteral("AutoStartServer=%1").arg(o.AutoStartServer);
    // Only the enabled flag of each sound event is a value; the file names are compared with the
    // texts.
    for (int i = 0; i < kSoundEventCount; ++i)
        f << QStringLiteral("Sound%1Enabled=%2").arg(i).arg(o.EventSound[i].Enabled);
    // The toggles are kept outside TOption, in the TOptionToggleValues passed at load, and are
    // compared here as well.
    for (int i = 0; i < kOptionToggleCount; ++i)
        f << QStringLiteral("Toggle%1=%2").arg(i).arg(t.Checked[size_t(i)]);
    f << QStringLiteral("TrayActivations=%1").arg(t.TrayActivations);
    return f;
}

// Every setting that is a text.
QStringList textFields(const TOption &o)
{
    QStringList f;
    // Texts carry no names; the fixed order is what lines them up between two loads.
    f << o.Profile << o.LoginAccount << o.FontName << o.WRWords << o.WRSound << o.InfoURL << o.PublicKey
      << o.SaveDir << o.LoginMessage << o.ThemeName << o.RoomSkinPath;
    for (int i = 0; i < kSoundEventCount; ++i)
        f << o.EventSound[i].FileName;
    return f;
}

QByteArray randomBytes(int size, quint32 seed)
{
    // Leaving the bytes uninitialised is harmless, since the loop overwrites every one.
    QByteArray b(size, Qt::Uninitialized);
    // A fixed seed gives the same garbage on every run, so a failure can be reproduced.
    QRandomGenerator gen(seed);
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Every key of the settings file, each with the same unreadable value.
QByteArray everyKeyWith(const QByteArray &value)
{
    // Bracketed entries are section headers; every other entry is a key that receives the value.
    const char *const keys[] = {
        "[General]", "ServerMode", "ClientMode", "WordReactionEnabled", "WRWay", "WROnActive",
        "[Option]", "EnterSend", "IdleCheck", "IdleTime", "AutoLogin", "RejectPrvMsg", "ToTray", "TopMostOnMsg",
        "RejectFile", "MinimizeRoomWin",
        "[Chat]", "IncludeTime", "FontSize",
        "[AutoUpdate]", "Check", "Interval", "AutoInstall", "LastDate",
        "[FileTransfer]", "Port", "ShowFTTab",
        "[Server]", "ListenPort", "MaxClients", "AutoStartServer",
        "[Sound]", "SelfLoginEnabled", "SelfLogoutEnabled", "LobbyEnabled", "LobbyLogoutEnabled",
        "RoomEnterEnabled", "RoomLeaveEnabled", "PrvMsgEnabled", "FTReceiveEnabled", "FTFinishEnabled",
    };
    QByteArray out;
    for (const char *k : keys) {
        out += k;
        // Only keys get "=value", so headers stay well formed and every value sits in its section.
        if (k[0] != '[')
            out += "=" + value;
        out += "\r\n";
    }
    return out;
}

}

class TestSettingsGarbage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void garbageLoadsDefaults_data();
    void garbageLoadsDefaults();
};

void TestSettingsGarbage::garbageLoadsDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("textsToo");   // the texts are defaults as well (no key could be read)

    // 64 KiB of random bytes from seed 1.
    QTest::newRow("random bytes") << randomBytes(64 * 1024, 1) << true;
    QTest::newRow("zero bytes") << QByteArray(4096, '\0') << true;
    // 1 << 20 is 1048576 bytes of 'x', with no line end and no '='.
    QTest::newRow("one line of 1 MiB") << QByteArray(1 << 20, 'x') << true;
    // Broken or empty section headers and keys without '='; even the bare IdleTime line must leave
    // every setting at its default.
    QTest::newRow("broken headers") << QByteArray("[Option\r\n]\r\n[[[]]]\r\n=\r\n==1\r\n[\r\n]=]\r\n[]\r\nIdleTime\r\n") << true;
    QTest::newRow("invalid Shift-JIS") << QByteArray("\x81\r\n\xff\xfe[Opt\x80ion]\r\n\xe0=\x81\r\n\x9f\x9f=\xa0\r\n") << true;
    // 44 bytes are the 22 UTF-16 units of the text (8 + 2 + 10 + 2) at two bytes each, leaving out
    // the closing null; IdleTime=3 is still expected to load as the default.
    QTest::newRow("UTF-16 with byte order mark")
        << (QByteArray("\xff\xfe") + QByteArray::fromRawData(reinterpret_cast<const char *>(u"[Option]\r\nIdleTime=3\r\n"), 44))
        << true;
    // These rows give every key a value, so a text setting may legitimately be read from the file
    // and texts are not compared; numbers, flags and the date must fall back to defaults.
    QTest::newRow("words for numbers") << everyKeyWith("abc") << false;
    QTest::newRow("broken hexadecimal") << everyKeyWith("0xZZ") << false;
    // The value does not fit in an int.
    QTest::newRow("numbers beyond int") << everyKeyWith("99999999999999999999") << false;
    QTest::newRow("empty values") << everyKeyWith("") << false;
    // An exponent must not be taken as the number 100000.
    QTest::newRow("exponent and fraction") << everyKeyWith("1e5") << false;
}

void TestSettingsGarbage::garbageLoadsDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, textsToo);
    // The directory and everything in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path();
    const QString path = dir.filePath(QStringLiteral("Zawameki.ini"));

    TOptionToggleValues defaultToggles;
    // Loading a file that does not exist yields pure defaults, the reference for every row.
    TOption defaults(dir.filePath(QStringLiteral("missing.ini")), base, &defaultToggles);

    {
        // The scope closes the file, so all bytes are on disk before TOption reads them.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writing must take every byte, or the row would test less garbage than it claims.
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    TOptionToggleValues toggles;
    TOption loaded(path, base, &toggles);
    QCOMPARE(valueFields(loaded, toggles), valueFields(defaults, defaultToggles));
    if (textsToo)
        QCOMPARE(textFields(loaded), textFields(defaults));
    // Window placement read from the same garbage must be empty as well.
    const TWindowPlacement placement = TOption::loadWindowPlacement(path, QPoint(40, 50));
    QVERIFY(placement.isEmpty());

    // A save over the garbage gives a file that loads to the same settings.
    QVERIFY(loaded.save(path, &toggles));
    TOptionToggleValues toggles2;
    TOption again(path, base, &toggles2);
    // The reload must match the first load, texts included, even in rows where texts came from the
    // garbage.
    QCOMPARE(valueFields(again, toggles2), valueFields(loaded, toggles));
    QCOMPARE(textFields(again), textFields(loaded));
}

QTEST_GUILESS_MAIN(TestSettingsGarbage)
#include "tst_settings_garbage.moc"
