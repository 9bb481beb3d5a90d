/*
 * Carries out direct file transfers between two peers: the 62-byte request record, the progress
 * arithmetic, the TFTThread jobs and the manager that owns them. A receive job opens or creates
 * its file and connects; it sends the request, waits for the OK line, writes the raw data that
 * follows, and on close either renames the file as finished or keeps it for a resume. A send job
 * opens its file and makes the manager listen. Each accepted connection gathers 62 bytes, is
 * matched by key and receiver ID to a waiting send job, and then streams blocks paced by write
 * notifications. m_begun and m_ended guard every callback, and QPointer checks stop work once a
 * handler has released the job.
 */
#include "ZWFileTransfer.h"

#include "LineSocket.h"
#include "Sjis.h"
#include "ZWMisc.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>
#include <cmath>

namespace {
// The sender reads, and the receiver writes, in chunks of this size.
constexpr qint64 BlockSize = 4096;
const QByteArray OkLine("OK\r\n");
const QString IncompletePrefix = QStringLiteral("_INCOMPLETE_");

// Capacities of the request's counted strings.
constexpr int ReceiverIdCapacity = 20;
constexpr int KeyCapacity = 32;

// Start offset of a resume position R: R - 1 when R is above 0, else 0.
qint64 startOffset(qint64 resumePos)
{
    // Example: a receiver holding 1000 bytes sends 1001, which gives offset 1000; 0 and 1 both
    // give 0.
    return resumePos > 0 ? resumePos - 1 : 0;
}

// Example: 2.5 rounds to 2 and 3.5 rounds to 4.
qint64 roundHalfEven(double v)
{
    return qint64(std::nearbyint(v));  // default rounding mode: to nearest, ties to even
}
}

// ---------------------------------------------------------------------------
// Transfer request

QByteArray TFTRequest::toBytes() const
{
    // Layout: ReceiverID 0-20, Key 21-53, ResumePos 54-61, exactly 62 bytes.
    QByteArray b(Size, '\0');
    ZWRecord::putCounted(b, 0, ReceiverIdCapacity, ReceiverID);
    ZWRecord::putCounted(b, 21, KeyCapacity, Key);
    ZWRecord::putInt64(b, 54, ResumePos);
    return b;
}

TFTRequest TFTRequest::fromBytes(QByteArrayView bytes)
{
    const QByteArray b = ZWRecord::block(bytes, Size);
    TFTRequest r;
    r.ReceiverID = ZWRecord::getCounted(b, 0, ReceiverIdCapacity);
    r.Key = ZWRecord::getCounted(b, 21, KeyCapacity);
    r.ResumePos = ZWRecord::getInt64(b, 54);
    return r;
}

// ---------------------------------------------------------------------------
// Progress figures

int FTProgress::percent(qint64 transferred, qint64 fileSize, bool completed)
{
    // A zero or negative size cannot be divided by, so only completion decides the value.
    if (fileSize <= 0)
        return completed ? 100 : 0;
    // Exact integer rounding: no floating error decides a half.
    const __int128 num = __int128(transferred) * 100;
    // __int128 keeps transferred*100 from overflowing for sizes near the qint64 limit. Example: 3
    // of 8 bytes gives num 300, q 37, r 4; twice is 8, equal to the size, and 37 is odd, so the
    // result is 38. With 1 of 8 bytes, q is 12, which is even, so it stays 12.
    __int128 q = num / fileSize;
    const __int128 r = num % fileSize;
    const __int128 twice = r * 2;
    if (twice > fileSize || (twice == fileSize && (q & 1)))
        ++q;
    return int(q);
}

QString FTProgress::duration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Precision 2 on an integer pads it to two digits: 3725 seconds gives 01:02:05, and 360000
    // gives 100:00:00.
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
}

TFTProgressFigures FTProgress::figures(qint64 transferred, qint64 fileSize, bool completed, qint64 elapsedMs,
                                       qint64 sinceLastMs, qint64 lastTransferred)
{
    TFTProgressFigures f;
    f.Percent = percent(transferred, fileSize, completed);
    f.PassTime = duration(elapsedMs / 1000);
    const double t = double(sinceLastMs) / 1000.0;
    // With no positive span since the last tick, only the percent and elapsed time are filled in
    // and Raise stays false.
    if (!(t > 0))
        return f;
    // The rate is in KB/s over the span since the last raised tick. Example: 2048000 bytes in 1000
    // ms give 2000 KB/s; with 8192000 bytes left, that is 8000 KB / 2000 = 4 s, shown as 00:00:04.
    const double rate = double(transferred - lastTransferred) / 1024.0 / t;
    // A zero or negative rate leaves RemainTime empty, but the tick is still raised with the rate.
    if (rate > 0)
        f.RemainTime = duration(roundHalfEven(double(fileSize - transferred) / 1024.0 / rate));
    f.Rate = QString::asprintf("%.2f KB/s", rate);
    f.Raise = true;
    return f;
}

QString FTReducedFileName(const QString &name)
{
    qsizetype cut = -1;
    // The latest of the three separators wins; when none is found, cut stays -1 and the whole name
    // is kept. Example: C:\dir/a.txt gives a.txt, and a name ending in a separator gives an empty
    // string.
    for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = qMax(cut, name.lastIndexOf(sep));
    const QString reduced = name.mid(cut + 1);
    if (reduced == QLatin1String(".") || reduced == QLatin1String(".."))
        return QString();
    return reduced;
}

// ---------------------------------------------------------------------------
// TFTThread

TFTThread::TFTThread(TZWFTManager *manager, TFTMode mode, const TFTInfo &info)
    : QObject(manager), m_manager(manager), m_mode(mode), m_info(info), m_timer(new QTimer(this))
{
    // The job is a child of the manager and the timer a child of the job, so both are destroyed
    // with the manager.
    connect(m_timer, &QTimer::timeout, this, &TFTThread::progressTick);
}

TFTThread::~TFTThread()
{
    if (m_file.isOpen())
        m_file.close();
}

bool TFTThread::isWaitingSendJob() const
{
    // Only a send job in this state can be claimed by an incoming request; once matched, it has a
    // connection and m_begun is set.
    return m_mode == ftSend && !m_conn && !m_begun && !m_ended && !Cancelled;
}

void TFTThread::startProgress()
{
    // Without a progress handler no timer runs, and Percent changes only when the job ends.
    if (!m_manager->OnProgress)
        return;
    OnUpdate = m_manager->OnProgress;
    m_timer->start(m_manager->ProgressInterval);
    m_startTime.start();
    m_lastTickMs = 0;
    // The rate counts only what flows in this connection, not bytes held from before.
    m_lastTransferred = Transferred;
}

void TFTThread::stopProgress()
{
    m_timer->stop();
}

void TFTThread::progressTick()
{
    if (!OnUpdate)
        return;
    const qint64 now = m_startTime.elapsed();
    const TFTProgressFigures f =
        FTProgress::figures(Transferred, m_info.FileSize, Completed, now, now - m_lastTickMs, m_lastTransferred);
    Percent = f.Percent;
    if (!f.Raise)
        return;
    // The baseline moves only on a raised tick, so a tick with no elapsed time folds its bytes
    // into the next one.
    m_lastTickMs = now;
    m_lastTransferred = Transferred;
    const TUpdateEvent handler = OnUpdate;  // the handler may release the job
    handler(this, Transferred, Percent, f.PassTime, f.RemainTime, f.Rate);
}

void TFTThread::raiseTransEnd()
{
    if (m_manager->OnTransEnd) {
        // The handler is copied first, so it may replace or clear the manager's member while it
        // runs.
        const TTransEndEvent handler = m_manager->OnTransEnd;
        handler(this, Transferred, Percent);
    }
}

void TFTThread::dropConnection()
{
    if (!m_conn)
        return;
    LineSocket *c = m_conn;
    // m_conn is cleared before dispose, so code reached during disposal sees no connection.
    m_conn = nullptr;
    c->dispose();
}

// --- receive side ----------------------------------------------------------

void TFTThread::receiveConnected()
{
    if (!m_conn)
        return;
    // The request carries the offer's own resume position, which AddReceiveTask also used to place
    // the file position.
    TFTRequest req;
    req.ReceiverID = m_info.ReceiverID;
    req.Key = m_info.Key;
    req.ResumePos = m_info.ResumePos;
    m_conn->send(req.toBytes());
}

void TFTThread::receiveLine(const QByteArray &line)
{
    if (m_begun || m_ended || !m_conn || line != OkLine)
        return;  // anything before the OK line is ignored
    m_begun = true;
    // Every later byte, including bytes that came with this line, is file data.
    m_conn->setRawMode(true);
    startProgress();
    if (m_manager->OnTransBegin) {
        const TTransBeginEvent handler = m_manager->OnTransBegin;
        handler(this, ftReceive);
    }
}

void TFTThread::receiveData(const QByteArray &data)
{
    if (!m_begun || m_ended || m_writeFailed)
        return;
    // Example: 10000 bytes are written as 4096, 4096 and 1808.
    for (qsizetype at = 0; at < data.size(); at += BlockSize) {
        const qsizetype n = qMin<qsizetype>(BlockSize, data.size() - at);
        if (m_file.write(data.constData() + at, n) != n) {
            // A short write would shift every later byte: stop here and keep what is sound.
            m_writeFailed = true;
            if (m_conn)
                m_conn->abort();
            break;
        }
        // Taking the maximum keeps Transferred at the file's extent when a resume rewrites bytes
        // inside an existing, longer file.
        m_fileSize = qMax(m_fileSize, m_file.pos());
        Transferred = m_fileSize;
    }
}

void TFTThread::receiveClosed()
{
    if (m_ended)
        return;
    // m_ended is set first, so a second close report, or CancelTask after the end, does nothing
    // here.
    m_ended = true;
    stopProgress();
    dropConnection();

    if (m_file.isOpen()) {
        if (!m_file.flush())
            m_writeFailed = true;
        m_file.close();
    }
    // The size is read from the file on disk after closing it.
    const qint64 notedSize = QFileInfo(LocalPath).size();

    // Success needs the OK line, every write and the flush to have worked, and exactly the offered
    // size. The file then takes the reduced name in SaveDir, made unique.
    if (m_begun && !m_writeFailed && Transferred == m_info.FileSize) {
        const QString target = UniqueFileName(QDir(m_manager->SaveDir).filePath(m_name));
        if (QFile::rename(LocalPath, target))
            LocalPath = target;
        Completed = true;
    } else if (m_fresh && notedSize == 0) {
        // Only a file this job created itself; a chosen resume file is never removed.
        QFile::remove(LocalPath);
    }
    Percent = FTProgress::percent(Transferred, m_info.FileSize, Completed);
    raiseTransEnd();
}

// --- send side -------------------------------------------------------------

void TFTThread::beginSend(LineSocket *conn, qint64 resumePos)
{
    // The job takes the connection from the manager and replaces the callbacks set in
    // acceptConnections, so dropPending no longer runs for it.
    conn->setParent(this);
    m_conn = conn;
    m_begun = true;
    conn->onData = nullptr;  // nothing but the request is expected from the receiver
    conn->onBytesWritten = [this](qint64) { sendBytesWritten(); };
    conn->onClosed = [this] { sendClosed(); };

    m_info.ResumePos = resumePos;
    // OK is queued before the first block, so the receiver sees it as the line that switches it to
    // raw data.
    conn->send(OkLine);
    // Example: resume position 1001 starts at byte 1000, and Transferred begins there, counting
    // the bytes the receiver already holds.
    m_file.seek(startOffset(resumePos));
    Transferred = m_file.pos();

    QPointer<TFTThread> self(this);
    startProgress();
    if (m_manager->OnTransBegin) {
        const TTransBeginEvent handler = m_manager->OnTransBegin;
        handler(this, ftSend);
        // If a handler released the job, the call ends here before any member is touched.
        if (!self)
            return;
    }
    sendNextBlock();
}

void TFTThread::sendNextBlock()
{
    if (m_sending) {  // a write reported inside send(): continue in the running loop
        m_sendAgain = true;
        return;
    }
    m_sending = true;
    QPointer<TFTThread> self(this);
    // send() may report the write at once, which re-enters through sendBytesWritten and only sets
    // m_sendAgain; this loop then reads the next block instead of recursing.
    do {
        m_sendAgain = false;
        if (!m_conn || m_ended)
            break;
        // Transferred counts the bytes handed to the connection before this block.
        Transferred = m_file.pos();
        const QByteArray block = m_file.read(BlockSize);
        if (!block.isEmpty()) {
            m_conn->send(block);
            if (!self)
                return;
        } else {
            // An empty read at the end of the file marks completion; an empty read anywhere else
            // closes without it.
            if (m_file.pos() == m_file.size())
                Completed = true;
            m_conn->close();  // after the data already queued
            break;
        }
    } while (m_sendAgain);
    m_sending = false;
}

void TFTThread::sendBytesWritten()
{
    // The next block is read only when the previous one has been handed to the network.
    if (m_conn && !m_ended && m_conn->bytesToWrite() == 0)
        sendNextBlock();
}

void TFTThread::sendClosed()
{
    // This guards against a second close, for example after CancelTask has already run the closing
    // steps.
    if (m_ended)
        return;
    m_ended = true;
    stopProgress();
    Percent = FTProgress::percent(Transferred, m_info.FileSize, Completed);
    QPointer<TFTThread> self(this);
    // The end is reported while the file is still open; if a handler releases the job, the rest is
    // skipped.
    raiseTransEnd();
    if (!self)
        return;
    if (m_file.isOpen())
        m_file.close();
    dropConnection();
}

// ---------------------------------------------------------------------------
// TZWFTManager

TZWFTManager::TZWFTManager(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TZWFTManager::acceptConnections);
}

TZWFTManager::~TZWFTManager()
{
    // No events from jobs or connections while the children are destroyed.
    OnAddTask = nullptr;
    OnProgress = nullptr;
    OnTransBegin = nullptr;
    OnTransEnd = nullptr;
    OnListenError = nullptr;
    // Jobs copied OnProgress into OnUpdate, so those copies are cleared too.
    for (TFTThread *job : std::as_const(m_jobs))
        job->OnUpdate = nullptr;
}

QString TZWFTManager::ListenErrorText(int port)
{
    // StartListen passes this text, with the port number inserted, to OnListenError.
    return QStringLiteral("ポート: ") + QString::number(port) + QStringLiteral(" が使えません。") +
           QStringLiteral("\r\n\r\n") + QStringLiteral("別のファイル転送ポートを設定し直してください") +
           QStringLiteral("\r\n") + QStringLiteral("。");
}

TFTThread *TZWFTManager::AddReceiveTask(const TFTInfo &offer, const QString &resumeFile)
{
    const QString name = FTReducedFileName(Sjis::decode(offer.FileName));
    // This throws before any job exists, so nothing is added or reported.
    if (name.isEmpty())
        throw EZWFTException(QStringLiteral("AddReceiveTask: The offered file name is empty."));

    // The unique_ptr frees the half-built job if a later step throws.
    auto job = std::unique_ptr<TFTThread>(new TFTThread(this, ftReceive, offer));
    job->m_name = name;
    if (resumeFile.isEmpty()) {
        job->m_fresh = true;
        // The prefixed name marks an unfinished file, and NewOnly refuses to overwrite an existing
        // one.
        job->LocalPath = UniqueFileName(QDir(SaveDir).filePath(IncompletePrefix + name));
        job->m_file.setFileName(job->LocalPath);
        if (!job->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            throw EZWFTException(QStringLiteral("AddReceiveTask: Cannot create %1 (%2).")
                                     .arg(job->LocalPath, job->m_file.errorString()));
    } else {
        job->m_fresh = false;
        job->LocalPath = resumeFile;
        job->m_file.setFileName(resumeFile);
        // ReadWrite with ExistingOnly keeps the held bytes and refuses to create a file; a
        // directory is refused before the open.
        if (QFileInfo(resumeFile).isDir() || !job->m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            throw EZWFTException(QStringLiteral("AddReceiveTask: Cannot open %1 (%2).")
                                     .arg(resumeFile, job->m_file.errorString()));
        // Transferred starts at the held size, so progress includes the earlier part.
        job->m_fileSize = job->m_file.size();
        job->Transferred = job->m_fileSize;
        if (!job->m_file.seek(startOffset(offer.ResumePos)))
            throw EZWFTException(QStringLiteral("AddReceiveTask: Cannot position %1.").arg(resumeFile));
    }

    TFTThread *j = job.release();
    const QString host = Sjis::decode(offer.SenderAddress);
    // Example: port 0, port 70000 or an empty address takes the else branch. That branch ends the
    // job on a zero-delay timer tied to the job, so the caller and OnAddTask see the job first.
    if (offer.Port > 0 && offer.Port <= 65535 && !host.isEmpty()) {
        j->m_conn = new LineSocket(j);
        j->m_conn->onConnected = [j] { j->receiveConnected(); };
        j->m_conn->onLine = [j](const QByteArray &line) { j->receiveLine(line); };
        j->m_conn->onData = [j](const QByteArray &data) { j->receiveData(data); };
        j->m_conn->onClosed = [j] { j->receiveClosed(); };
        j->m_conn->connectToHost(host, quint16(offer.Port));
    } else {
        // Nowhere to connect to: the job ends like a failed connection.
        QTimer::singleShot(0, j, [j] { j->receiveClosed(); });
    }

    m_jobs.append(j);
    if (OnAddTask) {
        const TAddTaskEvent handler = OnAddTask;
        // The handler gets a copy of the offer, not a reference into the job.
        const TFTInfo info = j->m_info;
        handler(j, info, ftReceive);
    }
    return j;
}

TFTThread *TZWFTManager::AddSendTask(const TFTInfo &offer, const QString &localPath)
{
    // An explicit path skips decoding the Shift-JIS file name.
    const QString path = localPath.isEmpty() ? Sjis::decode(offer.FileName) : localPath;
    auto job = std::unique_ptr<TFTThread>(new TFTThread(this, ftSend, offer));
    job->m_sendPath = path;
    job->m_file.setFileName(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !job->m_file.open(QIODevice::ReadOnly))
        throw EZWFTException(
            QStringLiteral("AddSendTask: Cannot open %1 (%2).").arg(path, job->m_file.errorString()));

    TFTThread *j = job.release();
    m_jobs.append(j);
    if (OnAddTask) {
        const TAddTaskEvent handler = OnAddTask;
        const TFTInfo info = j->m_info;
        handler(j, info, ftSend);
    }
    // Listening starts after the add event, so a listen error is reported for a job that is
    // already listed.
    StartListen();
    return j;
}

void TZWFTManager::CancelTask(TFTThread *job)
{
    // A job already removed, or never added here, is ignored, so a second cancel does nothing.
    if (!job || !m_jobs.contains(job))
        return;
    QPointer<TFTThread> self(job);
    // A live connection is aborted at once and the job's closing steps run now,
    // end report included. A receive job still connecting counts as connected.
    if (job->m_conn || (job->m_mode == ftReceive && !job->m_ended)) {
        job->dropConnection();
        if (job->m_mode == ftReceive)
            job->receiveClosed();
        else
            job->sendClosed();
        if (!self || !m_jobs.contains(job))
            return;  // a handler cancelled it already
    }
    // The end is then reported once more with Cancelled set; a send job that never connected
    // reports it only this once.
    job->Cancelled = true;
    job->m_ended = true;
    job->dropConnection();
    job->stopProgress();
    job->raiseTransEnd();
    if (!self)
        return;
    m_jobs.removeOne(job);
    // deleteLater puts the release after any handler still on the stack.
    job->deleteLater();
}

void TZWFTManager::StartListen()
{
    if (m_server->isListening())
        return;
    // A port outside 0-65535 is reported like a failed listen; port 0 lets the system pick the
    // port, which ListeningPort then shows.
    if (ListenPort < 0 || ListenPort > 65535 || !m_server->listen(QHostAddress::AnyIPv4, quint16(ListenPort))) {
        if (OnListenError) {
            const TListenErrorEvent handler = OnListenError;
            handler(this, ListenErrorText(ListenPort));
        }
    }
}

bool TZWFTManager::IsListening() const
{
    return m_server->isListening();
}

quint16 TZWFTManager::ListeningPort() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

void TZWFTManager::acceptConnections()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        auto *conn = new LineSocket(socket, this);
        // Raw mode is needed because the request is 62 unframed bytes, not a line.
        conn->setRawMode(true);
        conn->onData = [this, conn](const QByteArray &data) { requestData(conn, data); };
        conn->onClosed = [this, conn] { dropPending(conn); };
        // Each connection waits here with an empty buffer until its request is complete.
        m_pending.append({conn, QByteArray()});
    }
}

void TZWFTManager::requestData(LineSocket *conn, const QByteArray &data)
{
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [conn](const Pending &p) { return p.conn == conn; });
    // A connection that was already matched or refused is no longer pending, so its data is
    // ignored.
    if (it == m_pending.end())
        return;
    // Only the missing bytes are taken, and anything past byte 62 in the same chunk is dropped.
    // Example: chunks of 40 and 30 bytes take 40, then 22.
    it->request.append(data.left(TFTRequest::Size - it->request.size()));
    if (it->request.size() < TFTRequest::Size)
        return;  // wait for the rest of the request
    const TFTRequest req = TFTRequest::fromBytes(it->request);
    // The entry is erased before matching, so it is gone whichever way the request goes.
    m_pending.erase(it);

    TFTThread *match = nullptr;
    for (TFTThread *job : std::as_const(m_jobs)) {
        const QByteArray key = Sjis::cut(job->m_info.Key, KeyCapacity);
        // An empty key never matches, and the first waiting job in creation order wins.
        if (job->isWaitingSendJob() && !key.isEmpty() && key == req.Key &&
            Sjis::cut(job->m_info.ReceiverID, ReceiverIdCapacity) == req.ReceiverID) {
            match = job;
            break;
        }
    }
    if (!match) {
        // Refused: nothing is sent, the connection is shut down.
        conn->onData = nullptr;
        // The new close handler only disposes of the connection, since its entry is no longer in
        // m_pending.
        conn->onClosed = [conn] { conn->dispose(); };
        conn->close();
        return;
    }
    match->beginSend(conn, req.ResumePos);
}

void TZWFTManager::dropPending(LineSocket *conn)
{
    // This runs for a connection that closed before its request was complete.
    m_pending.removeIf([conn](const Pending &p) { return p.conn == conn; });
    conn->dispose();
}
