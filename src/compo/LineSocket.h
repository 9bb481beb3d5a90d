#pragma once
// One TCP connection in line mode: incoming bytes are collected and handed out
// one CR LF terminated line per callback, in arrival order. Server, client and
// file transfer all read through this class; none of them touches readyRead.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>

class LineSocket : public QObject {
    Q_OBJECT
public:
    // Bytes that may wait without a line end; past this the buffer is discarded.
    static constexpr qsizetype MaxPendingLine = 65536;

    // Wraps an accepted socket (ownership passes to this object).
    explicit LineSocket(QTcpSocket *socket, QObject *parent = nullptr);
    // Creates an unconnected socket for connectToHost().
    explicit LineSocket(QObject *parent = nullptr);
    ~LineSocket() override;

    // A line, CR LF included; the last unterminated bytes arrive without it before onClosed.
    std::function<void(const QByteArray &line)> onLine;
    // Raw mode: every chunk of incoming bytes.
    std::function<void(const QByteArray &data)> onData;
    std::function<void()> onConnected;
    // Reported exactly once per connection (remote close, error, local close or abort),
    // always from the event loop, never from inside the call that closed.
    std::function<void()> onClosed;
    // Bytes have been handed to the network (argument: how many).
    std::function<void(qint64 written)> onBytesWritten;

    void connectToHost(const QString &host, quint16 port);
    // Queues bytes for sending; does nothing when not connected (errors are swallowed).
    void send(const QByteArray &bytes);
    // Switches between line mode and raw mode; bytes already buffered are
    // delivered in the new mode.
    void setRawMode(bool raw);
    bool rawMode() const { return m_raw; }

    // Graceful close: queued output is written first, then the connection ends.
    void close();
    // Immediate close: queued output is lost.
    void abort();
    // Closes (when open) and frees the object after the current handler returns.
    void dispose();

    bool isConnected() const;
    qint64 bytesToWrite() const;
    QString peerAddress() const;
    quint16 peerPort() const;
    QTcpSocket *socket() const { return m_socket; }

private:
    void attach();
    void readIncoming();
    void deliverBuffered();
    void reportClosed();

    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    bool m_raw = false;
    bool m_started = false;       // a connection was accepted or asked for
    bool m_closing = false;       // a local close/abort was asked for: stop delivering
    bool m_closeReported = false;
    bool m_delivering = false;
};
