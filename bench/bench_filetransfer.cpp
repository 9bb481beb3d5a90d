// Throughput of a direct file transfer: one file sent from one transfer
// manager to another over loopback, both in this process's event loop.
//
//   bench_filetransfer [--size MiB (default 1024)] [--dir FOLDER] [--source FILE] [--verify]
// --source sends an existing file instead of a generated one, so the same file
// can be copied with bench/socat_copy.sh for comparison.
#include "ZWFileTransfer.h"
#include "ZWMisc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Writes exactly size bytes of pseudo-random data in chunks of 1 MiB, and cuts the last chunk
// short. For 2.5 MiB it writes 1 MiB, 1 MiB, then 0.5 MiB. The fixed seed gives the same content
// on every run. It returns false when the file cannot be opened or a write comes up short.
bool makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator gen(42);
    // 1 << 18 words of 4 bytes each is 1048576 bytes.
    QList<quint32> words(1 << 18);  // 1 MiB
    for (qint64 left = size; left > 0;) {
        gen.fillRange(words.data(), words.size());
        // The chunk is the smaller of what is left and the whole buffer, so the file never goes
        // past size.
        const qint64 n = qMin<qint64>(left, qint64(words.size()) * 4);
        if (f.write(reinterpret_cast<const char *>(words.constData()), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Gives the hex SHA-256 of the file, or an empty array when it cannot be opened or read.
QByteArray digest(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return QByteArray();
    return h.result().toHex();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Sends one file between two transfer managers over loopback."));
    cli.addHelpOption();
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("File size in MiB (default 1024)."),
                                     QStringLiteral("MiB"), QStringLiteral("1024"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"), QStringLiteral("Work folder (default: temporary folder)."),
                                    QStringLiteral("folder"), QDir::tempPath());
    const QCommandLineOption sourceOpt(QStringLiteral("source"),
                                       QStringLiteral("Send this existing file instead of a generated one."),
                                       QStringLiteral("file"));
    const QCommandLineOption verifyOpt(QStringLiteral("verify"), QStringLiteral("Compare both files afterwards."));
    cli.addOptions({sizeOpt, dirOpt, sourceOpt, verifyOpt});
    cli.process(app);
    const bool verify = cli.isSet(verifyOpt);
    const QString given = cli.value(sourceOpt);
    const qint64 mib = cli.value(sizeOpt).toLongLong();
    // The size counts only for a generated file. A text that is not a number reads as 0 and is
    // refused here.
    if (given.isEmpty() && mib <= 0) {
        std::fprintf(stderr, "--size must be a positive number of MiB\n");
        return 2;
    }
    // QTemporaryDir fills in the XXXXXX itself. By default it removes the folder, with the
    // generated and received files, when tmp goes out of scope.
    QTemporaryDir tmp(QDir(cli.value(dirOpt)).filePath(QStringLiteral("bench-XXXXXX")));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    const QString source = given.isEmpty() ? tmp.filePath(QStringLiteral("source.bin")) : given;
    // With --source the size is the existing file's size. The isFile check below exits before a
    // missing file's size of 0 could be used.
    const qint64 size = given.isEmpty() ? mib * 1024 * 1024 : QFileInfo(given).size();
    const QString saveDir = tmp.filePath(QStringLiteral("save"));
    QDir().mkpath(saveDir);
    if (given.isEmpty()) {
        std::printf("preparing %lld MiB in %s\n", static_cast<long long>(mib), qPrintable(tmp.path()));
        if (!makeFile(source, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 1;
        }
    } else if (!QFileInfo(given).isFile()) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(given));
        return 2;
    }

    // The sender has ListenPort set to 0. The receiver does not get that value; it gets whatever
    // ListeningPort() reports after the send task is added.
    TZWFTManager sender, receiver;
    sender.ListenPort = 0;
    receiver.SaveDir = saveDir;
    QElapsedTimer clock;
    bool received = false, sent = false, completed = false;
    qint64 total = 0;
    // Timing starts when the receiver begins, so generating the file and setting up are left out.
    // When this never fires, the whole run is timed instead.
    receiver.OnTransBegin = [&](TFTThread *, TFTMode) { clock.start(); };
    // Records the byte count and whether the job completed. The loop quits only once both ends
    // have reported their end, in either order.
    receiver.OnTransEnd = [&](TFTThread *job, qint64 t, int) {
        received = true;
        completed = job->Completed;
        total = t;
        if (sent)
            app.quit();
    };
    sender.OnTransEnd = [&](TFTThread *, qint64, int) {
        sent = true;
        if (received)
            app.quit();
    };
    // app.exit(1) makes exec() return non-zero, and main then returns 1.
    sender.OnListenError = [&](TZWFTManager *, const QString &) {
        std::fprintf(stderr, "cannot listen\n");
        app.exit(1);
    };

    TFTInfo offer;
    offer.SenderID = "alice";
    offer.ReceiverID = "bob";
    // Both tasks are given this same key, because the sender's task is added from the offer before
    // it is changed for the receiving side.
    offer.Key = NewTransferKey();
    offer.FileName = QFile::encodeName(source);
    offer.FileSize = size;
    QElapsedTimer whole;
    whole.start();
    sender.AddSendTask(offer, source);
    // The receiving side's copy of the offer names the file received.bin in SaveDir. The --verify
    // comparison reads the file under that name.
    offer.FileName = "received.bin";
    offer.SenderAddress = "127.0.0.1";
    offer.Port = sender.ListeningPort();
    receiver.AddReceiveTask(offer);
    if (app.exec() != 0)
        return 1;
    const double seconds = (clock.isValid() ? clock.nsecsElapsed() : whole.nsecsElapsed()) / 1e9;

    // Both checks are needed: the job must be marked Completed and the count must equal the source
    // size.
    if (!completed || total != size) {
        std::fprintf(stderr, "transfer incomplete: %lld of %lld bytes\n", static_cast<long long>(total),
                     static_cast<long long>(size));
        return 1;
    }
    // MB/s uses 10^6 and MiB/s uses 2^20. For example, 1073741824 bytes in 2 s gives 536.9 MB/s
    // and 512.0 MiB/s.
    std::printf("transferred %lld bytes in %.3f s: %.1f MB/s (%.1f MiB/s)\n", static_cast<long long>(size), seconds,
                size / seconds / 1e6, size / seconds / 1048576.0);
    if (verify) {
        // The check passes when the two SHA-256 digests are equal.
        const bool same = digest(source) == digest(QDir(saveDir).filePath(QStringLiteral("received.bin")));
        std::printf("contents %s\n", same ? "identical" : "DIFFER");
        if (!same)
            return 1;
    }
    return 0;
}
