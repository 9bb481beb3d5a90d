#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for tests: one request per
// connection, HEAD and GET, answers set per path. Header only.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// What the server answers for one path.
struct Route {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    // Content-Length of the HEAD answer: empty means the body's size, "-" leaves the header out.
    QByteArray headLength;
    bool hold = false;   // never answer
};

// A minimal HTTP/1.1 server: one request per connection, HEAD and GET.
class HttpServer : public QObject {
public:
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requests;   // "HEAD /path", "GET /path"
    std::function<void()> onHeld;

    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
    }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + QString::fromLatin1(path);
    }

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &buf = m_pending[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
        m_pending.remove(s);
        if (first.size() < 2)
            return s->abort();
        const QByteArray method = first[0];
        const QByteArray path = first[1];
        requests << method + ' ' + path;

        Route route;
        if (routes.contains(path))
            route = routes.value(path);
        else
            route = Route{404, "Not Found", "no such file", {}, false};
        if (route.hold) {
            if (onHeld)
                onHeld();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
        if (method == "HEAD") {
            if (route.headLength.isEmpty())
                head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
            else if (route.headLength != "-")
                head += "Content-Length: " + route.headLength + "\r\n";
        } else {
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        }
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        s->write(head);
        if (method == "GET")
            s->write(route.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
