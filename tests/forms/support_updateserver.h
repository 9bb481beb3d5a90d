#pragma once
// A small HTTP/1.1 server on 127.0.0.1 publishing an update: the update
// information file and an installer, with a key pair of the test's own to
// sign it. Header only.
//
//   UpdateServer server;
//   server.publish("9.9.9");                 // Update.txt names 9.9.9 and a signed installer
//   option InfoURL = server.infoUrl();
#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <sodium.h>

class UpdateServer : public QObject {
public:
    // What the server answers for one path.
    struct Route {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        // Content-Length of the HEAD answer: empty means the body's size.
        QByteArray headLength;
    };

    QHash<QByteArray, Route> routes;
    QList<QByteArray> requests;   // "HEAD /path", "GET /path"
    QByteArray installer;
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);

    static constexpr const char *InfoPath = "/zawameki/Update.txt";
    static constexpr const char *InstallerPath = "/zawameki/setup.exe";

    explicit UpdateServer(qsizetype installerSize = 150000)
    {
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
        installer.resize(installerSize);
        for (auto &c : installer)
            c = char(QRandomGenerator::global()->bounded(256));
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
    QString infoUrl() const { return url(InfoPath); }
    QString publicKeyText() const { return QString::fromLatin1(publicKey.toBase64()); }

    QString sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return QString::fromLatin1(sig.toBase64());
    }
    static QString md5(const QByteArray &data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }

    // Publishes Update.txt naming the version and the installer with its digest
    // and signature; a null text leaves its key out.
    void publish(const QString &ver, const QString &digest, const QString &signature)
    {
        routes[InstallerPath] = Route{200, "OK", installer, {}};
        QByteArray info = "[UpDate]\r\nVer=" + ver.toLatin1() + "\r\nUrl=" + url(InstallerPath).toLatin1() + "\r\n";
        if (!digest.isNull())
            info += "MD5=" + digest.toLatin1() + "\r\n";
        if (!signature.isNull())
            info += "Signature=" + signature.toLatin1() + "\r\n";
        routes[InfoPath] = Route{200, "OK", info, {}};
    }
    // A correct digest and a good signature.
    void publish(const QString &ver) { publish(ver, md5(installer), sign(installer)); }

    bool installerRequested() const
    {
        for (const QByteArray &r : requests)
            if (r.endsWith(InstallerPath))
                return true;
        return false;
    }

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &buf = m_pending[s];
        buf += s->readAll();
        if (buf.indexOf("\r\n\r\n") < 0)
            return;
        const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
        m_pending.remove(s);
        if (first.size() < 2)
            return s->abort();
        const QByteArray method = first[0];
        const QByteArray path = first[1];
        requests << method + ' ' + path;
        const Route route = routes.value(path, Route{404, "Not Found", "no such file", {}});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n";
        const QByteArray length = (method == "HEAD" && !route.headLength.isEmpty())
            ? route.headLength
            : QByteArray::number(route.body.size());
        head += "Content-Length: " + length + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        s->write(head);
        if (method == "GET")
            s->write(route.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
