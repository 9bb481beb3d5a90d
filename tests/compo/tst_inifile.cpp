// The ini engine: Shift-JIS text, CR LF, names without regard to case, value
// forms with defaults, and whole-file rewrites that keep everything else.
#include "IniFile.h"
#include "Sjis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An unopenable or missing file reads as an empty array, so it compares equal to empty expected
// content.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate replaces any earlier content, so the file holds exactly these bytes.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("test.ini")) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // QtTest calls init before each test function and each data row, so every case starts without
    // test.ini.
    void init() { QFile::remove(path()); }

    void missingFileReadsEmpty()
    {
        IniFile ini(path(QStringLiteral("nothing-here.ini")));
        QVERIFY(ini.readSections().isEmpty());
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
        QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 42), 42);
        QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("k"), true), true);
        // Reads with defaults must not create the file as a side effect.
        QVERIFY(!QFile::exists(path(QStringLiteral("nothing-here.ini"))));  // reading creates nothing
    }

    void namesMatchWithoutCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("as written") << "Sound" << "SelfLogout";
        QTest::newRow("lower") << "sound" << "selflogout";
        QTest::newRow("upper") << "SOUND" << "SELFLOGOUT";
        QTest::newRow("older spelling") << "Sound" << "SelfLogOut";
    }
    void namesMatchWithoutCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // The file spells both names in mixed case, so each row's spelling must match it without
        // regard to case.
        writeBytes(path(), "[sOuNd]\r\nselfLOGOUT=bye.wav\r\n");
        IniFile ini(path());
        QVERIFY(ini.sectionExists(section));
        QVERIFY(ini.valueExists(section, key));
        QCOMPARE(ini.readString(section, key), QStringLiteral("bye.wav"));
    }

    // Any value other than a whole decimal or 0x/0X hex integer, after blanks are trimmed, gives
    // the default -99. So "12abc" is rejected rather than read as 12, and 99999999999 is rejected
    // because it is beyond the 32-bit int range.
    void integerForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("12") << 12;
        QTest::newRow("negative") << QByteArray("-3") << -3;
        QTest::newRow("blanks around") << QByteArray("  7  ") << 7;
        QTest::newRow("hex 0x") << QByteArray("0x1F") << 31;
        QTest::newRow("hex 0X") << QByteArray("0X1f") << 31;
        QTest::newRow("not a number") << QByteArray("abc") << -99;
        QTest::newRow("trailing junk") << QByteArray("12abc") << -99;
        QTest::newRow("empty") << QByteArray("") << -99;
        QTest::newRow("bad hex") << QByteArray("0xZZ") << -99;
        QTest::newRow("too large") << QByteArray("99999999999") << -99;
    }
    void integerForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        writeBytes(path(), "[S]\r\nk=" + text + "\r\n");
        IniFile ini(path());
        QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), -99), expected);
    }

    // A numeric value gives true unless it is 0. A word is not parsed, so "true" with default
    // false still gives false.
    void booleanForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("any other number") << QByteArray("2") << false << true;
        QTest::newRow("negative") << QByteArray("-1") << false << true;
        QTest::newRow("word gives default on") << QByteArray("yes") << true << true;
        QTest::newRow("word gives default off") << QByteArray("true") << false << false;
    }
    void booleanForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        writeBytes(path(), "[S]\r\nb=" + text + "\r\n");
        IniFile ini(path());
        QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("b"), def), expected);
    }

    void writtenBytes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // A null array means no file is written first, so writeString has to create the file.
        QTest::newRow("new file") << QByteArray() << QByteArray("[S]\r\nk=v\r\n");
        QTest::newRow("existing key replaced in place")
            << QByteArray("[S]\r\na=1\r\nk=old\r\nb=2\r\n") << QByteArray("[S]\r\na=1\r\nk=v\r\nb=2\r\n");
        // The key matches without case, and the stored "K" and "[s]" keep their spelling; only the
        // value changes.
        QTest::newRow("key spelled otherwise keeps its spelling")
            << QByteArray("[s]\r\nK=old\r\n") << QByteArray("[s]\r\nK=v\r\n");
        // The new key goes after the section's last key line, so the blank line stays between [S]
        // and [T].
        QTest::newRow("new key after the last key, before blank lines")
            << QByteArray("[S]\r\na=1\r\n\r\n[T]\r\nx=y\r\n") << QByteArray("[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\nx=y\r\n");
        // A missing section is appended at the end of the file, after comments and other sections.
        QTest::newRow("new section at the end")
            << QByteArray("; note\r\n[T]\r\nx=y\r\n") << QByteArray("; note\r\n[T]\r\nx=y\r\n[S]\r\nk=v\r\n");
        QTest::newRow("other lines kept byte for byte")
            << QByteArray("[T]\r\n  spaced = value  \r\n;comment\r\nnot a key line\r\n[S]\r\n")
            << QByteArray("[T]\r\n  spaced = value  \r\n;comment\r\nnot a key line\r\n[S]\r\nk=v\r\n");
        // The rewrite turns the whole file's LF endings into CR LF, not only the lines it adds.
        QTest::newRow("LF line ends become CR LF")
            << QByteArray("[T]\nx=y\n") << QByteArray("[T]\r\nx=y\r\n[S]\r\nk=v\r\n");
        // An unterminated last line is given CR LF before the new key follows it.
        QTest::newRow("last line without end")
            << QByteArray("[S]\r\na=1") << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        // Bytes that are not valid code page 932 in lines this write does not touch.
        QTest::newRow("undecodable bytes kept")
            << QByteArray("[T]\r\nx=\x85\x40\xff\r\n") << QByteArray("[T]\r\nx=\x85\x40\xff\r\n[S]\r\nk=v\r\n");
    }
    void writtenBytes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // QByteArray() is null, unlike QByteArray(""), so only the "new file" row skips writing.
        if (!before.isNull())
            writeBytes(path(), before);
        IniFile ini(path());
        QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(readBytes(path()), after);
    }

    // The expected bytes are the Shift-JIS encoding of the section, key and value, and a second
    // object must decode them back to the same text.
    void japaneseIsShiftJis()
    {
        IniFile ini(path());
        QVERIFY(ini.writeString(QStringLiteral("日本"), QStringLiteral("名前"), QStringLiteral("ＭＳ Ｐゴシック")));
        const QByteArray expected = "[\x93\xfa\x96\x7b]\r\n\x96\xbc\x91\x4f=\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e\r\n";
        QCOMPARE(readBytes(path()), expected);
        IniFile again(path());
        QCOMPARE(again.readString(QStringLiteral("日本"), QStringLiteral("名前")), QStringLiteral("ＭＳ Ｐゴシック"));
    }

    // A value is one line: a line break inside it must not start a new key or section.
    void lineBreaksCannotSplitTheFile()
    {
        IniFile ini(path());
        // CR LF, a lone LF and a lone CR each become one space, so "a\r\n[Evil]\nx=1\rb" is stored
        // as "a [Evil] x=1 b".
        QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[Evil]\nx=1\rb")));
        QCOMPARE(readBytes(path()), QByteArray("[S]\r\nk=a [Evil] x=1 b\r\n"));
        IniFile again(path());
        // No [Evil] header was created, so S is the only section.
        QCOMPARE(again.readSections(), QStringList{QStringLiteral("S")});
    }

    // Reads trim ASCII spaces and tabs but keep the full-width space U+3000. The key ends at the
    // first '=', so "a=b" stays whole.
    void valuesReadTrimmed_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("spaces") << QByteArray("k =  two words  ") << QStringLiteral("two words");
        QTest::newRow("tabs") << QByteArray("k=\tv\t") << QStringLiteral("v");
        QTest::newRow("full-width spaces are text") << (QByteArray("k=") + Sjis::encode(QStringLiteral("　あ　")))
                                                    << QStringLiteral("　あ　");
        QTest::newRow("equals in value") << QByteArray("k=a=b") << QStringLiteral("a=b");
    }
    void valuesReadTrimmed()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        writeBytes(path(), "[S]\r\n" + line + "\r\n");
        IniFile ini(path());
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k")), expected);
    }

    void blanksAroundAWrittenValueAreStored()
    {
        IniFile ini(path());
        // Writes do not trim, so the blanks around " v " go into the file as given.
        QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral(" v ")));
        QCOMPARE(readBytes(path()), QByteArray("[S]\r\nk= v \r\n"));
    }

    // Two objects on one file: each write rereads, so neither loses the other's key.
    void writesRereadTheFile()
    {
        // Both objects load before the file exists, so each starts empty.
        IniFile first(path());
        IniFile second(path());
        QVERIFY(first.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1")));
        // The second write rereads the file first, so the [A] key written by the first object is
        // kept.
        QVERIFY(second.writeString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("2")));
        QCOMPARE(readBytes(path()), QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n"));
        // The second object sees the first one's key after its own write.
        QCOMPARE(second.readString(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));
        // Reads come from the loaded content until reload.
        QCOMPARE(first.readString(QStringLiteral("B"), QStringLiteral("y")), QString());
        first.reload();
        QCOMPARE(first.readString(QStringLiteral("B"), QStringLiteral("y")), QStringLiteral("2"));
    }

    // Integers are written in decimal and booleans as 1 or 0, with each new key appended after the
    // last one in the section.
    void integersAndBooleansWritten()
    {
        IniFile ini(path());
        QVERIFY(ini.writeInteger(QStringLiteral("S"), QStringLiteral("n"), -15));
        QVERIFY(ini.writeBool(QStringLiteral("S"), QStringLiteral("t"), true));
        QVERIFY(ini.writeBool(QStringLiteral("S"), QStringLiteral("f"), false));
        QCOMPARE(readBytes(path()), QByteArray("[S]\r\nn=-15\r\nt=1\r\nf=0\r\n"));
    }

    void sectionsAndKeysInFileOrder()
    {
        // The key before the first header belongs to no section, and the order of sections and
        // keys in the file is not sorted.
        writeBytes(path(), "top=ignored\r\n[Zeta]\r\nb=1\r\na=2\r\n[Alpha]\r\n[Mid]\r\nq=3\r\n");
        IniFile ini(path());
        QCOMPARE(ini.readSections(), (QStringList{"Zeta", "Alpha", "Mid"}));
        // The lowercase name finds [Zeta], and its keys come back in file order, b before a.
        QCOMPARE(ini.readSection(QStringLiteral("zeta")), (QStringList{"b", "a"}));
        QVERIFY(ini.sectionExists(QStringLiteral("Alpha")));
        // An empty section exists but holds no keys; q belongs to [Mid].
        QVERIFY(!ini.valueExists(QStringLiteral("Alpha"), QStringLiteral("q")));
        // Key lines before the first header belong to no section.
        QVERIFY(!ini.valueExists(QString(), QStringLiteral("top")));
    }

    void eraseAndDelete()
    {
        writeBytes(path(), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[a]\r\nw=4\r\n");
        IniFile ini(path());
        // Both names match without case, so "b"/"Z" removes z=3 and leaves the now empty [B]
        // header.
        QVERIFY(ini.deleteKey(QStringLiteral("b"), QStringLiteral("Z")));
        QCOMPARE(readBytes(path()), QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\n[a]\r\nw=4\r\n"));
        // Erasing "A" removes [A] and [a] along with their keys, leaving only [B].
        QVERIFY(ini.eraseSection(QStringLiteral("A")));  // both spellings of the name
        QCOMPARE(readBytes(path()), QByteArray("[B]\r\n"));
        QVERIFY(!ini.sectionExists(QStringLiteral("a")));
    }

    void sectionNamesMatchTrimmed()
    {
        // Blanks inside the brackets are trimmed when the name is read, giving "Acc".
        writeBytes(path(), "[ Acc ]\r\nx=1\r\n");
        IniFile ini(path());
        QCOMPARE(ini.readSections(), QStringList{QStringLiteral("Acc")});
        QVERIFY(ini.writeString(QStringLiteral(" acc "), QStringLiteral("y"), QStringLiteral("2")));
        // " acc " is trimmed and matched without case to the existing header, so the header keeps
        // its bytes and y=2 follows x=1.
        QCOMPARE(readBytes(path()), QByteArray("[ Acc ]\r\nx=1\r\ny=2\r\n"));
    }

    void unwritableFileReportsFailure()
    {
        // The parent folders do not exist and are not created, so the write has to report failure.
        IniFile ini(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
        QVERIFY(!ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
