// The settings store: defaults, load and save of Zawameki.ini, the option
// toggles, the sound section and the window placement.
#include "Option.h"
#include "Sjis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An unreadable file gives an empty array, so a file that does not exist compares like an empty
// one.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On a failed open, QVERIFY returns only from this helper; the calling test keeps running and
// fails afterwards on the file's contents.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Non-ASCII values reach the file through Sjis::encode, so the expected bytes below build those
// parts with this helper.
QByteArray sjis(const QString &text) { return Sjis::encode(text); }

// Every loaded setting by its key name, for table-driven checks.
QVariantMap snapshot(const TOption &o, const TOptionToggleValues &t)
{
    // The keys match the ini key names, and the toggles are read from Checked. WRWay is cast to
    // int so that it compares equal to the plain ints in the test tables.
    return {
        {"AutoLogin", t.Checked[otAutoLogin]},
        {"RejectPrvMsg", t.Checked[otRejectPrvMsg]},
        {"ToTray", t.Checked[otToTray]},
        {"TopMostOnMsg", t.Checked[otTopMostOnMsg]},
        {"RejectFile", t.Checked[otRejectFile]},
        {"MinimizeRoomWin", t.Checked[otMinimizeRoomWin]},
        {"Profile", o.Profile},
        {"EnterSend", o.EnterSend},
        {"IdleCheck", o.IdleCheck},
        {"IdleTime", o.IdleTime},
        {"ServerMode", o.ServerMode},
        {"Check", o.UpdateCheck},
        {"Interval", o.UpdateInterval},
        {"AutoInstall", o.AutoInstall},
        {"LastDate", o.LastDate},
        {"InfoURL", o.InfoURL},
        {"PublicKey", o.PublicKey},
        {"FontName", o.FontName},
        {"FontSize", o.FontSize},
        {"IncludeTime", o.IncludeTime},
        {"WordReactionEnabled", o.WordReactionEnabled},
        {"WRWords", o.WRWords},
        {"WRWay", int(o.WRWay)},
        {"WRSound", o.WRSound},
        {"WROnActive", o.WROnActive},
        {"ListenPort", o.ListenPort},
        {"MaxClients", o.MaxClients},
        {"AutoStartServer", o.AutoStartServer},
        {"LoginMessage", o.LoginMessage},
        {"Port", o.FTPort},
        {"SaveDir", o.SaveDir},
        {"ShowFTTab", o.ShowFTTab},
        {"ThemeName", o.ThemeName},
        {"RoomSkinPath", o.RoomSkinPath},
        {"Account", o.LoginAccount},
    };
}
}  // namespace

// Every test uses one ini file inside a temporary folder, and that folder also serves as the base
// folder given to load.
class TestOption : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString ini() const { return m_dir.filePath(QStringLiteral("Zawameki.ini")); }
    QString base() const { return m_dir.path(); }

    // This loads a fresh TOption from the ini file with the temporary folder as base, filling the
    // given toggles.
    TOption loaded(TOptionToggleValues &toggles) const
    {
        TOption o;
        o.load(ini(), base(), &toggles);
        return o;
    }

private Q_SLOTS:
    // QTest calls init before each test function, so every test starts without a settings file.
    void init() { QFile::remove(ini()); }

    // There is one row per snapshot key, and the key name doubles as the row name.
    void firstStartDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        const QList<std::pair<const char *, QVariant>> rows = {
            {"AutoLogin", false}, {"RejectPrvMsg", false}, {"ToTray", false}, {"TopMostOnMsg", true},
            {"RejectFile", false}, {"MinimizeRoomWin", false}, {"Profile", QString()}, {"EnterSend", false},
            {"IdleCheck", true}, {"IdleTime", 15}, {"ServerMode", false}, {"Check", true}, {"Interval", 7},
            {"AutoInstall", false}, {"LastDate", QDate(1899, 12, 30)}, {"InfoURL", QString()}, {"PublicKey", QString()},
            {"FontName", QStringLiteral("ＭＳ Ｐゴシック")}, {"FontSize", 9}, {"IncludeTime", false},
            {"WordReactionEnabled", false}, {"WRWords", QString()}, {"WRWay", 0}, {"WRSound", QString()},
            {"WROnActive", true}, {"ListenPort", 5656}, {"MaxClients", 50}, {"AutoStartServer", false},
            {"LoginMessage", QString()}, {"Port", 5657}, {"SaveDir", QString("<base>")},
            {"ShowFTTab", false}, {"ThemeName", QStringLiteral("Default")},
            {"RoomSkinPath", QStringLiteral("Default")}, {"Account", QString()},
        };
        for (const auto &[key, value] : rows)
            QTest::newRow(key) << QString::fromLatin1(key) << value;
    }
    void firstStartDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        if (expected == QVariant(QString("<base>")))
            expected = base();
        TOptionToggleValues toggles;
        toggles.Checked.fill(true);   // every toggle must be set by the load
        const TOption o = loaded(toggles);
        const QVariantMap all = snapshot(o, toggles);
        // contains catches a table key that snapshot lacks, which value() would otherwise hide by
        // returning an empty QVariant.
        QVERIFY(all.contains(key));
        QCOMPARE(all.value(key), expected);
    }

    void firstStartDefaultsOther()
    {
        TOptionToggleValues toggles;
        const TOption o = loaded(toggles);
        // With no file, tray mode is never activated.
        QCOMPARE(toggles.TrayActivations, 0);
        for (int i = 0; i < kSoundEventCount; ++i)
            QCOMPARE(o.EventSound[i], TSoundItem{});
        QVERIFY(!QFile::exists(ini()));   // loading writes nothing
        // The first periodic check is due at once: the last one is long past.
        QVERIFY(o.LastDate.daysTo(QDate::currentDate()) > 7);
    }

    // Saving what the first start loaded gives this file, byte for byte.
    void firstSaveBytes()
    {
        // Saving the defaults writes fixed sections in a fixed order with CRLF line ends, booleans
        // as 0 or 1 and the date as year/month/day. ClientMode=1 appears even though no TOption
        // field holds it.
        TOptionToggleValues toggles;
        const TOption o = loaded(toggles);
        QVERIFY(o.save(ini(), &toggles));
        // There is no [Sound], [Window] or [Login] section and no InfoURL or PublicKey line,
        // because the defaults hold no selected account or update source and save does not write
        // sounds.
        const QByteArray expected = QByteArray(
            "[Option]\r\nAutoLogin=0\r\nRejectPrvMsg=0\r\nToTray=0\r\nTopMostOnMsg=1\r\nRejectFile=0\r\n"
            "MinimizeRoomWin=0\r\nProfile=\r\nEnterSend=0\r\nIdleCheck=1\r\nIdleTime=15\r\n"
            "[General]\r\nClientMode=1\r\nServerMode=0\r\nWordReactionEnabled=0\r\nWRWords=\r\nWRWay=0\r\n"
            "WRSound=\r\nWROnActive=1\r\n"
            "[AutoUpdate]\r\nCheck=1\r\nInterval=7\r\nAutoInstall=0\r\nLastDate=1899/12/30\r\n"
            "[Chat]\r\nFontName=") + sjis(QStringLiteral("ＭＳ Ｐゴシック")) + QByteArray(
            "\r\nFontSize=9\r\nIncludeTime=0\r\n"
            "[Server]\r\nListenPort=5656\r\nMaxClients=50\r\nAutoStartServer=0\r\nLoginMessage=\r\n"
            "[FileTransfer]\r\nPort=5657\r\nSaveDir=") + sjis(base()) + QByteArray(
            "\r\nShowFTTab=0\r\n"
            "[Theme]\r\nThemeName=Default\r\nRoomSkinPath=Default\r\n");
        QCOMPARE(readBytes(ini()), expected);
    }

    void everySettingRoundTrips()
    {
        TOptionToggleValues toggles;
        // The saved toggles and fields differ from the defaults wherever a value is set, so the
        // reload must take each of them from the file.
        toggles.Checked = {true, true, true, false, true, true};
        toggles.SelectedAccount = QStringLiteral("メイン");
        TOption o;
        // The CRLF profile and the literal backslash-n in the login message check that line breaks
        // survive the file.
        o.Profile = QStringLiteral("一行目\r\n二行目");
        o.ServerMode = true;
        o.EnterSend = true;
        o.IdleCheck = false;
        o.IdleTime = 30;
        o.IncludeTime = true;
        o.FontName = QStringLiteral("Noto Sans CJK JP");
        o.FontSize = 12;
        o.WordReactionEnabled = true;
        o.WRWords = QStringLiteral("ねこ いぬ");
        o.WRWay = 3;
        o.WRSound = QStringLiteral("/snd/ping.wav");
        o.WROnActive = false;
        o.UpdateCheck = false;
        o.UpdateInterval = 14;
        o.AutoInstall = true;
        o.LastDate = QDate(2024, 2, 29);
        o.FTPort = 6000;
        o.SaveDir = QStringLiteral("/home/u/受信");
        o.ShowFTTab = true;
        o.ListenPort = 7000;
        o.MaxClients = 3;
        o.LoginMessage = QStringLiteral("ようこそ\\nどうぞ");
        o.AutoStartServer = true;
        o.ThemeName = QStringLiteral("夜");
        // A backslash in a value must come back unchanged.
        o.RoomSkinPath = QStringLiteral("Skins\\Old");
        QVERIFY(o.save(ini(), &toggles));

        TOptionToggleValues back;
        // Each flag starts opposite to the value that was saved, so equality proves that the load
        // set every one of them.
        back.Checked = {false, false, false, true, false, false};
        const TOption r = loaded(back);
        QCOMPARE(back.Checked, toggles.Checked);
        QCOMPARE(back.TrayActivations, 1);   // ToTray on: tray mode made active
        QVariantMap expected = snapshot(o, toggles);
        // The Account read back is SelectedAccount, the value the save wrote, not o.LoginAccount.
        expected["Account"] = QStringLiteral("メイン");
        QCOMPARE(snapshot(r, back), expected);
    }

    // Line breaks of the profile and the login message, as stored on disk.
    void multiLineValues()
    {
        // The profile's CRLF is stored as <br>, since a raw line break would end the ini value,
        // while the login message's backslash and n are plain characters kept as they are.
        TOptionToggleValues toggles;
        TOption o = loaded(toggles);
        o.Profile = QStringLiteral("よろしく\r\nお願いします");
        o.LoginMessage = QStringLiteral("line1\\nline2");
        QVERIFY(o.save(ini(), &toggles));
        const QByteArray bytes = readBytes(ini());
        QVERIFY(bytes.contains("\r\nProfile=" + sjis(QStringLiteral("よろしく<br>お願いします")) + "\r\n"));
        QVERIFY(bytes.contains("\r\nLoginMessage=line1\\nline2\r\n"));
        const TOption r = loaded(toggles);
        QCOMPARE(r.Profile, QStringLiteral("よろしく\r\nお願いします"));
        QCOMPARE(r.LoginMessage, QStringLiteral("line1\\nline2"));
    }

    // Text widgets give bare LF or CR: those must not end the value early.
    void profileBareLineBreaks_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("LF") << QStringLiteral("a\nb");
        QTest::newRow("CR") << QStringLiteral("a\rb");
        QTest::newRow("mixed") << QStringLiteral("a\nb\r\nc");
    }
    // Each form of line break must be written as <br>, so a raw LF before the b would mean the
    // break reached the file.
    void profileBareLineBreaks()
    {
        QFETCH(QString, profile);
        TOptionToggleValues toggles;
        TOption o = loaded(toggles);
        o.Profile = profile;
        QVERIFY(o.save(ini(), &toggles));
        const QByteArray bytes = readBytes(ini());
        QVERIFY(bytes.contains("\r\nProfile=a<br>b"));
        QVERIFY(!bytes.contains("\nb"));
        // On load every <br> becomes CRLF, so bare LF and CR come back normalised: "a\nb\r\nc" is
        // first reduced to LF breaks and then expanded to "a\r\nb\r\nc".
        QString expected = profile;
        expected.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        expected.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        QCOMPARE(loaded(toggles).Profile, expected);
    }

    // Each row writes raw ini bytes and names the snapshot key to read back after loading.
    void readValueRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // An Interval below 1 or one that cannot be read falls back to 7 days.
        QTest::newRow("Interval 0") << QByteArray("[AutoUpdate]\r\nInterval=0\r\n") << "Interval" << QVariant(7);
        QTest::newRow("Interval -3") << QByteArray("[AutoUpdate]\r\nInterval=-3\r\n") << "Interval" << QVariant(7);
        QTest::newRow("Interval junk") << QByteArray("[AutoUpdate]\r\nInterval=weekly\r\n") << "Interval" << QVariant(7);
        QTest::newRow("Interval 1") << QByteArray("[AutoUpdate]\r\nInterval=1\r\n") << "Interval" << QVariant(1);
        // A 0x prefix is read as hex, so 0x10 gives 16.
        QTest::newRow("Interval hex") << QByteArray("[AutoUpdate]\r\nInterval=0x10\r\n") << "Interval" << QVariant(16);
        // An empty SaveDir is replaced by the base folder.
        QTest::newRow("empty SaveDir") << QByteArray("[FileTransfer]\r\nSaveDir=\r\n") << "SaveDir" << QVariant("<base>");
        // ServerMode comes only from its own key; ClientMode has no effect on it in either row.
        QTest::newRow("ClientMode ignored")
            << QByteArray("[General]\r\nServerMode=1\r\nClientMode=1\r\n") << "ServerMode" << QVariant(true);
        QTest::newRow("ClientMode alone") << QByteArray("[General]\r\nClientMode=0\r\n") << "ServerMode" << QVariant(false);
        // Any number other than 0 reads as true, while text that is not a number keeps the key's
        // default.
        QTest::newRow("bool any number") << QByteArray("[Chat]\r\nIncludeTime=5\r\n") << "IncludeTime" << QVariant(true);
        QTest::newRow("bool junk default on") << QByteArray("[Option]\r\nIdleCheck=no\r\n") << "IdleCheck" << QVariant(true);
        QTest::newRow("number junk") << QByteArray("[Server]\r\nListenPort=56x\r\n") << "ListenPort" << QVariant(5656);
        QTest::newRow("LastDate read") << QByteArray("[AutoUpdate]\r\nLastDate=2023/07/01\r\n") << "LastDate"
                                       << QVariant(QDate(2023, 7, 1));
        QTest::newRow("LastDate junk") << QByteArray("[AutoUpdate]\r\nLastDate=yesterday\r\n") << "LastDate"
                                       << QVariant(QDate(1899, 12, 30));
        // A date that does not exist in the calendar keeps the default LastDate, as text that is
        // not a date does.
        QTest::newRow("LastDate impossible") << QByteArray("[AutoUpdate]\r\nLastDate=2023/02/30\r\n") << "LastDate"
                                             << QVariant(QDate(1899, 12, 30));
        QTest::newRow("InfoURL") << QByteArray("[AutoUpdate]\r\nInfoURL=http://upd.example.org/zawameki/Update.txt\r\n")
                                 << "InfoURL" << QVariant("http://upd.example.org/zawameki/Update.txt");
        // The section and key names match without regard to case, and the spaces around the value
        // are trimmed.
        QTest::newRow("PublicKey") << QByteArray("[autoupdate]\r\npublickey= bWVpbm9rZXk= \r\n") << "PublicKey"
                                   << QVariant("bWVpbm9rZXk=");
        // A WRWay outside its range gives 0, while 2 is kept.
        QTest::newRow("WRWay out of range") << QByteArray("[General]\r\nWRWay=300\r\n") << "WRWay" << QVariant(0);
        QTest::newRow("WRWay 2") << QByteArray("[General]\r\nWRWay=2\r\n") << "WRWay" << QVariant(2);
        QTest::newRow("names without case") << QByteArray("[theme]\r\nthemename=Blue\r\n") << "ThemeName" << QVariant("Blue");
        // Each <br> becomes one CRLF, so two in a row give an empty line.
        QTest::newRow("profile br") << QByteArray("[Option]\r\nProfile=a<br><br>b\r\n") << "Profile"
                                    << QVariant("a\r\n\r\nb");
        QTest::newRow("Japanese value") << (QByteArray("[Chat]\r\nFontName=") + sjis(QStringLiteral("游ゴシック")) + "\r\n")
                                        << "FontName" << QVariant(QStringLiteral("游ゴシック"));
        // Toggle keys in [Option] reach Checked, including turning off TopMostOnMsg, which is on
        // by default.
        QTest::newRow("toggle") << QByteArray("[Option]\r\nRejectFile=1\r\n") << "RejectFile" << QVariant(true);
        QTest::newRow("toggle default on, off") << QByteArray("[Option]\r\nTopMostOnMsg=0\r\n") << "TopMostOnMsg" << QVariant(false);
    }
    void readValueRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        if (expected == QVariant(QString("<base>")))
            expected = base();
        writeBytes(ini(), file);
        TOptionToggleValues toggles;
        const TOption o = loaded(toggles);
        QCOMPARE(snapshot(o, toggles).value(key), expected);
    }

    // The file spells the logout keys with a capital O, as do their Enabled keys, and both are
    // still read, since key names match without case. Entries without an Enabled key stay
    // disabled.
    void soundKeysOldSpelling()
    {
        writeBytes(ini(), "[Sound]\r\nSelfLogin=in.wav\r\nSelfLogOut=out.wav\r\nLobby=l.wav\r\nLobbyLogOut=lo.wav\r\n"
                          "SelfLogOutEnabled=1\r\nLobbyLogOutEnabled=1\r\n");
        TOptionToggleValues toggles;
        const TOption o = loaded(toggles);
        QCOMPARE(o.EventSound[seSelfLogout], (TSoundItem{QStringLiteral("out.wav"), true}));
        QCOMPARE(o.EventSound[seLobbyLogout], (TSoundItem{QStringLiteral("lo.wav"), true}));
        QCOMPARE(o.EventSound[seSelfLogin], (TSoundItem{QStringLiteral("in.wav"), false}));
        QCOMPARE(o.EventSound[seLobbyLogin], (TSoundItem{QStringLiteral("l.wav"), false}));
    }

    // Odd indexes are enabled, so the written flags alternate 0 and 1; index 6 is sePrvMsg, whose
    // non-ASCII name is written in encoded form.
    void soundSectionWrite()
    {
        TOption o;
        for (int i = 0; i < kSoundEventCount; ++i)
            o.EventSound[i] = TSoundItem{QStringLiteral("s%1.wav").arg(i), i % 2 == 1};
        o.EventSound[sePrvMsg].FileName = QStringLiteral("音/着信.wav");
        // saveSounds writes every file name first and then every Enabled flag, each in event
        // order.
        QVERIFY(o.saveSounds(ini()));
        const QByteArray expected = QByteArray(
            "[Sound]\r\nSelfLogin=s0.wav\r\nSelfLogout=s1.wav\r\nLobby=s2.wav\r\nLobbyLogout=s3.wav\r\n"
            "RoomEnter=s4.wav\r\nRoomLeave=s5.wav\r\nPrvMsg=") + sjis(QStringLiteral("音/着信.wav")) + QByteArray(
            "\r\nFTReceive=s7.wav\r\nFTFinish=s8.wav\r\n"
            "SelfLoginEnabled=0\r\nSelfLogoutEnabled=1\r\nLobbyEnabled=0\r\nLobbyLogoutEnabled=1\r\n"
            "RoomEnterEnabled=0\r\nRoomLeaveEnabled=1\r\nPrvMsgEnabled=0\r\nFTReceiveEnabled=1\r\n"
            "FTFinishEnabled=0\r\n");
        QCOMPARE(readBytes(ini()), expected);
        TOptionToggleValues toggles;
        QCOMPARE(loaded(toggles).EventSound, o.EventSound);

        // The settings save leaves the sound section alone.
        TOption other = loaded(toggles);
        // Clearing the sounds in memory shows that save neither rewrites nor drops the [Sound]
        // section, because the file still starts with it byte for byte.
        other.EventSound = TEventSound{};
        QVERIFY(other.save(ini(), &toggles));
        QVERIFY(readBytes(ini()).startsWith(expected));
    }

    // A comment line, a blank line, an unknown section and an unknown key all survive the save in
    // place, and IdleTime is rewritten where it already stood.
    void saveKeepsForeignContent()
    {
        writeBytes(ini(), "; written by hand\r\n[Custom]\r\nFoo=bar\r\n\r\n[Option]\r\nFutureKey=1\r\nIdleTime=99\r\n"
                          "[Window]\r\nState=1\r\nLeft=10\r\n[Login]\r\nAccount=Old\r\n");
        TOptionToggleValues toggles;   // no account selected
        TOption o = loaded(toggles);
        QCOMPARE(o.LoginAccount, QStringLiteral("Old"));
        o.IdleTime = 5;
        QVERIFY(o.save(ini(), &toggles));
        const QByteArray bytes = readBytes(ini());
        QVERIFY(bytes.startsWith("; written by hand\r\n[Custom]\r\nFoo=bar\r\n\r\n[Option]\r\nFutureKey=1\r\nIdleTime=5\r\n"));
        // With no account selected, [Window] and [Login] keep the values already in the file.
        QVERIFY(bytes.contains("\r\n[Window]\r\nState=1\r\nLeft=10\r\n[Login]\r\nAccount=Old\r\n"));
    }

    // The update server and the publisher's key are set by hand: a save
    // neither drops nor rewrites them, and never writes them when missing.
    void updateSourceKeptBySave()
    {
        // Update source lines read from the file must come back unchanged after a save, even
        // though the InfoURL in memory was altered.
        const QByteArray lines = "InfoURL=https://upd.example.org/zawameki/Update.txt\r\nPublicKey=AAAA+/==\r\n";
        writeBytes(ini(), "[AutoUpdate]\r\n" + lines);
        TOptionToggleValues toggles;
        TOption o = loaded(toggles);
        QCOMPARE(o.InfoURL, QStringLiteral("https://upd.example.org/zawameki/Update.txt"));
        QCOMPARE(o.PublicKey, QStringLiteral("AAAA+/=="));
        o.InfoURL = QStringLiteral("http://elsewhere/");   // not a setting the program changes
        QVERIFY(o.save(ini(), &toggles));
        QVERIFY(readBytes(ini()).startsWith("[AutoUpdate]\r\n" + lines));
        QCOMPARE(loaded(toggles).InfoURL, QStringLiteral("https://upd.example.org/zawameki/Update.txt"));

        // Starting from a file without them, the save writes neither key.
        QFile::remove(ini());
        QVERIFY(loaded(toggles).save(ini(), &toggles));
        QVERIFY(!readBytes(ini()).contains("InfoURL"));
        QVERIFY(!readBytes(ini()).contains("PublicKey"));
    }

    void accountWrittenOnlyWhenSelected()
    {
        // With no SelectedAccount, the save keeps the stored account and ignores LoginAccount;
        // once an account is selected, its name replaces the stored value.
        writeBytes(ini(), "[Login]\r\nAccount=Old\r\n");
        TOptionToggleValues toggles;
        TOption o = loaded(toggles);
        o.LoginAccount = QStringLiteral("ignored: the account box decides");
        QVERIFY(o.save(ini(), &toggles));
        QVERIFY(readBytes(ini()).startsWith("[Login]\r\nAccount=Old\r\n"));
        toggles.SelectedAccount = QStringLiteral("サブ");
        QVERIFY(o.save(ini(), &toggles));
        QVERIFY(readBytes(ini()).startsWith("[Login]\r\nAccount=" + sjis(QStringLiteral("サブ")) + "\r\n"));
    }

    void createLoadsFromPath()
    {
        writeBytes(ini(), "[Server]\r\nMaxClients=7\r\n[Option]\r\nToTray=1\r\n");
        TOptionToggleValues toggles;
        // The path constructor loads just as load() does, including the tray activation that
        // ToTray brings.
        const TOption o(ini(), base(), &toggles);
        QCOMPARE(o.MaxClients, 7);
        QVERIFY(toggles.Checked[otToTray]);
        QCOMPARE(toggles.TrayActivations, 1);
        // An empty path skips loading: the fields keep their plain constructed values, 0 and an
        // empty string, not the defaults that load supplies.
        const TOption empty(QString(), base(), &toggles);
        QCOMPARE(empty.MaxClients, 0);
        QCOMPARE(empty.ThemeName, QString());
    }

    void failedSaveIsReported()
    {
        TOption o;
        // The folder does not exist, so the write fails and save reports false; null toggles are
        // accepted here.
        QVERIFY(!o.save(m_dir.filePath(QStringLiteral("missing/Zawameki.ini")), nullptr));
    }

    void windowPlacement_data()
    {
        QTest::addColumn<TWindowPlacement>("placement");
        // One placement is maximised and one is normal, the second with a negative left edge.
        QTest::newRow("maximised") << TWindowPlacement{true, 100, 50, 900, 650};
        QTest::newRow("normal") << TWindowPlacement{false, -20, 0, 580, 450};
    }
    void windowPlacement()
    {
        QFETCH(TWindowPlacement, placement);
        writeBytes(ini(), "[Theme]\r\nThemeName=X\r\n");
        // The [Window] section is appended after the existing content: State as 0 or 1, then the
        // four edges.
        QVERIFY(TOption::saveWindowPlacement(ini(), placement));
        const QByteArray expected = QStringLiteral("[Theme]\r\nThemeName=X\r\n[Window]\r\nState=%1\r\nLeft=%2\r\nTop=%3\r\n"
                                                   "Right=%4\r\nBottom=%5\r\n")
                                        .arg(placement.Maximized ? 1 : 0)
                                        .arg(placement.Left)
                                        .arg(placement.Top)
                                        .arg(placement.Right)
                                        .arg(placement.Bottom)
                                        .toLatin1();
        QCOMPARE(readBytes(ini()), expected);
        // The fallback point is ignored when the file holds the values.
        QCOMPARE(TOption::loadWindowPlacement(ini(), QPoint(1, 2)), placement);
    }

    void windowPlacementMissing()
    {
        // Without a [Window] section the placement is not maximised, takes its left and top from
        // the given point and has right and bottom at zero, which isEmpty reports.
        const TWindowPlacement p = TOption::loadWindowPlacement(ini(), QPoint(192, 163));
        QCOMPARE(p, (TWindowPlacement{false, 192, 163, 0, 0}));
        QVERIFY(p.isEmpty());
        writeBytes(ini(), "[Window]\r\nState=2\r\n");
        QVERIFY(!TOption::loadWindowPlacement(ini(), QPoint()).Maximized);   // only 1 means maximised
    }
};

// This registers the struct with the meta-type system, so QTest data columns and QFETCH can carry
// it.
Q_DECLARE_METATYPE(TWindowPlacement)
QTEST_GUILESS_MAIN(TestOption)
#include "tst_option.moc"
