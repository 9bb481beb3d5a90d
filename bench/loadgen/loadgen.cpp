// Load generator for a lobby server, or for an IRC server as a reference.
//
// N clients connect to 127.0.0.1, log in (lobby: handshake and LOGIN; IRC:
// NICK/USER and JOIN of one channel), and once all are in, each sends chat
// lines at a fixed rate for a fixed time. Every line carries its send time;
// each receipt gives one latency sample. The run ends by itself: after the
// sending time, the last lines are awaited for at most the drain time.
//
//   loadgen --port N [--mode lobby|irc] [--clients 200] [--rate 1] [--duration 10]
//           [--drain 5] [--connect-timeout 30] [--channel #bench] [--prefix lg]
//           [--ready-file PATH] [--hold]
//
// --rate 0 (or --hold) only logs the clients in and keeps them for the
// duration: used to measure a server's memory with N users logged in. The
// ready file is created once every client is logged in.
//
// The last output line is machine-readable: "RESULT key=value ...".
// Exit status: 0 when every client logged in, 1 otherwise, 2 for bad arguments.
#include "LineSocket.h"
#include "ZWCommon.h"
#include "ZWMes.h"
#include "ZWMisc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

enum class Mode { Lobby, Irc };

// Defaults for a run. parseArgs enforces the allowed range of each value.
struct Options {
    Mode mode = Mode::Lobby;
    quint16 port = 0;
    int clients = 200;
    double rate = 1.0;        // lines per second per client
    double duration = 10.0;   // seconds of sending (or holding)
    double drain = 5.0;       // seconds to wait for the last lines
    double connectTimeout = 30.0;
    QByteArray channel = "#bench";
    QByteArray prefix = "lg";
    QString readyFile;
};

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: loadgen --port N [--mode lobby|irc] [--clients N] [--rate LINES_PER_S]\n"
                 "               [--duration S] [--drain S] [--connect-timeout S] [--channel NAME]\n"
                 "               [--prefix TEXT] [--ready-file PATH] [--hold]\n"
                 "Connects only to 127.0.0.1.\n");
}

// args[0] is the program name and is skipped. Each option that takes a value consumes the next
// argument. It returns false when --port was never given, because port stays 0.
bool parseArgs(const QStringList &args, Options &o)
{
    // Bounds are inclusive, and fractions are accepted. "--clients 2.7" passes and becomes 2
    // through the int conversion.
    auto number = [](const QString &text, double lo, double hi, double &out) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || v < lo || v > hi)
            return false;
        out = v;
        return true;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString v = hasValue ? args[i + 1] : QString();
        double d = 0;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            std::exit(0);
        } else if (a == QLatin1String("--hold")) {
            o.rate = 0;
            continue;
        } else if (!hasValue) {
            std::fprintf(stderr, "loadgen: %s needs a value\n", qPrintable(a));
            return false;
        } else if (a == QLatin1String("--mode")) {
            if (v == QLatin1String("lobby"))
                o.mode = Mode::Lobby;
            else if (v == QLatin1String("irc"))
                o.mode = Mode::Irc;
            else {
                std::fprintf(stderr, "loadgen: unknown mode %s\n", qPrintable(v));
                return false;
            }
        } else if (a == QLatin1String("--port")) {
            if (!number(v, 1, 65535, d))
                return false;
            o.port = quint16(d);
        } else if (a == QLatin1String("--clients")) {
            if (!number(v, 1, 10000, d))
                return false;
            o.clients = int(d);
        } else if (a == QLatin1String("--rate")) {
            if (!number(v, 0, 1000, o.rate))
                return false;
        } else if (a == QLatin1String("--duration")) {
            if (!number(v, 0.1, 86400, o.duration))
                return false;
        } else if (a == QLatin1String("--drain")) {
            if (!number(v, 0, 600, o.drain))
                return false;
        } else if (a == QLatin1String("--connect-timeout")) {
            if (!number(v, 1, 600, o.connectTimeout))
                return false;
        } else if (a == QLatin1String("--channel")) {
            o.channel = v.toUtf8();
            if (!o.channel.startsWith('#') || o.channel.contains(' '))
                return false;
        } else if (a == QLatin1String("--prefix")) {
            o.prefix = v.toLatin1();
            if (o.prefix.isEmpty() || o.prefix.size() > 8 || o.prefix.contains(' '))
                return false;
        } else if (a == QLatin1String("--ready-file")) {
            o.readyFile = v;
        } else {
            std::fprintf(stderr, "loadgen: unknown argument %s\n", qPrintable(a));
            return false;
        }
        ++i;
    }
    return o.port != 0;
}

class LoadGen;

// State of one simulated user. id is prefix plus index, for example lg0, lg1. seq numbers the
// lines this client sends.
struct Client {
    enum State { Connecting, Greeted, AwaitOk, LoggingIn, Joining, Ready, Failed, Closed };
    int index = 0;
    QByteArray id;
    LineSocket *sock = nullptr;
    State state = Connecting;
    qint64 nextSendNs = 0;
    quint64 seq = 0;
};

class LoadGen : public QObject {
public:
    // Every timestamp, including the send time written into chat lines, is in nanoseconds on this
    // one clock.
    explicit LoadGen(const Options &o) : m_o(o) { m_clock.start(); }

    void start()
    {
        // Sized once and never resized, so the Client pointers held by the socket callbacks stay
        // valid.
        m_clients.resize(size_t(m_o.clients));
        for (int i = 0; i < m_o.clients; ++i) {
            Client &c = m_clients[size_t(i)];
            c.index = i;
            c.id = m_o.prefix + QByteArray::number(i);
        }
        m_connectStart = now();
        // The timeout ends the run only if login is still going on. A run that has moved on to
        // sending ignores it.
        QTimer::singleShot(int(m_o.connectTimeout * 1000), this, [this] {
            if (m_phase == Phase::Connecting) {
                std::fprintf(stderr, "loadgen: only %d of %d clients logged in within %.0f s\n", m_ready,
                             m_o.clients, m_o.connectTimeout);
                finish(false);
            }
        });
        connectMore();
    }

private:
    enum class Phase { Connecting, Sending, Draining, Done };
    // At most 32 clients are between connecting and logged in at any time. Each login or failure
    // frees a slot for the next client.
    static constexpr int MaxInFlight = 32;

    qint64 now() const { return m_clock.nsecsElapsed(); }

    void connectMore()
    {
        while (m_inFlight < MaxInFlight && m_nextToConnect < m_o.clients) {
            Client &c = m_clients[size_t(m_nextToConnect++)];
            ++m_inFlight;
            c.sock = new LineSocket(this);
            Client *cp = &c;
            c.sock->onConnected = [this, cp] { connected(*cp); };
            c.sock->onLine = [this, cp](const QByteArray &line) { onLine(*cp, line); };
            c.sock->onClosed = [this, cp] { closed(*cp); };
            c.sock->connectToHost(QStringLiteral("127.0.0.1"), m_o.port);
        }
    }

    // An IRC client registers right away. A lobby client stays in Connecting until the server's
    // greeting arrives.
    void connected(Client &c)
    {
        if (m_o.mode == Mode::Irc) {
            c.sock->send("NICK " + c.id + "\r\nUSER " + c.id + " 0 * :" + c.id + "\r\n");
            c.state = Client::LoggingIn;
        }
        // Lobby: the server greets first.
    }

    // A repeated LOGIN_OK or JOIN does nothing, so a client frees its slot and counts as ready
    // once only.
    void loggedIn(Client &c)
    {
        if (c.state == Client::Ready)
            return;
        c.state = Client::Ready;
        --m_inFlight;
        ++m_ready;
        if (m_ready == m_o.clients)
            allReady();
        else
            connectMore();
    }

    // Only a client that was not yet Ready still held a slot. During login the run ends in failure
    // once every client has been started and none is pending. When the last pending event is a
    // login instead, the connect timeout ends the run.
    void fail(Client &c, const QByteArray &why)
    {
        if (c.state == Client::Failed || c.state == Client::Closed)
            return;
        const bool wasPending = c.state != Client::Ready;
        std::fprintf(stderr, "loadgen: client %s: %s\n", c.id.constData(), why.trimmed().constData());
        c.state = Client::Failed;
        ++m_failed;
        if (wasPending)
            --m_inFlight;
        if (m_phase == Phase::Connecting) {
            if (m_failed > 0 && m_nextToConnect == m_o.clients && m_inFlight == 0)
                finish(false);
            else
                connectMore();
        }
    }

    // After finish() sets Done, the closes caused by its own abort() are not counted as failures.
    void closed(Client &c)
    {
        if (c.state == Client::Closed)
            return;
        if (m_phase != Phase::Done)
            fail(c, "connection closed");
        c.state = Client::Closed;
    }

    void onLine(Client &c, const QByteArray &line)
    {
        if (m_o.mode == Mode::Lobby)
            lobbyLine(c, line);
        else
            ircLine(c, line);
    }

    // --- lobby ---------------------------------------------------------------
    void lobbyLine(Client &c, const QByteArray &line)
    {
        switch (c.state) {
        // The greeting's head must be ZW_SERVER_HEAD. Then the client sends ZW_CONNECT and waits
        // for exactly ZW_CONNECT_OK before sending the fixed-size LOGIN record.
        case Client::Connecting: {
            QByteArray head, rest;
            SplitHandshakeLine(line, head, rest);
            if (head != ZW_SERVER_HEAD)
                return fail(c, "unexpected greeting: " + line);
            c.sock->send(ZW_CONNECT);
            c.state = Client::AwaitOk;
            return;
        }
        case Client::AwaitOk: {
            if (line != ZW_CONNECT_OK)
                return fail(c, "handshake refused: " + line);
            TLoginRecord rec;
            rec.ID = c.id;
            rec.Password = "x";
            rec.Nick = c.id;
            c.sock->send(TZWMessage::FrameData(LOGIN, rec.toBytes().constData(), TLoginRecord::Size));
            c.state = Client::LoggingIn;
            return;
        }
        default:
            break;
        }
        TZWHeader h;
        QByteArray payload;
        // Once the handshake is done, lines that do not read as a framed message are ignored.
        if (!TZWMessage::ReadMessage(line, h, payload))
            return;
        switch (h.Code) {
        case LOGIN_OK:
            loggedIn(c);
            break;
        case ERR_ID_IN_USE:
            fail(c, "ID in use");
            break;
        case PING:
            c.sock->send(TZWMessage::FrameData(PONG, nullptr, 0));
            break;
        // Only the text after the first " > " is used, which is the line as sent. received()
        // ignores text that is not a load line.
        case CHAT: {
            const qsizetype sep = payload.indexOf(" > ");
            if (sep >= 0)
                received(payload.mid(sep + 3));
            break;
        }
        default:
            break;
        }
    }

    // --- IRC -----------------------------------------------------------------
    void ircLine(Client &c, QByteArray line)
    {
        if (line.endsWith("\r\n"))
            line.chop(2);
        if (line.startsWith("PING ")) {
            c.sock->send("PONG " + line.mid(5) + "\r\n");
            return;
        }
        if (line.startsWith("ERROR "))
            return fail(c, line);
        // ":prefix COMMAND params"
        QByteArray prefix, rest = line;
        // ":lg1!u@h PRIVMSG #bench :hi" gives the prefix "lg1!u@h" and rest "PRIVMSG #bench :hi".
        if (rest.startsWith(':')) {
            const qsizetype sp = rest.indexOf(' ');
            if (sp < 0)
                return;
            prefix = rest.mid(1, sp - 1);
            rest = rest.mid(sp + 1);
        }
        const qsizetype sp = rest.indexOf(' ');
        const QByteArray command = sp < 0 ? rest : rest.left(sp);
        // Chat lines are counted in any state.
        if (command == "PRIVMSG") {
            const qsizetype colon = rest.indexOf(" :");
            if (colon >= 0)
                received(rest.mid(colon + 2));
            return;
        }
        // The 001 reply to registration starts the join to the channel.
        if (c.state == Client::LoggingIn && command == "001") {
            c.sock->send("JOIN " + m_o.channel + "\r\n");
            c.state = Client::Joining;
            return;
        }
        // Only the client's own JOIN counts. The '!' keeps lg1 from matching a JOIN by lg10.
        if (c.state == Client::Joining && command == "JOIN" && prefix.startsWith(c.id + '!')) {
            loggedIn(c);
            return;
        }
        // Refusals during registration or join: 4xx and 5xx numerics (422,
        // "no message of the day", is only information).
        if (c.state != Client::Ready && command.size() == 3 && (command[0] == '4' || command[0] == '5')
            && command != "422")
            fail(c, line);
    }

    // --- measuring -------------------------------------------------------------
    void allReady()
    {
        const double loginS = double(now() - m_connectStart) / 1e9;
        std::printf("%d clients logged in in %.2f s\n", m_o.clients, loginS);
        std::fflush(stdout);
        m_loginSeconds = loginS;
        if (!m_o.readyFile.isEmpty()) {
            QFile f(m_o.readyFile);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write("ready\n");
        }
        m_phase = Phase::Sending;
        m_sendStart = now();
        m_sendEnd = m_sendStart + qint64(m_o.duration * 1e9);
        if (m_o.rate > 0) {
            // At rate 1 the interval is 1e9 ns, and at rate 1000 it is 1e6 ns.
            const qint64 interval = qint64(1e9 / m_o.rate);
            // The fixed seed spreads the first sends over one interval in the same way on every
            // run, so clients do not all send at once.
            QRandomGenerator rng(1234);
            for (Client &c : m_clients)
                c.nextSendNs = m_sendStart + qint64(rng.bounded(double(interval)));
            // Each line should arrive at every other client. With 200 clients at rate 1 for 10 s
            // that is 2000 × 199 = 398000 samples. The reservation is capped at 5e7.
            m_latencies.reserve(size_t(std::min<double>(m_o.clients * m_o.rate * m_o.duration * (m_o.clients - 1), 5e7)));
            m_ticker = new QTimer(this);
            m_ticker->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_ticker, &QTimer::timeout, this, [this] { tick(); });
            // A 2 ms precise tick limits how late a scheduled line can go out.
            m_ticker->start(2);
        } else {
            // In hold mode the run ends after the duration, with no drain.
            QTimer::singleShot(int(m_o.duration * 1000), this, [this] { finish(true); });
        }
    }

    void tick()
    {
        const qint64 t = now();
        if (t >= m_sendEnd) {
            m_ticker->stop();
            startDrain();
            return;
        }
        const qint64 interval = qint64(1e9 / m_o.rate);
        for (Client &c : m_clients) {
            if (c.state != Client::Ready)
                continue;
            int burst = 0;
            // Up to 4 lines per client go out in each tick. burst takes the values 0 to 3 before
            // the test fails.
            while (c.nextSendNs <= t && burst++ < 4) {
                sendLine(c, now());
                c.nextSendNs += interval;
            }
            if (c.nextSendNs <= t)   // far behind: skip the backlog rather than flood
                c.nextSendNs = t + interval;
        }
    }

    void sendLine(Client &c, qint64 stamp)
    {
        // For example "lg/5000000/7": a stamp of 5 ms on the shared clock, and this client's
        // eighth line.
        const QByteArray text = "lg/" + QByteArray::number(stamp) + "/" + QByteArray::number(c.seq++);
        if (m_o.mode == Mode::Lobby)
            c.sock->send(TZWMessage::FrameText(CHAT, text));
        else
            c.sock->send("PRIVMSG " + m_o.channel + " :" + text + "\r\n");
        ++m_sent;
        m_lastSendNs = stamp;
    }

    void received(const QByteArray &text)
    {
        if (!text.startsWith("lg/"))
            return;
        const qsizetype end = text.indexOf('/', 3);
        bool ok = false;
        // The stamp lies between "lg/" and the next '/'. Without a second slash the rest of the
        // text is read. A text that is not a number is dropped.
        const qint64 stamp = text.mid(3, end < 0 ? -1 : end - 3).toLongLong(&ok);
        if (!ok)
            return;
        const qint64 t = now();
        m_latencies.push_back(t - stamp);
        m_lastReceiveNs = t;
        // During the drain, the run ends as soon as every expected delivery has arrived, instead
        // of waiting for the drain timer.
        if (m_phase == Phase::Draining && qint64(m_latencies.size()) >= expected())
            finish(true);
    }

    // Each sent line is expected at every other client that is still Ready. With 3 live clients
    // and 10 lines sent that is 20. It is recounted on each call, so clients that fail lower it.
    qint64 expected() const
    {
        int live = 0;
        for (const Client &c : m_clients)
            live += c.state == Client::Ready;
        return m_sent * qMax(0, live - 1);
    }

    void startDrain()
    {
        m_phase = Phase::Draining;
        // When all deliveries are already in, the run ends without waiting for the drain time.
        if (qint64(m_latencies.size()) >= expected())
            return finish(true);
        QTimer::singleShot(int(m_o.drain * 1000), this, [this] { finish(true); });
    }

    // It runs once. Done is set before the sockets are aborted, which keeps closed() from counting
    // those closes. The exit status is 0 only when every client logged in.
    void finish(bool loggedInAll)
    {
        if (m_phase == Phase::Done)
            return;
        m_phase = Phase::Done;
        if (m_ticker)
            m_ticker->stop();
        report(loggedInAll && m_failed == 0);
        for (Client &c : m_clients)
            if (c.sock)
                c.sock->abort();
        QCoreApplication::exit(loggedInAll && m_ready == m_o.clients ? 0 : 1);
    }

    static double percentile(std::vector<qint64> &v, double p)
    {
        if (v.empty())
            return 0;
        // The index is rounded, k = round(p·(n−1)). For 101 samples at 0.99, k is 99. nth_element
        // reorders v, and the value is returned in milliseconds.
        const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
        std::nth_element(v.begin(), v.begin() + qsizetype(k), v.end());
        return double(v[k]) / 1e6;
    }

    void report(bool ok)
    {
        const char *mode = m_o.mode == Mode::Lobby ? "lobby" : "irc";
        const qint64 delivered = qint64(m_latencies.size());
        const qint64 want = expected();
        double span = 0;
        // The span runs from the send start to the later of the last receipt and the last send. It
        // stays 0 when nothing was received.
        if (m_sent > 0 && m_lastReceiveNs > m_sendStart)
            span = double(std::max(m_lastReceiveNs, m_lastSendNs) - m_sendStart) / 1e9;
        const double perSecond = span > 0 ? double(delivered) / span : 0;
        const double p50 = percentile(m_latencies, 0.50);
        const double p99 = percentile(m_latencies, 0.99);
        const double pmax = m_latencies.empty() ? 0 : double(*std::max_element(m_latencies.begin(), m_latencies.end())) / 1e6;
        // The readable summary appears only when lines were sent. The RESULT line is always
        // printed.
        if (m_o.rate > 0) {
            std::printf("%s: %lld lines sent, %lld of %lld deliveries received in %.2f s: %.0f lines/s, "
                        "latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                        mode, static_cast<long long>(m_sent), static_cast<long long>(delivered),
                        static_cast<long long>(want), span, perSecond, p50, p99, pmax);
        }
        std::printf("RESULT mode=%s ok=%d clients=%d ready=%d rate=%g duration=%g login_s=%.3f sent=%lld "
                    "expected=%lld delivered=%lld lines_per_s=%.1f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f\n",
                    mode, ok ? 1 : 0, m_o.clients, m_ready, m_o.rate, m_o.duration, m_loginSeconds,
                    static_cast<long long>(m_sent), static_cast<long long>(want),
                    static_cast<long long>(delivered), perSecond, p50, p99, pmax);
        std::fflush(stdout);
    }

    Options m_o;
    QElapsedTimer m_clock;
    std::vector<Client> m_clients;
    Phase m_phase = Phase::Connecting;
    int m_nextToConnect = 0;
    int m_inFlight = 0;
    int m_ready = 0;
    int m_failed = 0;
    qint64 m_connectStart = 0;
    double m_loginSeconds = 0;
    qint64 m_sendStart = 0;
    qint64 m_sendEnd = 0;
    qint64 m_sent = 0;
    qint64 m_lastSendNs = 0;
    qint64 m_lastReceiveNs = 0;
    std::vector<qint64> m_latencies;
    QTimer *m_ticker = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parseArgs(app.arguments(), o)) {
        std::fprintf(stderr, "loadgen: bad or missing arguments\n");
        usage(stderr);
        return 2;
    }
    LoadGen gen(o);
    // The whole run is bounded, whatever the server does.
    const double limit = o.connectTimeout + o.duration + o.drain + 10;
    // With the defaults the limit is 30 + 10 + 5 + 10 = 55 s.
    QTimer::singleShot(int(limit * 1000), &app, [] {
        std::fprintf(stderr, "loadgen: time limit reached\n");
        QCoreApplication::exit(1);
    });
    // start() runs once exec() has begun, so finish() and the time limit always have a running
    // loop to exit.
    QTimer::singleShot(0, &gen, [&gen] { gen.start(); });
    return app.exec();
}
