// Direct file transfers over real loopback sockets: two managers in one event
// loop, or one manager against a scripted raw peer for byte-exact checks.
#include "Sjis.h"
#include "ZWFileTransfer.h"
#include "ZWMisc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Milliseconds for each wait in this file, including the total time fetch spends on one
// connection.
constexpr int Timeout = 10000;

// Returns n bytes from a generator seeded with seed. The word count is rounded up (n + 3) / 4, so
// 5 bytes take 2 words and only the first 5 bytes are kept. Equal seed and length give equal
// bytes.
QByteArray randomBytes(qint64 n, quint32 seed = 7)
{
    QRandomGenerator gen(seed);
    QList<quint32> words((n + 3) / 4);
    gen.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), n);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate so a reused path never keeps bytes beyond the new content; only a full write counts
    // as success.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as a fixed marker, so a comparison with expected content
    // fails instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString &dir)
{
    // Only regular files, sorted by name, so tests can compare whole folder listings exactly.
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Every event of one manager, in order.
struct Recorder {
    struct Ev {
        // Every event of one manager, in arrival order. The brace initializers below fill fields
        // in declaration order: kind, job, mode, total, percent, completed, cancelled.
        QByteArray kind;  // add, begin, progress, end
        TFTThread *job = nullptr;
        int mode = -1;
        qint64 total = 0;
        int percent = 0;
        bool completed = false;
        bool cancelled = false;
        QString localPath;
        QString passTime, remainTime, rate;
    };
    // Events are appended from the manager's callbacks, so tests can index them by arrival
    // position, e.g. evs[2] is the first event after add and begin.
    QList<Ev> evs;

    // Installs handlers on all four callbacks of the manager, replacing any already set. The
    // Recorder must outlive the manager.
    void attach(TZWFTManager &m)
    {
        m.OnAddTask = [this](TFTThread *j, const TFTInfo &, TFTMode mode) {
            Ev e{"add", j, int(mode)};
            e.localPath = j->LocalPath;
            evs << e;
        };
        m.OnTransBegin = [this](TFTThread *j, TFTMode mode) { evs << Ev{"begin", j, int(mode)}; };
        m.OnProgress = [this](TFTThread *j, qint64 total, int pct, const QString &pass, const QString &remain,
                              const QString &rate) {
            Ev e{"progress", j, -1, total, pct};
            e.passTime = pass;
            e.remainTime = remain;
            e.rate = rate;
            evs << e;
        };
        m.OnTransEnd = [this](TFTThread *j, qint64 total, int pct) {
            // Completed and Cancelled are copied from the job at the moment of the report, so
            // later changes to the job do not affect the record.
            evs << Ev{"end", j, -1, total, pct, j->Completed, j->Cancelled};
        };
    }
    // Event kinds without the progress ticks.
    QByteArrayList kinds() const
    {
        QByteArrayList k;
        for (const Ev &e : evs)
            if (e.kind != "progress")
                k << e.kind;
        return k;
    }
    int count(const QByteArray &kind) const
    {
        return int(std::count_if(evs.begin(), evs.end(), [&](const Ev &e) { return e.kind == kind; }));
    }
    // Returns the newest event of that kind, or a default Ev with an empty kind when there is
    // none.
    Ev last(const QByteArray &kind) const
    {
        for (auto it = evs.rbegin(); it != evs.rend(); ++it)
            if (it->kind == kind)
                return *it;
        return {};
    }
};

// Sender and receiver manager with their folders.
struct Pair {
    // Declared first, so it is destroyed last: the managers close their files before the folders
    // are removed.
    QTemporaryDir tmp;
    QString srcDir, saveDir;
    Recorder sRec, rRec;  // outlive the managers
    TZWFTManager sender, receiver;

    Pair()
    {
        srcDir = tmp.filePath("src");
        saveDir = tmp.filePath("save");
        QDir().mkpath(srcDir);
        QDir().mkpath(saveDir);
        sender.ListenPort = 0;
        receiver.SaveDir = saveDir;
        sRec.attach(sender);
        rRec.attach(receiver);
    }

    // Each call makes a fresh key through NewTransferKey, so two offers never share a request
    // match.
    static TFTInfo offer(const QByteArray &name, qint64 size, const QByteArray &receiver = "bob")
    {
        TFTInfo o;
        o.SenderID = "alice";
        o.ReceiverID = receiver;
        o.Key = NewTransferKey();
        o.FileName = name;
        o.FileSize = size;
        return o;
    }
    // Starts a send job for a file in srcDir; returns the offer as the receiver gets it.
    TFTInfo startSend(const TFTInfo &base, const QString &localName, TFTThread **job = nullptr)
    {
        TFTInfo s = base;
        s.FileName = Sjis::encode(QDir(srcDir).filePath(localName));
        TFTThread *j = sender.AddSendTask(s);
        if (job)
            *job = j;
        TFTInfo r = base;
        r.SenderAddress = "127.0.0.1";
        r.Port = sender.ListeningPort();
        return r;
    }
};

// A raw sending peer: records the request and answers with scripted bytes.
class ScriptedSender : public QObject {
public:
    QTcpServer server;
    // Only the latest accepted connection is kept here.
    QTcpSocket *peer = nullptr;
    QByteArray request;
    QByteArray reply;
    bool closeAfterReply = true;
    bool replied = false;
    int connections = 0;

    ScriptedSender()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            ++connections;
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                request += peer->readAll();
                // Replies once, as soon as a whole request has arrived; bytes arriving later are
                // still appended to request but get no second reply.
                if (request.size() >= TFTRequest::Size && !replied) {
                    replied = true;
                    peer->write(reply);  // one write: the bytes travel together
                    // closeAfterReply false keeps the connection open, so a test can cancel
                    // mid-transfer or write more data later.
                    if (closeAfterReply)
                        peer->disconnectFromHost();
                }
            });
        });
    }
    TFTInfo offer(const QByteArray &name, qint64 size) const
    {
        // The same offer as Pair::offer, but pointed at this raw server's port.
        TFTInfo o = Pair::offer(name, size);
        o.SenderAddress = "127.0.0.1";
        o.Port = server.serverPort();
        return o;
    }
};

// Connects to a sending manager, sends `request` in pieces of `chunk` bytes
// and collects everything until the sender closes.
QByteArray fetch(quint16 port, const QByteArray &request, int chunk = TFTRequest::Size, bool *closed = nullptr)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // One timer covers the whole exchange: connecting, sending and reading together must finish
    // within Timeout.
    while (s.state() != QAbstractSocket::ConnectedState && t.elapsed() < Timeout)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (qsizetype at = 0; at < request.size(); at += chunk) {
        s.write(request.mid(at, chunk));
        s.flush();
        // Runs the event loop between pieces, so small chunks such as 5 bytes reach the sender as
        // separate reads.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Collects data until the sender closes the connection. If it never does, the loop ends at the
    // timeout, closed reports false, and the test fails on that.
    while (s.state() != QAbstractSocket::UnconnectedState && t.elapsed() < Timeout) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        got += s.readAll();
    }
    got += s.readAll();
    if (closed)
        *closed = s.state() == QAbstractSocket::UnconnectedState;
    return got;
}

// Builds the request as it goes on the wire. A resume of 0 asks for the whole file; otherwise it
// is the held byte count plus one.
QByteArray requestBytes(const QByteArray &receiver, const QByteArray &key, qint64 resume)
{
    TFTRequest r;
    r.ReceiverID = receiver;
    r.Key = key;
    r.ResumePos = resume;
    return r.toBytes();
}
}  // namespace

class TestFileTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestLayout();
    void reducedFileName_data();
    void reducedFileName();
    void progressFigures_data();
    void progressFigures();

    void freshTransferIsByteIdentical_data();
    void freshTransferIsByteIdentical();
    void incompleteAndFinalNamesAvoidExistingFiles_data();
    void incompleteAndFinalNamesAvoidExistingFiles();
    void resumeFromPartialFile();
    void senderStartsAtResumePosition_data();
    void senderStartsAtResumePosition();
    void above4GiBResumes();

    void receiveAgainstScriptedSender_data();
    void receiveAgainstScriptedSender();
    void unreachableSenderEndsReceiveWithoutFile();
    void resumeFileKeptWhenNothingArrives_data();
    void resumeFileKeptWhenNothingArrives();
    void namesWithFoldersLandInSaveDir_data();
    void namesWithFoldersLandInSaveDir();
    void emptyNameRefused_data();
    void emptyNameRefused();
    void fileErrorsRaiseBeforeAnyJob();

    void mismatchedRequestRefusedWithoutAnswer_data();
    void mismatchedRequestRefusedWithoutAnswer();
    void endedJobNeverMatchedAgain();
    void twoSendJobsShareListeningSocket();
    void listenFailureReportedJobWaits();

    void cancelWaitingSendJob();
    void cancelTransferringReceiveJob();
    void cancelTransferringSendJob();
    void progressTicksWhileDataFlows();
    void managersDestroyedMidTransfer();
};

void TestFileTransfer::requestLayout()
{
    const QByteArray b = requestBytes("bob", "0123456789ABCDEF0123456789ABCDEF", 0x100000001LL);
    // 62 bytes in total: a 1-byte receiver length, 20 bytes for the receiver, a 1-byte key length,
    // 32 key bytes, and an 8-byte resume position.
    QCOMPARE(b.size(), 62);
    QCOMPARE(uchar(b[0]), 3);
    QCOMPARE(b.mid(1, 3), QByteArray("bob"));
    // The receiver field is zero-padded: 3 bytes of "bob" followed by 17 zero bytes fill its 20.
    QCOMPARE(b.mid(4, 17), QByteArray(17, '\0'));
    QCOMPARE(uchar(b[21]), 32);
    QCOMPARE(b.mid(22, 32), QByteArray("0123456789ABCDEF0123456789ABCDEF"));
    // The resume position is little-endian: 0x100000001 is low word 1, then high word 1.
    QCOMPARE(b.mid(54), QByteArray::fromHex("0100000001000000"));
    const TFTRequest r = TFTRequest::fromBytes(b);
    QCOMPARE(r.ReceiverID, QByteArray("bob"));
    QCOMPARE(r.ResumePos, 0x100000001LL);
}

void TestFileTransfer::reducedFileName_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("reduced");
    QTest::newRow("plain") << "a.txt" << "a.txt";
    // Only the part after the last slash, backslash or drive colon is kept, so "..\\..\\evil.txt"
    // becomes "evil.txt".
    QTest::newRow("backslashes") << "..\\..\\evil.txt" << "evil.txt";
    QTest::newRow("slashes") << "../../etc/evil.txt" << "evil.txt";
    QTest::newRow("drive") << "C:evil.txt" << "evil.txt";
    QTest::newRow("mixed") << "C:\\x/y\\evil.txt" << "evil.txt";
    QTest::newRow("japanese") << QString::fromUtf8("フォルダ\\ソフト.txt") << QString::fromUtf8("ソフト.txt");
    // A name ending in a separator, or whose last part is "." or "..", reduces to an empty name.
    QTest::newRow("trailing separator") << "dir/" << "";
    QTest::newRow("dot dot") << "a/.." << "";
    QTest::newRow("dot") << "." << "";
}

void TestFileTransfer::reducedFileName()
{
    QFETCH(QString, offered);
    QFETCH(QString, reduced);
    QCOMPARE(FTReducedFileName(offered), reduced);
}

void TestFileTransfer::progressFigures_data()
{
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("sinceLastMs");
    QTest::addColumn<qint64>("lastTransferred");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("remain");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("raise");

    const qint64 K = 1024;
    // Percent rounds half to even: 1 of 200 is 0.5 and gives 0; 3 of 200 is 1.5 and gives 2; 5 of
    // 200 is 2.5 and gives 2. Remaining time here is 199 bytes at 1 byte per second, which is 199
    // s or 00:03:19.
    QTest::newRow("half rounds down to even") << 1LL << 200LL << false << 1000LL << 1000LL << 0LL << 0 << "00:00:01"
                                              << "00:03:19" << "0.00 KB/s" << true;
    QTest::newRow("one and a half rounds up to even") << 3LL << 200LL << false << 1000LL << 1000LL << 0LL << 2
                                                      << "00:00:01" << "00:01:06" << "0.00 KB/s" << true;
    // 999 ms shows as 00:00:00, so elapsed time is truncated to whole seconds. Remaining is 195
    // bytes at 5 bytes per second, which is 39 s.
    QTest::newRow("two and a half rounds down") << 5LL << 200LL << false << 999LL << 1000LL << 0LL << 2 << "00:00:00"
                                                << "00:00:39" << "0.00 KB/s" << true;
    // The rate uses only the last interval: 512 K minus 256 K in 1000 ms is 256.00 KB/s. The 512 K
    // still to go then takes 2 s.
    QTest::newRow("rate and remaining") << 512 * K << 1024 * K << false << 2000LL << 1000LL << 256 * K << 50
                                        << "00:00:02" << "00:00:02" << "256.00 KB/s" << true;
    // 25 KB over a 2000 ms interval is 12.50 KB/s, so the 75 KB left takes 6 s.
    QTest::newRow("fractional rate") << 25 * K << 100 * K << false << 2000LL << 2000LL << 0LL << 25 << "00:00:02"
                                     << "00:00:06" << "12.50 KB/s" << true;
    // No bytes since the last tick gives a rate of 0, and the remaining time is left empty rather
    // than infinite.
    QTest::newRow("nothing moved: no remaining time") << 10 * K << 100 * K << false << 5000LL << 1000LL << 10 * K
                                                      << 10 << "00:00:05" << "" << "0.00 KB/s" << true;
    // An interval of 0 ms sets Raise to false, so no progress event is sent; remain and rate are
    // then not checked.
    QTest::newRow("no time since last tick: no event") << 10 * K << 100 * K << false << 5000LL << 0LL << 0LL << 10
                                                       << "00:00:05" << "" << "" << false;
    // Hours do not wrap at a day: 90061 s is 25:01:01, and 999999999 bytes at 1 byte per second is
    // 277777:46:39.
    QTest::newRow("hours beyond a day") << 1LL << 1000000000LL << false << 90061000LL << 1000LL << 0LL << 0
                                        << "25:01:01" << "277777:46:39" << "0.00 KB/s" << true;
    QTest::newRow("remaining beyond a day") << 1024LL << 400000000LL * 1024 << false << 1000LL << 1000LL << 0LL << 0
                                            << "00:00:01" << "111111:06:39" << "1.00 KB/s" << true;
    // 64-bit sizes: 1 MiB in the last second is 1024.00 KB/s, and the 3 GiB left at that rate is
    // 3072 s, or 00:51:12.
    QTest::newRow("above 4 GiB") << 3LL * 1024 * 1024 * 1024 << 6LL * 1024 * 1024 * 1024 << false << 1000LL
                                 << 1000LL << 3LL * 1024 * 1024 * 1024 - 1024 * K << 50 << "00:00:01" << "00:51:12"
                                 << "1024.00 KB/s" << true;
    // An empty file shows 0 percent until it is completed, and 100 once it is; the remaining time
    // stays empty in both cases.
    QTest::newRow("empty file before completion") << 0LL << 0LL << false << 1000LL << 1000LL << 0LL << 0
                                                  << "00:00:01" << "" << "0.00 KB/s" << true;
    QTest::newRow("empty file completed") << 0LL << 0LL << true << 1000LL << 1000LL << 0LL << 100 << "00:00:01" << ""
                                          << "0.00 KB/s" << true;
}

void TestFileTransfer::progressFigures()
{
    QFETCH(qint64, transferred);
    QFETCH(qint64, size);
    QFETCH(bool, completed);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, sinceLastMs);
    QFETCH(qint64, lastTransferred);
    const TFTProgressFigures f =
        FTProgress::figures(transferred, size, completed, elapsedMs, sinceLastMs, lastTransferred);
    QTEST(f.Percent, "percent");
    QTEST(f.PassTime, "pass");
    QTEST(f.Raise, "raise");
    // RemainTime and Rate are only meaningful for a raised tick.
    if (f.Raise) {
        QTEST(f.RemainTime, "remain");
        QTEST(f.Rate, "rate");
    }
}

void TestFileTransfer::freshTransferIsByteIdentical_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty file") << "empty.bin" << 0LL;
    QTest::newRow("one byte") << "one.bin" << 1LL;
    // Sizes around 4096 bytes check both sides of a block boundary.
    QTest::newRow("block minus one") << "a.bin" << 4095LL;
    QTest::newRow("one block") << "a.bin" << 4096LL;
    QTest::newRow("block plus one") << "a.bin" << 4097LL;
    QTest::newRow("many blocks") << "big.dat" << 3000000LL;
    QTest::newRow("japanese name") << QString::fromUtf8("ソフト 表.txt") << 10000LL;
}

void TestFileTransfer::freshTransferIsByteIdentical()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    Pair p;
    const QByteArray data = randomBytes(size);
    QVERIFY(writeFile(QDir(p.srcDir).filePath(name), data));

    TFTThread *sjob = nullptr;
    const TFTInfo o = p.startSend(Pair::offer(Sjis::encode(name), size), name, &sjob);
    QVERIFY(p.sender.IsListening());
    TFTThread *rjob = p.receiver.AddReceiveTask(o);
    // The receive job writes to "_INCOMPLETE_" plus the name until the transfer completes.
    QCOMPARE(rjob->LocalPath, QDir(p.saveDir).filePath("_INCOMPLETE_" + name));

    QTRY_COMPARE_WITH_TIMEOUT(p.rRec.count("end"), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);

    QCOMPARE(readFile(QDir(p.saveDir).filePath(name)), data);
    // After completion only the final file remains; the incomplete file was renamed rather than
    // copied.
    QCOMPARE(filesIn(p.saveDir), QStringList{name});
    QCOMPARE(p.rRec.kinds(), (QByteArrayList{"add", "begin", "end"}));
    QCOMPARE(p.sRec.kinds(), (QByteArrayList{"add", "begin", "end"}));
    QCOMPARE(p.sRec.evs.first().mode, int(ftSend));
    QCOMPARE(p.rRec.evs.first().mode, int(ftReceive));

    const Recorder::Ev rEnd = p.rRec.last("end");
    QVERIFY(rEnd.completed);
    QCOMPARE(rEnd.total, size);
    QCOMPARE(rEnd.percent, 100);
    // A completed receive job's LocalPath becomes the final file name.
    QCOMPARE(rjob->LocalPath, QDir(p.saveDir).filePath(name));
    const Recorder::Ev sEnd = p.sRec.last("end");
    QVERIFY(sEnd.completed);
    QCOMPARE(sEnd.total, size);
    QCOMPARE(sEnd.percent, 100);
    QCOMPARE(sjob->Info().ResumePos, 0LL);  // a fresh request carries 0
    // The send job gives up its connection once it has ended.
    QVERIFY(!sjob->HasConnection());
}

void TestFileTransfer::incompleteAndFinalNamesAvoidExistingFiles_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("incomplete");
    QTest::addColumn<QString>("final");
    QTest::newRow("free") << QStringList{} << "_INCOMPLETE_a.txt" << "a.txt";
    // A taken name gets "(1)", "(2)" and so on before the extension. With a.txt and a(1).txt both
    // present, the final name becomes a(2).txt.
    QTest::newRow("incomplete taken") << QStringList{"_INCOMPLETE_a.txt"} << "_INCOMPLETE_a(1).txt" << "a.txt";
    QTest::newRow("final taken") << QStringList{"a.txt"} << "_INCOMPLETE_a.txt" << "a(1).txt";
    QTest::newRow("all taken") << QStringList{"_INCOMPLETE_a.txt", "a.txt", "a(1).txt"} << "_INCOMPLETE_a(1).txt"
                               << "a(2).txt";
}

void TestFileTransfer::incompleteAndFinalNamesAvoidExistingFiles()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, incomplete);
    QFETCH(QString, final);
    Pair p;
    for (const QString &f : existing)
        QVERIFY(writeFile(QDir(p.saveDir).filePath(f), "old " + f.toUtf8()));
    const QByteArray data = randomBytes(20000);
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), data));

    const TFTInfo o = p.startSend(Pair::offer("a.txt", data.size()), "a.txt");
    p.receiver.AddReceiveTask(o);
    // The first event is add, which records the incomplete path chosen when the task was added.
    QCOMPARE(p.rRec.evs.first().localPath, QDir(p.saveDir).filePath(incomplete));
    QTRY_COMPARE_WITH_TIMEOUT(p.rRec.count("end"), 1, Timeout);

    QVERIFY(p.rRec.last("end").completed);
    QCOMPARE(readFile(QDir(p.saveDir).filePath(final)), data);
    // The incomplete name is gone after completion, unless the row created a file by that name
    // beforehand, which must stay untouched.
    QVERIFY(!QFile::exists(QDir(p.saveDir).filePath(incomplete)) || existing.contains(incomplete));
    for (const QString &f : existing)
        QCOMPARE(readFile(QDir(p.saveDir).filePath(f)), "old " + f.toUtf8());
    // Exactly one new file: the received one.
    QCOMPARE(filesIn(p.saveDir).size(), existing.size() + 1);
}

void TestFileTransfer::resumeFromPartialFile()
{
    Pair p;
    const QByteArray data = randomBytes(50000);
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), data));
    // The partial file may live anywhere; completion moves it into the save folder.
    const QString partial = p.tmp.filePath("elsewhere.part");
    QVERIFY(writeFile(partial, data.left(1000)));

    TFTThread *sjob = nullptr;
    TFTInfo o = p.startSend(Pair::offer("a.txt", data.size()), "a.txt", &sjob);
    // 1000 bytes held, so the request asks from position 1001.
    o.ResumePos = QFileInfo(partial).size() + 1;
    TFTThread *rjob = p.receiver.AddReceiveTask(o, partial);
    QCOMPARE(rjob->LocalPath, partial);
    QTRY_COMPARE_WITH_TIMEOUT(p.rRec.count("end"), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);

    QCOMPARE(sjob->Info().ResumePos, 1001LL);  // what the request carried
    QVERIFY(p.rRec.last("end").completed);
    // The end total counts the held bytes too, so it is the full 50000 rather than only the 49000
    // sent.
    QCOMPARE(p.rRec.last("end").total, qint64(data.size()));
    QVERIFY(p.sRec.last("end").completed);
    QCOMPARE(readFile(QDir(p.saveDir).filePath("a.txt")), data);
    QVERIFY(!QFile::exists(partial));
}

void TestFileTransfer::senderStartsAtResumePosition_data()
{
    QTest::addColumn<qint64>("resume");
    QTest::addColumn<qint64>("from");  // -1: nothing after OK
    QTest::addColumn<bool>("completed");
    QTest::newRow("fresh") << 0LL << 0LL << true;
    // ResumePos 0 and 1 both start at byte 0. 1001 starts at byte 1000, and 10001 means everything
    // is held, so only OK is sent and the job still completes.
    QTest::newRow("nothing held") << 1LL << 0LL << true;
    QTest::newRow("1000 held") << 1001LL << 1000LL << true;
    QTest::newRow("all held") << 10001LL << 10000LL << true;
    // A negative position is served as a fresh request from byte 0.
    QTest::newRow("negative reads from the start") << -5LL << 0LL << true;
    // A position past the end still gets OK, but no data follows and the job ends without
    // completing.
    QTest::newRow("beyond the end") << 20000LL << -1LL << false;
}

void TestFileTransfer::senderStartsAtResumePosition()
{
    QFETCH(qint64, resume);
    QFETCH(qint64, from);
    QFETCH(bool, completed);
    Pair p;
    const QByteArray data = randomBytes(10000);
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), data));
    TFTThread *sjob = nullptr;
    const TFTInfo o = p.startSend(Pair::offer("a.txt", data.size()), "a.txt", &sjob);

    bool closed = false;
    const QByteArray got = fetch(o.Port, requestBytes("bob", o.Key, resume), TFTRequest::Size, &closed);
    QVERIFY(closed);
    // Every row that is served gets the OK line first, then the file from the requested byte.
    QCOMPARE(got, "OK\r\n" + (from < 0 ? QByteArray() : data.mid(from)));
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);
    QCOMPARE(p.sRec.last("end").completed, completed);
    // The send job keeps the position exactly as the request carried it, including a negative one.
    QCOMPARE(sjob->Info().ResumePos, resume);
}

void TestFileTransfer::above4GiBResumes()
{
    // Sparse files: the first 4 GiB are a hole on both sides, so only the tail moves.
    Pair p;
    // 4 GiB plus 5 does not fit in 32 bits, so the resume position and the totals must carry
    // 64-bit values.
    const qint64 held = 4LL * 1024 * 1024 * 1024 + 5;
    const QByteArray tail = randomBytes(9000);
    const qint64 size = held + tail.size();
    {
        QFile f(QDir(p.srcDir).filePath("huge.img"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.seek(held));
        QCOMPARE(f.write(tail), qint64(tail.size()));
    }
    const QString partial = QDir(p.saveDir).filePath("_INCOMPLETE_huge.img");
    {
        QFile f(partial);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Resizing creates the partial file as all zero bytes, standing in for held data without
        // writing 4 GiB.
        QVERIFY(f.resize(held));
    }
    TFTThread *sjob = nullptr;
    TFTInfo o = p.startSend(Pair::offer("huge.img", size), "huge.img", &sjob);
    o.ResumePos = held + 1;
    p.receiver.AddReceiveTask(o, partial);
    QTRY_COMPARE_WITH_TIMEOUT(p.rRec.count("end"), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);

    QCOMPARE(sjob->Info().ResumePos, held + 1);
    QCOMPARE(p.sRec.last("end").total, size);
    QVERIFY(p.sRec.last("end").completed);
    const Recorder::Ev end = p.rRec.last("end");
    QVERIFY(end.completed);
    QCOMPARE(end.total, size);
    QCOMPARE(end.percent, 100);
    QFile f(QDir(p.saveDir).filePath("huge.img"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.size(), size);
    // The last 5 held bytes are zero on both sides, and the tail that was actually sent follows
    // them exactly.
    QVERIFY(f.seek(held - 5));
    QCOMPARE(f.read(5), QByteArray(5, '\0'));
    QCOMPARE(f.readAll(), tail);
}

void TestFileTransfer::receiveAgainstScriptedSender_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("leftFile");     // file left in the save folder, empty: none
    QTest::addColumn<QByteArray>("leftBytes");

    const QByteArray d = randomBytes(5000);
    QTest::newRow("data together with OK") << "OK\r\n" + d << 5000LL << true << true << "a.txt" << d;
    // Lines are skipped until one is exactly "OK" followed by CRLF; "HELLO" and "OK " with a
    // trailing space do not count.
    QTest::newRow("lines before OK ignored") << "HELLO\r\nOK \r\nOK\r\n" + d << 5000LL << true << true << "a.txt"
                                             << d;
    // Everything after the first OK line is file data, even when it looks like further lines: 8
    // bytes here.
    QTest::newRow("data looking like lines") << QByteArray("OK\r\nOK\r\nxx\r\n") << 8LL << true << true << "a.txt"
                                             << QByteArray("OK\r\nxx\r\n");
    QTest::newRow("cut mid-transfer keeps partial") << "OK\r\n" + d.left(3000) << 5000LL << true << false
                                                    << "_INCOMPLETE_a.txt" << d.left(3000);
    // 5000 bytes against an offer of 4999 is not a completed transfer; all 5000 stay in the
    // incomplete file.
    QTest::newRow("more than offered is not complete") << "OK\r\n" + d << 4999LL << true << false
                                                       << "_INCOMPLETE_a.txt" << d;
    // OK with no data before the close leaves no file behind in the save folder.
    QTest::newRow("closed after OK, no data") << QByteArray("OK\r\n") << 5000LL << true << false << ""
                                              << QByteArray();
    QTest::newRow("closed without OK") << QByteArray() << 5000LL << false << false << "" << QByteArray();
    QTest::newRow("empty file closed without OK") << QByteArray() << 0LL << false << false << "" << QByteArray();
    QTest::newRow("empty file after OK") << QByteArray("OK\r\n") << 0LL << true << true << "a.txt" << QByteArray();
    // "OK" without CRLF is never accepted as a line, so the job ends without a begin event.
    QTest::newRow("unterminated garbage") << QByteArray("OK") << 2LL << false << false << "" << QByteArray();
}

void TestFileTransfer::receiveAgainstScriptedSender()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, size);
    QFETCH(bool, begun);
    QFETCH(bool, completed);
    QFETCH(QString, leftFile);
    QFETCH(QByteArray, leftBytes);

    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.path();
    rec.attach(man);
    ScriptedSender peer;
    peer.reply = reply;
    const TFTInfo o = peer.offer("a.txt", size);
    TFTThread *job = man.AddReceiveTask(o);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("end"), 1, Timeout);

    // A fresh receive sends receiver bob, the offer's key and resume position 0.
    QCOMPARE(peer.request, requestBytes("bob", o.Key, 0));
    QCOMPARE(rec.kinds(), begun ? (QByteArrayList{"add", "begin", "end"}) : (QByteArrayList{"add", "end"}));
    const Recorder::Ev end = rec.last("end");
    QCOMPARE(end.completed, completed);
    QCOMPARE(end.total, qint64(leftBytes.size()));
    // The end percent must match the shared percent function for the bytes kept, the offered size
    // and the completed flag.
    QCOMPARE(end.percent, FTProgress::percent(leftBytes.size(), size, completed));
    QVERIFY(!job->HasConnection());
    QCOMPARE(filesIn(tmp.path()), leftFile.isEmpty() ? QStringList() : QStringList{leftFile});
    if (!leftFile.isEmpty())
        QCOMPARE(readFile(tmp.filePath(leftFile)), leftBytes);
    // Waits a little longer to make sure no second end report follows.
    QTest::qWait(50);
    QCOMPARE(rec.count("end"), 1);
}

void TestFileTransfer::unreachableSenderEndsReceiveWithoutFile()
{
    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.path();
    rec.attach(man);
    quint16 port;
    {
        QTcpServer closed;  // a port that was free a moment ago and is closed now
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // The listener is destroyed when the block ends, so a connection to this port is refused.
        port = closed.serverPort();
    }
    TFTInfo o = Pair::offer("a.txt", 0);
    o.SenderAddress = "127.0.0.1";
    o.Port = port;
    man.AddReceiveTask(o);
    TFTInfo noPort = o;
    noPort.FileName = "b.txt";
    // 70000 is outside the 16-bit port range, so this job can never connect.
    noPort.Port = 70000;
    man.AddReceiveTask(noPort);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("end"), 2, Timeout);
    // Neither job reaches begin; each one ends straight after being added.
    QCOMPARE(rec.kinds(), (QByteArrayList{"add", "add", "end", "end"}));
    for (const Recorder::Ev &e : rec.evs)
        QVERIFY(!e.completed);  // an empty offer is not "received" when nothing connected
    QCOMPARE(filesIn(tmp.path()), QStringList());
}

void TestFileTransfer::resumeFileKeptWhenNothingArrives_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("1000 bytes, no OK") << randomBytes(1000) << QByteArray();
    QTest::newRow("1000 bytes, OK then close") << randomBytes(1000) << QByteArray("OK\r\n");
    QTest::newRow("empty resume file") << QByteArray() << QByteArray("OK\r\n");
}

void TestFileTransfer::resumeFileKeptWhenNothingArrives()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, reply);
    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.filePath("save");
    QDir().mkpath(man.SaveDir);
    rec.attach(man);
    const QString partial = tmp.filePath("mine.part");
    QVERIFY(writeFile(partial, held));
    ScriptedSender peer;
    peer.reply = reply;
    TFTInfo o = peer.offer("a.txt", 5000);
    // Asks from one past the held bytes: 1001 for the 1000-byte rows, and 1 for the empty file.
    o.ResumePos = held.size() + 1;
    man.AddReceiveTask(o, partial);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("end"), 1, Timeout);
    QCOMPARE(TFTRequest::fromBytes(peer.request).ResumePos, qint64(held.size() + 1));
    QVERIFY(!rec.last("end").completed);
    // The end total reports only the held bytes, and the partial file outside the save folder
    // keeps exactly those bytes.
    QCOMPARE(rec.last("end").total, qint64(held.size()));
    QCOMPARE(readFile(partial), held);
    QCOMPARE(filesIn(man.SaveDir), QStringList());
}

void TestFileTransfer::namesWithFoldersLandInSaveDir_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::newRow("parent folders, backslash") << QByteArray("..\\..\\evil.txt");
    QTest::newRow("parent folders, slash") << QByteArray("../../evil.txt");
    QTest::newRow("absolute") << QByteArray("/tmp/evil.txt");
    QTest::newRow("drive") << QByteArray("C:evil.txt");
    QTest::newRow("sub folders") << QByteArray("sub\\dir/evil.txt");
}

void TestFileTransfer::namesWithFoldersLandInSaveDir()
{
    QFETCH(QByteArray, offered);
    QTemporaryDir tmp;
    // The save folder is nested two levels deep, so the checks below can see whether any file
    // appeared in a parent folder.
    const QString save = tmp.filePath("a/b/save");
    QVERIFY(QDir().mkpath(save));
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = save;
    rec.attach(man);
    ScriptedSender peer;
    peer.reply = "OK\r\nhello";
    TFTThread *job = man.AddReceiveTask(peer.offer(offered, 5));
    // The folder parts of the offered name are dropped before the incomplete name is made.
    QCOMPARE(job->LocalPath, QDir(save).filePath("_INCOMPLETE_evil.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("end"), 1, Timeout);
    QVERIFY(rec.last("end").completed);
    QCOMPARE(filesIn(save), QStringList{"evil.txt"});
    QCOMPARE(readFile(QDir(save).filePath("evil.txt")), QByteArray("hello"));
    QCOMPARE(filesIn(tmp.filePath("a")), QStringList());
    QCOMPARE(filesIn(tmp.filePath("a/b")), QStringList());
    QCOMPARE(filesIn(tmp.path()), QStringList());
}

void TestFileTransfer::emptyNameRefused_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("folder only") << QByteArray("dir\\");
    QTest::newRow("drive only") << QByteArray("C:");
    QTest::newRow("parent") << QByteArray("..");
    QTest::newRow("folder then parent") << QByteArray("a/..");
}

void TestFileTransfer::emptyNameRefused()
{
    QFETCH(QByteArray, offered);
    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.path();
    rec.attach(man);
    ScriptedSender peer;
    QString message;
    try {
        // The refusal comes as an exception from AddReceiveTask itself; message stays empty if
        // none is thrown.
        man.AddReceiveTask(peer.offer(offered, 10));
    } catch (const EZWFTException &e) {
        message = e.message();
    }
    QVERIFY(message.contains("file name is empty"));
    // Nothing was created: no job, no event, no connection to the peer and no file.
    QVERIFY(man.Jobs().isEmpty());
    QVERIFY(rec.evs.isEmpty());
    QTest::qWait(50);
    QCOMPARE(peer.connections, 0);
    QCOMPARE(filesIn(tmp.path()), QStringList());
}

void TestFileTransfer::fileErrorsRaiseBeforeAnyJob()
{
    Pair p;
    bool raised = false;
    try {
        // A source that does not exist is refused before any job exists, and the listening socket
        // is not opened for it.
        p.sender.AddSendTask(Pair::offer(Sjis::encode(QDir(p.srcDir).filePath("missing.bin")), 10));
    } catch (const EZWFTException &) {
        raised = true;
    }
    QVERIFY(raised);
    QVERIFY(!p.sender.IsListening());

    raised = false;
    try {
        p.sender.AddSendTask(Pair::offer(Sjis::encode(p.srcDir), 10));  // a folder is no file
    } catch (const EZWFTException &) {
        raised = true;
    }
    QVERIFY(raised);

    ScriptedSender peer;
    p.receiver.SaveDir = p.tmp.filePath("no/such/folder");
    raised = false;
    try {
        // A save folder that does not exist is refused.
        p.receiver.AddReceiveTask(peer.offer("a.txt", 10));
    } catch (const EZWFTException &) {
        raised = true;
    }
    QVERIFY(raised);

    p.receiver.SaveDir = p.saveDir;
    raised = false;
    try {
        TFTInfo o = peer.offer("a.txt", 10);
        o.ResumePos = 5;
        // A resume with a partial file that does not exist is refused.
        p.receiver.AddReceiveTask(o, p.tmp.filePath("missing.part"));
    } catch (const EZWFTException &) {
        raised = true;
    }
    QVERIFY(raised);

    QVERIFY(p.sender.Jobs().isEmpty());
    QVERIFY(p.receiver.Jobs().isEmpty());
    QVERIFY(p.sRec.evs.isEmpty());
    QVERIFY(p.rRec.evs.isEmpty());
    QTest::qWait(50);
    // No refused receive task ever connected to the peer.
    QCOMPARE(peer.connections, 0);
    QCOMPARE(filesIn(p.saveDir), QStringList());
}

void TestFileTransfer::mismatchedRequestRefusedWithoutAnswer_data()
{
    QTest::addColumn<QByteArray>("receiver");
    // "lower" stands for the offer's key in lower case; any other value is sent as it is.
    QTest::addColumn<QByteArray>("key");  // "*" = the offer's key
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("served");
    // A chunk size of 62 sends the whole request at once; 5 splits it into small pieces, which the
    // sender must join.
    QTest::newRow("right key, other receiver") << QByteArray("carol") << QByteArray("*") << 62 << false;
    QTest::newRow("right receiver, other key") << QByteArray("bob") << QByteArray("0123456789ABCDEF0123456789ABCDEF")
                                               << 62 << false;
    QTest::newRow("key in other case") << QByteArray("bob") << QByteArray("lower") << 62 << false;
    QTest::newRow("empty key") << QByteArray("bob") << QByteArray() << 62 << false;
    QTest::newRow("receiver differs in case") << QByteArray("BOB") << QByteArray("*") << 62 << false;
    QTest::newRow("right request") << QByteArray("bob") << QByteArray("*") << 62 << true;
    QTest::newRow("right request in pieces") << QByteArray("bob") << QByteArray("*") << 5 << true;
}

void TestFileTransfer::mismatchedRequestRefusedWithoutAnswer()
{
    QFETCH(QByteArray, receiver);
    QFETCH(QByteArray, key);
    QFETCH(int, chunk);
    QFETCH(bool, served);
    Pair p;
    const QByteArray data = randomBytes(9000);
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), data));
    TFTThread *sjob = nullptr;
    const TFTInfo o = p.startSend(Pair::offer("a.txt", data.size()), "a.txt", &sjob);
    // Key and receiver are compared exactly, case included, and an empty key is refused.
    if (key == "*")
        key = o.Key;
    else if (key == "lower")
        key = o.Key.toLower();

    bool closed = false;
    const QByteArray got = fetch(o.Port, requestBytes(receiver, key, 0), chunk, &closed);
    QVERIFY(closed);
    if (served) {
        QCOMPARE(got, "OK\r\n" + data);
        QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);
        return;
    }
    // A request that does not match gets no bytes at all; the sender just closes.
    QCOMPARE(got, QByteArray());
    QCOMPARE(p.sRec.kinds(), QByteArrayList{"add"});  // the job was not touched
    QVERIFY(!sjob->HasConnection());
    // ... and still serves its own receiver.
    QCOMPARE(fetch(o.Port, requestBytes("bob", o.Key, 0)), "OK\r\n" + data);
    QTRY_VERIFY_WITH_TIMEOUT(p.sRec.last("end").completed, Timeout);
}

void TestFileTransfer::endedJobNeverMatchedAgain()
{
    Pair p;
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), "abc"));
    const TFTInfo o = p.startSend(Pair::offer("a.txt", 3), "a.txt");
    QCOMPARE(fetch(o.Port, requestBytes("bob", o.Key, 0)), QByteArray("OK\r\nabc"));
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 1, Timeout);
    bool closed = false;
    // Once a job has ended, its key no longer matches: the connection closes with no bytes and no
    // second end event.
    QCOMPARE(fetch(o.Port, requestBytes("bob", o.Key, 0), TFTRequest::Size, &closed), QByteArray());
    QVERIFY(closed);
    QCOMPARE(p.sRec.count("end"), 1);
}

void TestFileTransfer::twoSendJobsShareListeningSocket()
{
    Pair p;
    const QByteArray one = randomBytes(70000, 1), two = randomBytes(30000, 2);
    QVERIFY(writeFile(QDir(p.srcDir).filePath("one.bin"), one));
    QVERIFY(writeFile(QDir(p.srcDir).filePath("two.bin"), two));
    const TFTInfo o1 = p.startSend(Pair::offer("one.bin", one.size(), "bob"), "one.bin");
    const quint16 port = p.sender.ListeningPort();
    const TFTInfo o2 = p.startSend(Pair::offer("two.bin", two.size(), "carol"), "two.bin");
    // A second send task reuses the same listening port. Requests are told apart by receiver and
    // key, not by port.
    QCOMPARE(p.sender.ListeningPort(), port);
    QCOMPARE(o2.Port, o1.Port);

    // A second receiving side for carol; the later offer is fetched first.
    Recorder carolRec;
    TZWFTManager carol;
    carol.SaveDir = p.tmp.filePath("carol");
    QDir().mkpath(carol.SaveDir);
    carolRec.attach(carol);
    // Carol's later offer is fetched first, so the order of service does not follow the order in
    // which tasks were added.
    carol.AddReceiveTask(o2);
    QTRY_COMPARE_WITH_TIMEOUT(carolRec.count("end"), 1, Timeout);
    p.receiver.AddReceiveTask(o1);
    QTRY_COMPARE_WITH_TIMEOUT(p.rRec.count("end"), 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("end"), 2, Timeout);

    QCOMPARE(readFile(QDir(p.saveDir).filePath("one.bin")), one);
    QCOMPARE(readFile(QDir(carol.SaveDir).filePath("two.bin")), two);
    QCOMPARE(p.sender.Jobs().size(), 2);
    for (TFTThread *j : p.sender.Jobs())
        QVERIFY(j->Completed);
}

void TestFileTransfer::listenFailureReportedJobWaits()
{
    QTcpServer occupier;
    // Holding the port on all IPv4 addresses makes the manager's listen on it fail.
    QVERIFY(occupier.listen(QHostAddress::AnyIPv4, 0));
    Pair p;
    p.sender.ListenPort = occupier.serverPort();
    QStringList errors;
    p.sender.OnListenError = [&](TZWFTManager *m, const QString &text) {
        QCOMPARE(m, &p.sender);
        errors << text;
    };
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), "abc"));
    TFTThread *job = nullptr;
    p.startSend(Pair::offer("a.txt", 3), "a.txt", &job);
    // The expected error text is a fixed Japanese message that names the port, with its CRLF line
    // breaks written out exactly.
    const QString expected = QString::fromUtf8("ポート: ") + QString::number(occupier.serverPort()) +
                             QString::fromUtf8(" が使えません。\r\n\r\n別のファイル転送ポートを設定し直してください\r\n。");
    QCOMPARE(errors, QStringList{expected});
    QVERIFY(!p.sender.IsListening());
    // The job stays queued after the failure and is only reported as added.
    QCOMPARE(p.sender.Jobs(), QList<TFTThread *>{job});
    QCOMPARE(p.sRec.kinds(), QByteArrayList{"add"});

    // Once the port is free, the next send job opens it and the waiting job is served too.
    const quint16 port = occupier.serverPort();
    occupier.close();
    QVERIFY(writeFile(QDir(p.srcDir).filePath("b.txt"), "de"));
    const TFTInfo o2 = p.startSend(Pair::offer("b.txt", 2), "b.txt");
    // The next send task opens the freed port without another error, and the job that had been
    // waiting is served through it.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(p.sender.ListeningPort(), port);
    QCOMPARE(fetch(port, requestBytes("bob", job->Info().Key, 0)), QByteArray("OK\r\nabc"));
    QCOMPARE(fetch(port, requestBytes("bob", o2.Key, 0)), QByteArray("OK\r\nde"));
}

void TestFileTransfer::cancelWaitingSendJob()
{
    Pair p;
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.txt"), "abc"));
    TFTThread *job = nullptr;
    const TFTInfo o = p.startSend(Pair::offer("a.txt", 3), "a.txt", &job);
    QPointer<TFTThread> watch(job);
    // Cancelling a job that has no connection reports its end at once, inside this call.
    p.sender.CancelTask(job);

    QCOMPARE(p.sRec.kinds(), (QByteArrayList{"add", "end"}));
    QVERIFY(p.sRec.last("end").cancelled);
    QVERIFY(!p.sRec.last("end").completed);
    QVERIFY(p.sender.Jobs().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), Timeout);  // released
    // The listening socket stays open after the cancel, and the cancelled key gets no answer.
    QVERIFY(p.sender.IsListening());

    bool closed = false;
    QCOMPARE(fetch(o.Port, requestBytes("bob", o.Key, 0), TFTRequest::Size, &closed), QByteArray());
    QVERIFY(closed);
    QCOMPARE(p.sRec.count("end"), 1);
}

void TestFileTransfer::cancelTransferringReceiveJob()
{
    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.path();
    rec.attach(man);
    ScriptedSender peer;
    peer.reply = "OK\r\n" + randomBytes(100);
    peer.closeAfterReply = false;
    TFTThread *job = man.AddReceiveTask(peer.offer("a.txt", 5000));
    // The peer stays connected, so the job is still transferring when it is cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(job->Transferred, 100LL, Timeout);

    man.CancelTask(job);
    // Both end reports run inside the call: the closing one, then the cancel.
    QCOMPARE(rec.kinds(), (QByteArrayList{"add", "begin", "end", "end"}));
    QVERIFY(!rec.evs[2].cancelled);
    QVERIFY(rec.evs[3].cancelled);
    QCOMPARE(rec.evs[3].total, 100LL);
    // 100 of 5000 bytes is 2 percent.
    QCOMPARE(rec.evs[3].percent, 2);
    QVERIFY(man.Jobs().isEmpty());
    // A cancelled receive keeps its incomplete file, holding the 100 bytes that came after the OK
    // line.
    QCOMPARE(filesIn(tmp.path()), QStringList{"_INCOMPLETE_a.txt"});
    QCOMPARE(readFile(tmp.filePath("_INCOMPLETE_a.txt")), peer.reply.mid(4));
    QTRY_COMPARE_WITH_TIMEOUT(peer.peer->state(), QAbstractSocket::UnconnectedState, Timeout);
    QCOMPARE(rec.count("end"), 2);
}

void TestFileTransfer::cancelTransferringSendJob()
{
    Pair p;
    // Far more than the socket buffers of both ends hold.
    const QByteArray data(48 * 1024 * 1024, 'x');
    QVERIFY(writeFile(QDir(p.srcDir).filePath("a.bin"), data));
    TFTThread *job = nullptr;
    const TFTInfo o = p.startSend(Pair::offer("a.bin", data.size()), "a.bin", &job);
    // A receiver that asks and then does not read: the sender stalls mid-file.
    QTcpSocket slow;
    // A 4096-byte read buffer stops this socket reading early, so the sender's writes back up and
    // the transfer stalls.
    slow.setReadBufferSize(4096);
    slow.connectToHost(QHostAddress::LocalHost, o.Port);
    QVERIFY(slow.waitForConnected(Timeout));
    slow.write(requestBytes("bob", o.Key, 0));
    QTRY_COMPARE_WITH_TIMEOUT(p.sRec.count("begin"), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(job->Transferred > 0, Timeout);

    p.sender.CancelTask(job);
    QCOMPARE(p.sRec.kinds(), (QByteArrayList{"add", "begin", "end", "end"}));
    QVERIFY(!p.sRec.evs[2].cancelled);
    QVERIFY(!p.sRec.evs[2].completed);
    QVERIFY(p.sRec.evs[3].cancelled);
    // The cancel came mid-file, so the total is less than the full size.
    QVERIFY(p.sRec.evs[3].total < data.size());
    QVERIFY(p.sender.Jobs().isEmpty());
    // The receiver sees the connection end once it reads what was queued.
    slow.setReadBufferSize(0);
    QTRY_VERIFY_WITH_TIMEOUT((slow.readAll(), slow.state() == QAbstractSocket::UnconnectedState), Timeout);
}

void TestFileTransfer::progressTicksWhileDataFlows()
{
    QTemporaryDir tmp;
    Recorder rec;
    TZWFTManager man;
    man.SaveDir = tmp.path();
    // Ticks every 50 ms, so at least two arrive while the peer holds back the rest of the file.
    man.ProgressInterval = 50;
    rec.attach(man);
    ScriptedSender peer;
    const QByteArray data = randomBytes(8192);
    peer.reply = "OK\r\n" + data.left(2048);
    peer.closeAfterReply = false;
    TFTThread *job = man.AddReceiveTask(peer.offer("a.txt", data.size()));
    QTRY_VERIFY_WITH_TIMEOUT(rec.count("progress") >= 2, Timeout);

    QVERIFY(job->OnUpdate != nullptr);
    const Recorder::Ev first = rec.evs[2];
    QCOMPARE(first.kind, QByteArray("progress"));
    QCOMPARE(first.job, job);
    // The first tick sees the 2048 bytes that came with the OK line, which is 25 percent of 8192.
    QCOMPARE(first.total, 2048LL);
    QCOMPARE(first.percent, 25);
    QCOMPARE(first.passTime, QString("00:00:00"));
    QVERIFY(first.rate.endsWith(" KB/s"));
    QVERIFY2(!first.remainTime.isEmpty(), "data moved during the first tick");
    // Later ticks without new data: rate 0, no remaining time.
    const Recorder::Ev later = rec.last("progress");
    // The later ticks saw no new bytes, so the rate is 0 and the remaining time is empty, matching
    // the progressFigures rows.
    QCOMPARE(later.rate, QString("0.00 KB/s"));
    QCOMPARE(later.remainTime, QString());
    QCOMPARE(job->Percent, 25);

    peer.peer->write(data.mid(2048));
    peer.peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("end"), 1, Timeout);
    QCOMPARE(rec.last("end").percent, 100);
    const int ticks = rec.count("progress");
    QTest::qWait(200);
    // The event list ends with end, so no tick comes after the job has ended.
    QCOMPARE(rec.count("progress"), ticks);  // the timer stopped with the job
    QCOMPARE(rec.evs.last().kind, QByteArray("end"));
    QCOMPARE(readFile(tmp.filePath("a.txt")), data);
}

void TestFileTransfer::managersDestroyedMidTransfer()
{
    // Closing the program with transfers running: no event, no crash, the partial file stays.
    QTemporaryDir tmp;
    Recorder sRec, rRec;
    auto sender = std::make_unique<TZWFTManager>();
    auto receiver = std::make_unique<TZWFTManager>();
    sender->ListenPort = 0;
    receiver->SaveDir = tmp.path();
    sRec.attach(*sender);
    rRec.attach(*receiver);
    const QByteArray data(48 * 1024 * 1024, 'z');
    QVERIFY(writeFile(tmp.filePath("a.bin"), data));
    TFTInfo o = Pair::offer("b.bin", data.size());
    o.FileName = Sjis::encode(tmp.filePath("a.bin"));
    sender->AddSendTask(o);
    // A connection that never completes its request.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, sender->ListeningPort());
    QVERIFY(idle.waitForConnected(Timeout));
    // Five bytes fall short of a full request, so this connection never matches any job.
    idle.write("short");
    o.FileName = "b.bin";
    o.SenderAddress = "127.0.0.1";
    o.Port = sender->ListeningPort();
    TFTThread *job = receiver->AddReceiveTask(o);
    QTRY_VERIFY_WITH_TIMEOUT(job->Transferred > 0, Timeout);

    const int events = int(sRec.evs.size() + rRec.evs.size());
    // Destroying the managers mid-transfer sends no further events; the receiver goes first, then
    // the sender.
    receiver.reset();
    sender.reset();
    QTest::qWait(100);
    QCOMPARE(int(sRec.evs.size() + rRec.evs.size()), events);
    // The incomplete file stays on disk with the bytes that had already arrived.
    QVERIFY(QFileInfo(tmp.filePath("_INCOMPLETE_b.bin")).size() > 0);
    // The sender's teardown also closes the connection that never finished its request.
    QTRY_VERIFY_WITH_TIMEOUT((idle.readAll(), idle.state() == QAbstractSocket::UnconnectedState), Timeout);
}

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
