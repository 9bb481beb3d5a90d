// zawameki-server: the lobby server without windows. Reads [Server] of
// Zawameki.ini in the current folder, lets command-line flags override it,
// prints one time-stamped line per event and stops cleanly on SIGINT/SIGTERM.
#include "IniFile.h"
#include "Sjis.h"
#include "ZWServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ExitBadUsage = 2;
constexpr int ExitStartError = 1;

const char Usage[] =
    "Usage: zawameki-server [options]\n"
    "\n"
    "Runs the Zawameki lobby server. Settings come from the [Server] section of\n"
    "Zawameki.ini in the current folder (ListenPort, MaxClients, LoginMessage);\n"
    "the options below override them.\n"
    "\n"
    "  --port N               TCP port to listen on, 1 to 65535 (default 5656)\n"
    "  --max-clients N        most users logged in at once, 0 to 200 (default 50)\n"
    "  --login-message TEXT   message sent to every user after login; write line\n"
    "                         breaks as the two characters \\n\n"
    "  --keepalive-seconds N  seconds between keep-alive checks, 1 to 86400 (default 180)\n"
    "  --ini PATH             read the settings from PATH instead of Zawameki.ini\n"
    "  --help                 show this help and exit\n";

// The optional members stay empty when their flag is absent, so main falls back to the ini file;
// keepAliveSeconds and iniPath hold their defaults directly.
struct Options {
    std::optional<int> port;
    std::optional<int> maxClients;
    std::optional<QString> loginMessage;
    int keepAliveSeconds = 180;
    QString iniPath = QStringLiteral("Zawameki.ini");
    bool iniGiven = false;
    bool help = false;
};

// Each write is flushed at once, so log lines show up immediately even when stdout is a pipe.
void writeOut(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

[[noreturn]] void usageError(const QString &message)
{
    writeOut(stderr, QStringLiteral("zawameki-server: ") + message + QStringLiteral("\n\n") + QString::fromLatin1(Usage));
    // Exits at once with status 2; parseArguments and main rely on this call never returning.
    std::exit(ExitBadUsage);
}

int parseNumber(const QString &flag, const QString &text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        usageError(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"").arg(flag).arg(min).arg(max).arg(text));
    return v;
}

Options parseArguments(const QStringList &args)
{
    Options o;
    // Index 0 is the program name. A flag takes its value either after '=' (--port=5000) or from
    // the next argument (--port 5000); in the second case value() advances i, so the loop skips
    // that argument.
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString flag = args[i];
        std::optional<QString> inlineValue;
        if (flag.startsWith(QLatin1String("--")) && flag.contains(QLatin1Char('='))) {
            // Splits at the first '=', so --login-message=a=b gives the value "a=b".
            inlineValue = flag.mid(flag.indexOf(QLatin1Char('=')) + 1);
            flag = flag.left(flag.indexOf(QLatin1Char('=')));
        }
        auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                usageError(QStringLiteral("%1 needs a value").arg(flag));
            return args[++i];
        };
        if (flag == QLatin1String("--help") || flag == QLatin1String("-h")) {
            // Only the '=' form can give --help a value; an argument after --help is read as a
            // flag of its own.
            if (inlineValue)
                usageError(QStringLiteral("--help takes no value"));
            o.help = true;
        } else if (flag == QLatin1String("--port")) {
            o.port = parseNumber(flag, value(), 1, 65535);
        } else if (flag == QLatin1String("--max-clients")) {
            o.maxClients = parseNumber(flag, value(), 0, TZWServer::MaxClientsLimit);
        } else if (flag == QLatin1String("--login-message")) {
            // An empty message is kept, and it still overrides the ini value.
            o.loginMessage = value();
        } else if (flag == QLatin1String("--keepalive-seconds")) {
            o.keepAliveSeconds = parseNumber(flag, value(), 1, 86400);
        } else if (flag == QLatin1String("--ini")) {
            o.iniPath = value();
            o.iniGiven = true;
            // Both --ini= and --ini "" are refused; main later also refuses a path that is not an
            // existing file.
            if (o.iniPath.isEmpty())
                usageError(QStringLiteral("--ini needs a file path"));
        } else {
            // Any other argument, positional ones included, ends the program with the usage text.
            usageError(QStringLiteral("unknown argument \"%1\"").arg(args[i]));
        }
    }
    return o;
}

// Log texts come partly from users (IDs, nicknames): control characters
// become "?" so that every event stays one line and the terminal is not driven.
QString printable(const QByteArray &sjis)
{
    // For example, an ID "a\nb" is logged as "a?b"; characters from 0xA0 up pass unchanged.
    QString text = Sjis::decode(sjis);
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            c = QLatin1Char('?');
    return text;
}

void logLine(const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    writeOut(stdout, stamp + QStringLiteral(": ") + text + QLatin1Char('\n'));
}

// A socket pair turns a signal into a readable event: the handler writes to end 1, and a
// QSocketNotifier in main watches end 0.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers()
{
    // SOCK_CLOEXEC keeps both ends from passing into child processes across exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    // Both signals must be installed; if either fails, main exits with status 1.
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseArguments(QCoreApplication::arguments());
    if (options.help) {
        writeOut(stdout, QString::fromLatin1(Usage));
        return 0;
    }
    // Only a path given with --ini is checked for existence; the default Zawameki.ini is read
    // without that check.
    if (options.iniGiven && !QFileInfo(options.iniPath).isFile())
        usageError(QStringLiteral("settings file \"%1\" not found").arg(options.iniPath));

    const IniFile ini(options.iniPath);
    // Each setting takes the flag when it was given, else the [Server] key, else the built-in
    // default. For example, with no --port and no ListenPort key the port is 5656.
    const int port = options.port.value_or(ini.readInteger(QStringLiteral("Server"), QStringLiteral("ListenPort"), 5656));
    const int maxClients = options.maxClients.value_or(ini.readInteger(QStringLiteral("Server"), QStringLiteral("MaxClients"), 50));
    const QString loginMessage = options.loginMessage.value_or(ini.readString(QStringLiteral("Server"), QStringLiteral("LoginMessage")));

    TZWServer server;
    server.SetListenPort(port);
    server.SetMaxClients(maxClients);
    // The server works on Shift-JIS bytes, so the message is encoded before it is handed over.
    server.SetLoginMsg(Sjis::encode(loginMessage));
    // Converts seconds to milliseconds: the default 180 becomes 180000.
    server.SetKeepAliveInterval(options.keepAliveSeconds * 1000);
    server.SetAnonymous(true);

    // Each callback writes one time-stamped line, and IDs and nicknames pass through printable
    // first.
    server.OnServerStart = [](TZWServer *) { logLine(QStringLiteral("サーバを起動しました")); };
    server.OnServerStop = [](TZWServer *) { logLine(QStringLiteral("サーバを停止しました")); };
    server.OnLogin = [](TZWServer *, const QByteArray &id, const QByteArray &nick) {
        logLine(QStringLiteral("ID: %1(%2)さんがログインしました").arg(printable(id), printable(nick)));
    };
    server.OnLogOut = [](TZWServer *, const QByteArray &id) {
        logLine(QStringLiteral("ID: %1さんがログアウトしました").arg(printable(id)));
    };
    server.OnNickChanged = [](TZWServer *, const QByteArray &id, const QByteArray &nick) {
        logLine(QStringLiteral("ID: %1さんのハンドルが%2に変わりました").arg(printable(id), printable(nick)));
    };

    // The handlers are installed before the server starts, so a signal that arrives during startup
    // is already caught and is handled once the event loop runs.
    if (!installSignalHandlers()) {
        writeOut(stderr, QStringLiteral("zawameki-server: cannot install signal handlers\n"));
        return ExitStartError;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop after a signal. It drains the byte, disables the notifier so a second
    // signal does not stop the server twice, stops the server and leaves the loop.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier.setEnabled(false);
        server.SetActive(false);
        app.quit();
    });

    // A failed start, such as a port already in use, is reported on stderr and ends with status 1.
    try {
        server.SetActive(true);
    } catch (const EZWServerException &e) {
        writeOut(stderr, e.Message() + QLatin1Char('\n')
                             + QStringLiteral("サーバが起動できませんでした\n既にポート %1 が使われてる可能性があります\n").arg(port));
        return ExitStartError;
    }
    // exec returns 0 once the signal path calls quit.
    return app.exec();
}
