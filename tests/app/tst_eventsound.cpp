// Event sounds: which entries play, through the recording Platform fake, and
// the nine sound files the build ships.
#include "EventSound.h"

#include "themes_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

using themes_test::RecordingPlatform;

class TestEventSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an event index, the file name and enabled flag put into that entry, and the
    // platform calls PlayEventSound must make; a played sound is recorded as "sound:" followed by
    // its path.
    void playsEnabledEntriesWithAFile_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("enabled with a file") << int(sePrvMsg) << "/s/msg.wav" << true << QStringList{"sound:/s/msg.wav"};
        QTest::newRow("disabled with a file") << int(sePrvMsg) << "/s/msg.wav" << false << QStringList{};
        // An entry that is enabled but has an empty file name plays nothing.
        QTest::newRow("enabled without a file") << int(seSelfLogin) << "" << true << QStringList{};
        QTest::newRow("last entry") << int(seFTFinish) << "/s/done.wav" << true << QStringList{"sound:/s/done.wav"};
        // Out-of-range rows leave every entry enabled with its own file, so the empty expected
        // list holds only if PlayEventSound plays nothing for an index outside 0 to
        // kSoundEventCount - 1.
        QTest::newRow("index below range") << -1 << "/s/x.wav" << true << QStringList{};
        QTest::newRow("index above range") << kSoundEventCount << "/s/x.wav" << true << QStringList{};
    }

    void playsEnabledEntriesWithAFile()
    {
        QFETCH(int, index);
        QFETCH(QString, file);
        QFETCH(bool, enabled);
        QFETCH(QStringList, calls);
        RecordingPlatform platform;
        // The scoped guard makes the recording fake the platform that PlayEventSound uses for as
        // long as it lives, which the check of platform.calls depends on.
        ScopedPlatform scoped(&platform);
        TEventSound sounds;
        // Every other entry is enabled with its own file, so a wrong index shows.
        for (int i = 0; i < kSoundEventCount; ++i)
            sounds[i] = TSoundItem{QStringLiteral("/other/%1.wav").arg(i), true};
        // The guard keeps the out-of-range rows from writing outside the table, but those rows
        // still pass their index to PlayEventSound.
        if (index >= 0 && index < kSoundEventCount)
            sounds[index] = TSoundItem{file, enabled};
        PlayEventSound(sounds, index);
        QCOMPARE(platform.calls, calls);
    }

    void shippedSoundNames()
    {
        // The expected paths are the base folder, then a Sounds folder, then the event's name with
        // .wav; the empty base set at the end keeps this folder from reaching later tests.
        SetBaseFolder(QStringLiteral("/base"));
        QCOMPARE(ShippedSoundFile(seSelfLogin), QStringLiteral("/base/Sounds/SelfLogin.wav"));
        QCOMPARE(ShippedSoundFile(seFTFinish), QStringLiteral("/base/Sounds/FTFinish.wav"));
        // An index one past the last event gives an empty path.
        QVERIFY(ShippedSoundFile(kSoundEventCount).isEmpty());
        SetBaseFolder(QString());
    }

    // The generated files are short 16-bit PCM waves that are not silent.
    void shippedSoundsAreShortWaves()
    {
        // The built sounds are looked for in a sounds folder next to the test binary's folder;
        // when it is absent the test is skipped, not failed.
        const QDir built(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../sounds")));
        if (!built.exists())
            QSKIP("the shipped sounds have not been built");
        for (int i = 0; i < kSoundEventCount; ++i) {
            const QString name = TEventSound::keyName(i) + QStringLiteral(".wav");
            QFile file(built.filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            const QByteArray wav = file.readAll();
            // The canonical WAV header is 44 bytes, so a file that is not larger holds no samples.
            QVERIFY2(wav.size() > 44, qPrintable(name));
            QCOMPARE(wav.mid(0, 4), QByteArray("RIFF"));
            QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
            const uchar *h = reinterpret_cast<const uchar *>(wav.constData());
            // The RIFF size at offset 4 counts every byte after the 8-byte RIFF chunk header.
            QCOMPARE(qFromLittleEndian<quint32>(h + 4), quint32(wav.size() - 8));
            QCOMPARE(qFromLittleEndian<quint16>(h + 20), quint16(1));    // PCM
            QCOMPARE(qFromLittleEndian<quint16>(h + 22), quint16(1));    // mono
            const quint32 rate = qFromLittleEndian<quint32>(h + 24);
            // Offset 34 holds the bits per sample.
            QCOMPARE(qFromLittleEndian<quint16>(h + 34), quint16(16));
            QCOMPARE(wav.mid(36, 4), QByteArray("data"));
            const quint32 dataSize = qFromLittleEndian<quint32>(h + 40);
            // The data chunk must start right at byte 36 and fill the rest of the file, so no
            // other chunk can follow the format chunk.
            QCOMPARE(dataSize, quint32(wav.size() - 44));
            // Each mono 16-bit sample takes two bytes: for example, 22050 data bytes at 11025 Hz
            // give 1.0 s, which lies inside the 0.1 to 2 s window.
            const double seconds = double(dataSize) / 2 / rate;
            QVERIFY2(seconds > 0.1 && seconds < 2.0, qPrintable(name));
            int peak = 0;
            // This scans each whole sample for the largest absolute amplitude; s + 1 < dataSize
            // stops before a trailing odd byte.
            for (quint32 s = 0; s + 1 < dataSize; s += 2)
                peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(h + 44 + s))));
            // A peak above 3000 out of 32767 rules out silent or near-silent files.
            QVERIFY2(peak > 3000, qPrintable(name));
        }
    }
};

QTEST_MAIN(TestEventSound)
#include "tst_eventsound.moc"
