#pragma once
// The test HTTP server publishing an update: the update information file and
// an installer, with a key pair of the test's own to sign it. Header only.
//
//   UpdateServer server;
//   server.publish("9.9.9");                 // Update.txt names 9.9.9 and a signed installer
//   option InfoURL = server.infoUrl();
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <sodium.h>

#include "common/http_test_server.h"

class UpdateServer : public HttpServer {
public:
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

};
