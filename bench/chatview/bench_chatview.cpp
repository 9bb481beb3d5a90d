// Chat view: appending many lines to one TRKRichEdit, the way the lobby chat
// fills it. Reports the time per line for the first and the last thousand
// lines (the cost must not grow with the length of the text) and the memory
// the process uses before and after.
//
//   QT_QPA_PLATFORM=offscreen bench_chatview [lines, default 100000] [--links] [--events N]
//
// The view is shown and the event loop runs after every N lines (default 1:
// after each line, as when lines arrive one per socket event), so layout and
// painting are part of the measured cost. --links turns on link marking,
// and one line in ten then carries a web address.
#include "RKRichEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <cstdio>

namespace {
// "VmRSS" / "VmHWM" of this process in KiB.
long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report no size: read them whole, not up to atEnd().
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QString lineText(int i, bool links)
{
    // Nickname, " > ", text and the time suffix, as the lobby shows others' lines.
    QString text = QStringLiteral("ユーザー%1 > こんにちは、今日は何をしますか？ 対戦しましょう %2 (1/2 3:45)")
                       .arg(i % 200)
                       .arg(i);
    if (links && i % 10 == 0)
        text += QStringLiteral(" http://example.invalid/page/%1").arg(i);
    return text;
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool links = args.removeAll(QStringLiteral("--links")) > 0;
    int eventsEvery = 1;
    const qsizetype ev = args.indexOf(QStringLiteral("--events"));
    if (ev >= 0) {
        eventsEvery = args.value(ev + 1).toInt();
        args.remove(ev, qMin<qsizetype>(2, args.size() - ev));
    }
    const int total = args.value(0, QStringLiteral("100000")).toInt();
    if (total < 2000 || eventsEvery < 1) {
        std::fprintf(stderr, "usage: bench_chatview [lines >= 2000] [--links] [--events N >= 1]\n");
        return 2;
    }

    TRKRichEdit view;
    view.setReadOnly(true);
    view.setURLLink(links);
    view.resize(640, 400);
    view.show();
    QApplication::processEvents();

    const long rssBefore = statusKiB("VmRSS");
    const QColor colors[2] = {QColor(0, 0, 160), QColor(0, 0, 0)};
    QElapsedTimer all, part;
    qint64 firstNs = 0, lastNs = 0;
    all.start();
    for (int i = 0; i < total; ++i) {
        if (i == 0 || i == total - 1000)
            part.start();
        view.appendLine(lineText(i, links), colors[i % 2]);
        if ((i + 1) % eventsEvery == 0)
            QApplication::processEvents();
        if (i == 999)
            firstNs = part.nsecsElapsed();
        if (i == total - 1)
            lastNs = part.nsecsElapsed();
        if ((i + 1) % 10000 == 0) {
            std::fprintf(stderr, "%d lines, %.1f s\n", i + 1, double(all.nsecsElapsed()) / 1e9);
        }
    }
    QApplication::processEvents();
    const double totalS = double(all.nsecsElapsed()) / 1e9;
    const long rssAfter = statusKiB("VmRSS");
    const long hwm = statusKiB("VmHWM");

    const bool followed = view.isScrolledToBottom();
    const double firstUs = double(firstNs) / 1000.0 / 1000.0;
    const double lastUs = double(lastNs) / 1000.0 / 1000.0;
    std::printf("chat view: %d lines%s, event loop every %d line(s)\n", total, links ? " with links" : "", eventsEvery);
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| first 1000 lines, per line | %.1f us |\n", firstUs);
    std::printf("| last 1000 lines, per line | %.1f us |\n", lastUs);
    std::printf("| last / first | %.2f |\n", firstUs > 0 ? lastUs / firstUs : 0.0);
    std::printf("| all lines | %.1f s (%.1f us per line) |\n", totalS, totalS * 1e6 / total);
    std::printf("| RSS before / after | %ld / %ld KiB |\n", rssBefore, rssAfter);
    std::printf("| growth per line | %.2f KiB |\n", double(rssAfter - rssBefore) / total);
    std::printf("| peak RSS | %ld KiB |\n", hwm);
    std::printf("| view at the last line | %s |\n", followed ? "yes" : "no");
    std::printf("RESULT lines=%d first_us=%.2f last_us=%.2f total_s=%.2f rss_before_kib=%ld rss_after_kib=%ld "
                "peak_kib=%ld\n",
                total, firstUs, lastUs, totalS, rssBefore, rssAfter, hwm);
    return followed && view.lines().size() == total ? 0 : 1;
}
