#pragma once
// One running copy of the program per user and key. The first copy holds a
// lock file and listens on a local socket, both in the user's private runtime
// folder ($XDG_RUNTIME_DIR); a later copy finds the lock held, asks the
// running copy to come forward through the socket, and ends.
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString &key, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // True when no other copy holds the key: this copy is now the running one
    // and listens for requests to come forward.
    bool tryAcquire();
    bool isPrimary() const { return m_primary; }
    // Asks the running copy to come forward; false when it cannot be reached
    // within the time.
    bool notifyRunning(int timeoutMs = 3000);

    // Called in the running copy when another start asks it to come forward.
    std::function<void()> OnActivateRequest;

    // The user's private folder for the lock and the socket.
    static QString runtimeFolder();
    QString lockPath() const;
    QString socketPath() const;

private:
    void readRequest();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
