#pragma once
// Direct file transfer between two clients: the manager TZWFTManager with its
// jobs TFTThread. The offering side listens on ListenPort; the receiver
// connects, names the offer by receiver ID and key (a 62-byte request), the
// sender answers "OK\r\n" and streams the file in blocks of at most 4096 bytes
// and closes. Receives can resume a partial file.
//
// Everything runs on the thread of the event loop, in socket and timer
// events; no job ever starts a thread. Events are raised with the job as
// Sender. Jobs are released with deleteLater(), never inside a handler.
#include "ZWCommon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class LineSocket;
class QTcpServer;
class QTimer;
class TFTThread;
class TZWFTManager;

// Direction of a job.
enum TFTMode { ftReceive = 0, ftSend = 1 };

using TAddTaskEvent = std::function<void(TFTThread *Sender, const TFTInfo &AFTInfo, TFTMode Task)>;
using TUpdateEvent = std::function<void(TFTThread *Sender, qint64 Total, int Percent, const QString &PassTime,
                                        const QString &RemainTime, const QString &Rate)>;
using TTransBeginEvent = std::function<void(TFTThread *Sender, TFTMode Mode)>;
using TTransEndEvent = std::function<void(TFTThread *Sender, qint64 Total, int Percent)>;
// The listening socket could not be opened; Message is the text to show the user.
using TListenErrorEvent = std::function<void(TZWFTManager *Sender, const QString &Message)>;

// A transfer operation that cannot be carried out (file cannot be opened or
// created, unusable file name). Raised before any job is added.
class EZWFTException : public std::runtime_error {
public:
    explicit EZWFTException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The only record the receiver sends on the data connection: 62 bytes, no framing.
struct TFTRequest {
    static constexpr int Size = 62;
    QByteArray ReceiverID;  // counted string, capacity 20
    QByteArray Key;         // counted string, capacity 32
    qint64 ResumePos = 0;   // 0 = fresh; else bytes already held + 1
    QByteArray toBytes() const;
    static TFTRequest fromBytes(QByteArrayView bytes);
};

// The figures of one progress tick.
struct TFTProgressFigures {
    int Percent = 0;
    QString PassTime;
    QString RemainTime;
    QString Rate;
    bool Raise = false;  // false: no time has passed since the last tick, no event
};

namespace FTProgress {
// Transferred / size x 100 to the nearest integer, halves to the even neighbour.
// A 0-byte file is 100 once completed and 0 before.
int percent(qint64 transferred, qint64 fileSize, bool completed);
// A full duration as "hh:mm:ss"; the hours are not limited.
QString duration(qint64 seconds);
// One progress tick: elapsedMs since the data started, sinceLastMs since the previous tick.
TFTProgressFigures figures(qint64 transferred, qint64 fileSize, bool completed, qint64 elapsedMs,
                           qint64 sinceLastMs, qint64 lastTransferred);
}

// The received file name: the text after the last "\", "/" or ":". Empty when
// nothing usable is left ("." and ".." name no file of their own).
QString FTReducedFileName(const QString &name);

// One transfer job. The application reads the public fields; the engine writes them.
class TFTThread : public QObject {
    Q_OBJECT
public:
    ~TFTThread() override;

    // Receive jobs: the local file being written (after completion: the final file).
    QString LocalPath;
    // Set by the application to its row for the job; never touched by the engine.
    void *ListItem = nullptr;
    // Bytes of the file covered so far.
    qint64 Transferred = 0;
    bool Completed = false;
    bool Cancelled = false;
    // Last computed percentage, 0 until the first tick.
    int Percent = 0;
    // Progress receiver, copied from the manager's OnProgress when the data starts to flow.
    TUpdateEvent OnUpdate;

    TFTMode Mode() const { return m_mode; }
    // The offer; its resume position is the job's start offset.
    const TFTInfo &Info() const { return m_info; }
    // Send jobs: the local file being sent.
    QString SendPath() const { return m_sendPath; }
    bool HasConnection() const { return m_conn != nullptr; }
    bool Ended() const { return m_ended; }

private:
    friend class TZWFTManager;
    TFTThread(TZWFTManager *manager, TFTMode mode, const TFTInfo &info);

    bool isWaitingSendJob() const;
    void startProgress();
    void stopProgress();
    void progressTick();
    void raiseTransEnd();
    // Receive side
    void receiveConnected();
    void receiveLine(const QByteArray &line);
    void receiveData(const QByteArray &data);
    void receiveClosed();
    // Send side
    void beginSend(LineSocket *conn, qint64 resumePos);
    void sendNextBlock();
    void sendBytesWritten();
    void sendClosed();
    // Detaches and frees the data connection (aborting it when open); no further callbacks.
    void dropConnection();

    TZWFTManager *m_manager;
    TFTMode m_mode;
    TFTInfo m_info;
    QString m_sendPath;
    QString m_name;            // receive: the offered name reduced to its final component
    LineSocket *m_conn = nullptr;
    QFile m_file;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_startTime;
    qint64 m_lastTickMs = 0;
    qint64 m_lastTransferred = 0;
    qint64 m_fileSize = 0;     // receive: size of the file being written
    bool m_fresh = true;       // receive: the file was created by this job
    bool m_begun = false;      // "OK" received / sent: data flows
    bool m_ended = false;      // closing steps have run (or the job was cancelled)
    bool m_writeFailed = false;  // receive: the file could not take all data
    bool m_sending = false;    // send: inside sendNextBlock
    bool m_sendAgain = false;
};

class TZWFTManager : public QObject {
    Q_OBJECT
public:
    explicit TZWFTManager(QObject *parent = nullptr);
    ~TZWFTManager() override;

    // Folder into which received files are put (no trailing separator).
    QString SaveDir;
    // TCP port of the listening socket for send jobs; read when listening starts.
    int ListenPort = 5657;
    // Interval of the progress tick in milliseconds.
    int ProgressInterval = 1000;

    TAddTaskEvent OnAddTask;
    TUpdateEvent OnProgress;
    TTransBeginEvent OnTransBegin;
    TTransEndEvent OnTransEnd;
    TListenErrorEvent OnListenError;

    // Creates a receive job and starts connecting. `offer` carries the resume
    // position; `resumeFile` is empty for a fresh receive. Throws EZWFTException
    // when the name is unusable or the file cannot be created or opened.
    TFTThread *AddReceiveTask(const TFTInfo &offer, const QString &resumeFile = QString());
    // Creates a send job for the file named by the offer's file name field (or by
    // `localPath` when given, which avoids a round trip through Shift-JIS) and
    // makes sure the manager listens. Throws EZWFTException when the file cannot be opened.
    TFTThread *AddSendTask(const TFTInfo &offer, const QString &localPath = QString());
    // Cancels a job: aborts its connection (its end is reported), reports the
    // end again with Cancelled set, removes it from the job list and releases it.
    void CancelTask(TFTThread *job);

    // Opens the listening socket unless it is already listening.
    void StartListen();
    bool IsListening() const;
    // The port actually listened on (differs from ListenPort when that is 0).
    quint16 ListeningPort() const;
    // The jobs in creation order.
    const QList<TFTThread *> &Jobs() const { return m_jobs; }

    // The error text shown when a port cannot be listened on.
    static QString ListenErrorText(int port);

private:
    friend class TFTThread;
    void acceptConnections();
    void requestData(LineSocket *conn, const QByteArray &data);
    void dropPending(LineSocket *conn);

    QTcpServer *m_server;
    QList<TFTThread *> m_jobs;
    struct Pending {
        LineSocket *conn;
        QByteArray request;
    };
    QList<Pending> m_pending;
};
