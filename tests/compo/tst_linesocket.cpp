// The line-mode socket over real loopback connections.
#include "LineSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// A LineSocket on the accepted side of a loopback connection; `peer` is the plain other end.
struct Pair {
    // Listening on port 0 lets the system choose a free port; peer then connects to whatever
    // serverPort() reports.
    QTcpServer server;
    QTcpSocket peer;
    // A QPointer, so it stays null when the constructor gives up; every test checks it with
    // QVERIFY(p.line) before using it.
    QPointer<LineSocket> line;
    QList<QByteArray> lines;
    QByteArray raw;
    QStringList events;  // "line" / "data" / "closed" in order

    Pair()
    {
        server.listen(QHostAddress::LocalHost, 0);
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Without a connection within five seconds the constructor returns early, leaving line
        // null and no callbacks set.
        if (!server.waitForNewConnection(5000))
            return;
        line = new LineSocket(server.nextPendingConnection());
        // The callbacks capture this, so a Pair must stay where it was built; each test keeps it
        // as a local for its whole run.
        line->onLine = [this](const QByteArray &l) { lines << l; events << "line"; };
        line->onData = [this](const QByteArray &d) { raw += d; events << "data"; };
        line->onClosed = [this] { events << "closed"; };
        peer.waitForConnected(5000);
    }
    // Deleting through a null QPointer does nothing, so a Pair whose connection never arrived
    // still destroys cleanly.
    ~Pair() { delete line; }
    int closedCount() const { return int(events.count("closed")); }
};
}

class TestLineSocket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesInArrivalOrder();
    void lastUnterminatedLineBeforeClose();
    void overlongBufferIsDiscarded();
    void rawModeHandsOutBufferedBytes();
    void closeReportedOnceForEveryWay_data();
    void closeReportedOnceForEveryWay();
    void sendAfterCloseIsSwallowed();
    void connectFailureReportsClose();
};

void TestLineSocket::linesInArrivalOrder()
{
    Pair p;
    QVERIFY(p.line);
    // The second line is split across two writes: after the first only "one\r\n" is complete, so
    // exactly one line may be out while "tw" waits in the buffer.
    p.peer.write("one\r\ntw");
    p.peer.flush();
    QTRY_COMPARE_WITH_TIMEOUT(p.lines.size(), 1, 5000);
    p.peer.write("o\r\n\r\nthree\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(p.lines.size(), 4, 5000);
    // Delivered lines keep their CR LF, and a bare CR LF comes out as a line of its own.
    QCOMPARE(p.lines, (QList<QByteArray>{"one\r\n", "two\r\n", "\r\n", "three\r\n"}));
}

void TestLineSocket::lastUnterminatedLineBeforeClose()
{
    Pair p;
    QVERIFY(p.line);
    p.peer.write("full\r\npartial");
    // The unterminated tail must still come out as a line, and before the close event.
    p.peer.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(p.closedCount(), 1, 5000);
    QCOMPARE(p.lines, (QList<QByteArray>{"full\r\n", "partial"}));
    QCOMPARE(p.events.last(), QStringLiteral("closed"));
}

void TestLineSocket::overlongBufferIsDiscarded()
{
    Pair p;
    QVERIFY(p.line);
    // The flood is longer than LineSocket::MaxPendingLine, so the socket may drop what it holds;
    // the test only asks that the line after it still arrives.
    p.peer.write(QByteArray(70000, 'x'));
    p.peer.write("\r\nafter\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(p.lines.contains("after\r\n"), 5000);
    // Whatever survived of the flood is at most one short tail, never the 70000 bytes.
    for (const QByteArray &l : p.lines)
        QVERIFY(l.size() <= LineSocket::MaxPendingLine + 2);
}

void TestLineSocket::rawModeHandsOutBufferedBytes()
{
    Pair p;
    QVERIFY(p.line);
    // Replaces the onLine set by Pair; once raw mode is switched on inside the callback, the bytes
    // already buffered behind the first line must go to onData, CR LF included.
    p.line->onLine = [&](const QByteArray &l) {
        p.lines << l;
        p.line->setRawMode(true);  // switch after the first line: the rest is raw
    };
    p.peer.write("OK\r\nBINARY\r\nDATA");
    QTRY_COMPARE_WITH_TIMEOUT(p.raw, QByteArray("BINARY\r\nDATA"), 5000);
    QCOMPARE(p.lines, QList<QByteArray>{"OK\r\n"});
}

void TestLineSocket::closeReportedOnceForEveryWay_data()
{
    // Each way is a number that the switch in closeReportedOnceForEveryWay maps to an action: 0
    // peer disconnects, 1 close, 2 abort, 3 close followed by abort.
    QTest::addColumn<int>("way");
    QTest::newRow("remote close") << 0;
    QTest::newRow("local close") << 1;
    QTest::newRow("local abort") << 2;
    QTest::newRow("close then abort") << 3;
}

void TestLineSocket::closeReportedOnceForEveryWay()
{
    QFETCH(int, way);
    Pair p;
    QVERIFY(p.line);
    // Sampled right after the call returns, so a close reported synchronously inside close() or
    // abort() would set it.
    bool closedInsideCall = false;
    switch (way) {
    case 0: p.peer.disconnectFromHost(); break;
    case 1: p.line->close(); closedInsideCall = p.closedCount() > 0; break;
    case 2: p.line->abort(); closedInsideCall = p.closedCount() > 0; break;
    case 3: p.line->close(); p.line->abort(); closedInsideCall = p.closedCount() > 0; break;
    }
    QVERIFY(!closedInsideCall);  // reported from the event loop, after the caller returned
    QTRY_COMPARE_WITH_TIMEOUT(p.closedCount(), 1, 5000);
    // After the first report, a short extra wait gives a second, duplicate report the chance to
    // show up.
    QTest::qWait(50);
    QCOMPARE(p.closedCount(), 1);
}

void TestLineSocket::sendAfterCloseIsSwallowed()
{
    Pair p;
    QVERIFY(p.line);
    p.peer.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(p.closedCount(), 1, 5000);
    p.line->send("late\r\n");  // no crash, no exception
    // Once the close was reported the socket answers isConnected() with false, and the send()
    // above must simply return.
    QVERIFY(!p.line->isConnected());
}

void TestLineSocket::connectFailureReportsClose()
{
    // The port was bound and then released, so connecting there is refused and the failure must
    // come back through onClosed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there now
    // Built without an accepted socket; it opens its own connection through connectToHost.
    LineSocket s;
    int closed = 0;
    s.onClosed = [&] { ++closed; };
    s.connectToHost("127.0.0.1", port);
    QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 5000);
}

QTEST_GUILESS_MAIN(TestLineSocket)
#include "tst_linesocket.moc"
