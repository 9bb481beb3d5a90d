/*
 * Wraps a QTcpSocket so that callers receive data through std::function callbacks instead of
 * signals. Each readyRead appends to m_buffer, and deliverBuffered cuts it into CR LF lines (or
 * whole chunks in raw mode) for onLine or onData. After every callback it checks a QPointer, so a
 * handler that destroys the object ends delivery. State changes and errors all lead to
 * reportClosed, which posts one deferred task: it flushes what remains as a last line, then raises
 * onClosed. m_closing stops delivery, m_started silences a socket never used, and m_closeReported
 * limits onClosed to once per connection.
 */
#include "LineSocket.h"

#include <QHostAddress>
#include <QTimer>

LineSocket::LineSocket(QTcpSocket *socket, QObject *parent)
    : QObject(parent), m_socket(socket), m_started(true)
{
    // Reparenting makes Qt delete the accepted socket together with this object.
    m_socket->setParent(this);
    attach();
}

// m_started stays false until connectToHost, so an error or state change on the idle socket
// reports no close.
LineSocket::LineSocket(QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this))
{
    attach();
}

LineSocket::~LineSocket()
{
    // No callbacks from a dying object.
    if (m_socket)
        m_socket->disconnect(this);
}

void LineSocket::attach()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &LineSocket::readIncoming);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        if (onConnected)
            onConnected();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        if (onBytesWritten)
            onBytesWritten(n);
    });
    connect(m_socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            reportClosed();
    });
    // An error on a socket that never connected may leave it Unconnected without a state change.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            reportClosed();
    });
}

void LineSocket::connectToHost(const QString &host, quint16 port)
{
    // These flags are reset per connection, so the same object can connect again after a close.
    // The buffer is cleared so an old partial line cannot prefix the new stream.
    m_started = true;
    m_closing = false;
    m_closeReported = false;
    m_buffer.clear();
    m_socket->connectToHost(host, port);
}

void LineSocket::send(const QByteArray &bytes)
{
    // Bytes sent while still connecting or after a close are dropped without notice.
    if (bytes.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(bytes);
}

void LineSocket::setRawMode(bool raw)
{
    if (m_raw == raw)
        return;
    m_raw = raw;
    // Lines already collected are handed out in the new mode once the
    // current callback has returned.
    if (!m_buffer.isEmpty())
        QTimer::singleShot(0, this, [this] { deliverBuffered(); });
}

void LineSocket::readIncoming()
{
    if (m_closing)
        return;
    m_buffer.append(m_socket->readAll());
    deliverBuffered();
}

void LineSocket::deliverBuffered()
{
    if (m_delivering)
        return;               // a nested event loop inside a handler: the outer loop continues
    m_delivering = true;
    // A handler may run a nested event loop in which this object is deleted. After each callback
    // the loop returns without touching any member.
    QPointer<LineSocket> self(this);
    while (!m_closing && !m_buffer.isEmpty()) {
        if (m_raw) {
            QByteArray chunk;
            // Swapping hands the whole buffer out and leaves it empty. Bytes that a nested loop
            // appended meanwhile are picked up by the next pass.
            chunk.swap(m_buffer);
            if (onData)
                onData(chunk);
            if (!self)
                return;
            continue;
        }
        // Example: the buffer "abc\r\ndef" gives end 3, so onLine gets the 5 bytes "abc\r\n" and
        // "def" waits for more input.
        qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0)
            break;
        QByteArray line = m_buffer.left(end + 2);
        m_buffer.remove(0, end + 2);
        if (onLine)
            onLine(line);
        if (!self)
            return;
    }
    // Only line mode can leave bytes behind. A partial line longer than 65536 bytes is dropped
    // whole.
    if (!m_raw && m_buffer.size() > MaxPendingLine)
        m_buffer.clear();
    m_delivering = false;
}

void LineSocket::reportClosed()
{
    if (m_closeReported || !m_started)
        return;
    m_closeReported = true;
    // The report is deferred so onClosed never runs inside close() or abort(). Using this as the
    // timer's context cancels it if the object is deleted first.
    QTimer::singleShot(0, this, [this] {
        // What arrived after the last line end is the last line.
        if (!m_closing) {
            // A socket closed by an error is no longer readable; what it
            // received before is already in the buffer.
            if (m_socket->isReadable())
                m_buffer.append(m_socket->readAll());
            // Complete lines go out first, then the rest without CR LF. Example: "ok\r\npart"
            // gives onLine("ok\r\n"), then onLine("part").
            deliverBuffered();
            if (!m_buffer.isEmpty()) {
                QByteArray rest;
                rest.swap(m_buffer);
                if (m_raw) {
                    if (onData)
                        onData(rest);
                } else if (onLine) {
                    onLine(rest);
                }
            }
        }
        m_buffer.clear();
        if (onClosed)
            onClosed();
    });
}

void LineSocket::close()
{
    m_closing = true;
    // An unconnected socket will emit no further stateChanged, so the close is reported here.
    // Otherwise the Unconnected state reached after disconnectFromHost reports it.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        reportClosed();
    else
        m_socket->disconnectFromHost();
}

void LineSocket::abort()
{
    m_closing = true;
    // Aborting an open socket emits stateChanged to Unconnected, which reports the close. A socket
    // that was already unconnected emits nothing, so it is reported directly.
    bool wasOpen = m_socket->state() != QAbstractSocket::UnconnectedState;
    m_socket->abort();
    if (!wasOpen)
        reportClosed();
}

void LineSocket::dispose()
{
    // With the callbacks cleared, a close report or delivery that is still pending calls nothing.
    // deleteLater frees the object once control returns to the event loop.
    onLine = nullptr;
    onData = nullptr;
    onConnected = nullptr;
    onClosed = nullptr;
    onBytesWritten = nullptr;
    m_closing = true;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    deleteLater();
}

bool LineSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 LineSocket::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

QString LineSocket::peerAddress() const
{
    QHostAddress a = m_socket->peerAddress();
    bool ok = false;
    quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

quint16 LineSocket::peerPort() const
{
    return m_socket->peerPort();
}
