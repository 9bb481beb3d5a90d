/*
 * Keeps one running copy per user and key. tryAcquire takes a lock file; if it succeeds, this copy
 * becomes primary and starts a local server. readRequest answers each connection by calling
 * OnActivateRequest when the exact request line arrives. A copy that fails to take the lock calls
 * notifyRunning instead, retrying the connection until the deadline, because the primary takes the
 * lock before it listens. Both paths build their file names from runtimeFolder and m_key.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {
// The newline lets the receiver wait for a complete line; readRequest compares against these exact
// bytes.
const QByteArray kRequest = "activate\n";
}

TSingleInstance::TSingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
{
}

TSingleInstance::~TSingleInstance()
{
    // Closing the server and unlocking lets a later copy take over at once.
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString TSingleInstance::runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime location, a per-user folder in the temporary directory is named with the
    // user ID.
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/zawameki-%1").arg(::getuid());
    QDir().mkpath(folder);
    // Owner-only permissions, so other users cannot reach the lock or the socket.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString TSingleInstance::lockPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

QString TSingleInstance::socketPath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_key + QStringLiteral(".socket");
}

bool TSingleInstance::tryAcquire()
{
    if (m_primary)
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath());
    m_lock->setStaleLockTime(0);   // a lock is stale only when its process is gone
    // Waits up to 100 ms for the lock before giving up.
    if (!m_lock->tryLock(100)) {
        // Dropped so the destructor does not unlock a lock this copy never held.
        m_lock.reset();
        return false;
    }
    m_primary = true;
    // A socket file left by a copy that did not end cleanly is ours to replace.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::readRequest);
    m_server->listen(socketPath());
    return true;
}

void TSingleInstance::readRequest()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead fires again as more data arrives, so a partial line is simply left for the
            // next call.
            if (!socket->canReadLine())
                return;
            // The read is capped, and the client is disconnected after its first line whatever it
            // said; any other line is ignored.
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == kRequest && OnActivateRequest)
                OnActivateRequest();
        });
    }
}

bool TSingleInstance::notifyRunning(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The running copy may still be starting: it holds the lock before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // The timeout is kept at 1 ms or more, because 0 or -1 would change the waiting behaviour.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRequest);
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(200);
            // True means only that the request was written, not that the running copy acted on it.
            return sent;
        }
        // Retries every 50 ms, covering the gap between the primary taking the lock and listening.
        QThread::msleep(50);
    }
    return false;
}
