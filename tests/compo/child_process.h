#pragma once
// Child processes for the soak and fault tests: the test executable starts
// itself again with "--child MODE ..." to get a lobby server, a lobby client
// or a file sender in a process of its own, which the test can then kill.
//
// A child prints "PORT <n>" or "READY" on standard output when it is set up,
// and ends cleanly when its standard input closes (so it never outlives the
// test). Use childMain() at the top of main() and ChildProcess in the test.
#include "LineSocket.h"
#include "ZWClient.h"
#include "ZWFileTransfer.h"
#include "ZWServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace child {

inline void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Quits the event loop when standard input reaches its end.
inline void quitOnStdinClose(QCoreApplication &app)
{
    auto *n = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, [n, &app] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            n->setEnabled(false);
            app.quit();
        }
    });
}

// --child serve [keepalive-ms]: a lobby server on 127.0.0.1, 200 clients.
inline int serve(QCoreApplication &app, const QStringList &args)
{
    TZWServer server;
    server.SetListenAddress(QStringLiteral("127.0.0.1"));
    server.SetListenPort(0);
    server.SetMaxClients(200);
    server.SetKeepAliveInterval(args.value(0, QStringLiteral("180000")).toInt());
    server.SetActive(true);
    say("PORT " + QByteArray::number(server.ListeningPort()));
    quitOnStdinClose(app);
    const int rc = app.exec();
    server.SetActive(false);
    return rc;
}

// --child client PORT ID ROOM: logs in and creates room ROOM (or enters it
// when it exists); says READY once it is in the room.
inline int client(QCoreApplication &app, const QStringList &args)
{
    TZWClient c;
    c.SetAddr(QStringLiteral("127.0.0.1"));
    c.SetPort(args.value(0).toInt());
    const QByteArray id = args.value(1).toLatin1();
    const qint32 room = args.value(2).toInt();
    bool asked = false;
    c.OnLogin = [&](TZWClient *) {};
    c.OnRoomNotify = [&](TZWClient *s, const TRoomPayload &r, int kind) {
        if ((kind == TZWClient::rnCreated || kind == TZWClient::rnJoined) && s->RoomRecord().Room == room)
            say("READY");
        if (kind == TZWClient::rnExists && !s->InRoom())
            s->EnterRoom(room, QByteArray());
    };
    c.OnUserList = [&](TZWClient *s, const TUserList &) {
        if (asked)
            return;
        asked = true;
        TRoomRecord r;
        r.Room = room;
        r.Leader = id;
        r.Name = "room " + QByteArray::number(room);
        r.MaxMembers = 16;
        s->CreateRoom(r);
    };
    c.OnLogOut = [&](TZWClient *) { app.quit(); };
    c.Connect(id, "pw", id + "-nick");
    quitOnStdinClose(app);
    return app.exec();
}

// --child send FILE RECEIVER KEY: offers FILE to RECEIVER under KEY on a free port.
inline int send(QCoreApplication &app, const QStringList &args)
{
    TZWFTManager ft;
    ft.ListenPort = 0;
    TFTInfo offer;
    offer.ReceiverID = args.value(1).toLatin1();
    offer.Key = args.value(2).toLatin1();
    offer.FileSize = QFile(args.value(0)).size();
    try {
        ft.AddSendTask(offer, args.value(0));
    } catch (const EZWFTException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    say("PORT " + QByteArray::number(ft.ListeningPort()));
    quitOnStdinClose(app);
    return app.exec();
}

// Call first in main(): runs the child mode and returns its exit code, or
// -1 when this is not a child.
inline int childMain(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--child") != 0)
        return -1;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(3);
    const QByteArray mode = argv[2];
    if (mode == "serve")
        return serve(app, args);
    if (mode == "client")
        return client(app, args);
    if (mode == "send")
        return send(app, args);
    std::fprintf(stderr, "unknown child mode %s\n", mode.constData());
    return 2;
}

// The test's side of one child.
class ChildProcess {
public:
    ChildProcess() { m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~ChildProcess() { stop(); }

    // Starts the child and waits for its first output line ("PORT n" or "READY").
    bool start(const QString &mode, const QStringList &args = {}, int timeoutMs = 20000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Freed memory goes back soon, so the resident size of a long run means something.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=16"));
        m_proc.setProcessEnvironment(env);
        m_proc.start(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--child"), mode} + args);
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        return !readLine(timeoutMs).isEmpty();
    }

    // The next line the child printed, without its line end; empty on timeout.
    // The event loop runs meanwhile.
    QByteArray readLine(int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_proc.canReadLine()) {
            if (deadline.hasExpired() || m_proc.state() == QProcess::NotRunning)
                return {};
            // Keep this process's own sockets served: the child may be talking to them.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        m_lastLine = m_proc.readLine().trimmed();
        return m_lastLine;
    }

    const QByteArray &lastLine() const { return m_lastLine; }
    // The number after "PORT" in the first line.
    quint16 port() const
    {
        return m_lastLine.startsWith("PORT ") ? quint16(m_lastLine.mid(5).toUInt()) : 0;
    }

    bool running() const { return m_proc.state() == QProcess::Running; }
    qint64 pid() const { return m_proc.processId(); }
    void kill()
    {
        m_proc.kill();   // SIGKILL
        m_proc.waitForFinished(10000);
    }
    // Closes its standard input and waits for a clean end; the exit code, or -1.
    int stop(int timeoutMs = 20000)
    {
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(timeoutMs)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
            return -1;
        }
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }

    // Resident memory of the child in KiB (Linux), or -1.
    long rssKiB() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }

private:
    QProcess m_proc;
    QByteArray m_lastLine;
};

} // namespace child
