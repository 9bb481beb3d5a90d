// Byte-exact framing of lobby messages over real loopback sockets.
#include "LineSocket.h"
#include "ZWMes.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// A LineSocket on one end of a loopback connection, a plain socket on the other.
struct Loopback {
    // Listening on port 0 lets the system pick a free loopback port, which serverPort() then
    // reports for the client to dial.
    QTcpServer server;
    // Parented to the server, so the client socket is deleted along with the server member after
    // the destructor runs.
    QTcpSocket *raw = nullptr;
    // Stays null if no connection arrives within 5 seconds, which is why every test checks it
    // before use.
    LineSocket *line = nullptr;
    QList<QByteArray> lines;
    bool closed = false;

    Loopback()
    {
        server.listen(QHostAddress::LocalHost, 0);
        raw = new QTcpSocket(&server);
        raw->connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!server.waitForNewConnection(5000))
            return;
        // The accepted server-side socket is handed to LineSocket, which reports each received
        // line through onLine and the end of the connection through onClosed.
        line = new LineSocket(server.nextPendingConnection());
        // Both callbacks capture this, so they write into this object's fields; line is deleted in
        // the destructor, before those fields are destroyed.
        line->onLine = [this](const QByteArray &l) { lines << l; };
        line->onClosed = [this] { closed = true; };
        // Waits until the client side reports a connection as well, so that bytes written on raw
        // are not sent before it connects.
        QTRY_VERIFY_WITH_TIMEOUT(raw->state() == QAbstractSocket::ConnectedState, 5000);
    }
    ~Loopback() { delete line; }

    // Polls events in 20 ms slices and gathers whatever raw has received until at least count
    // bytes arrive or 5 seconds pass. It may return fewer bytes on timeout, or more than count if
    // extra data came, and either case fails the caller's exact comparison.
    QByteArray receivedByRaw(int count)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < 5000) {
            // No event loop runs in a test body, so socket data only reaches raw while events are
            // processed here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            got += raw->readAll();
        }
        return got;
    }
};
}

class TestFraming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsExactBytes_data();
    void sendsExactBytes();
    void readMessageCapsPayload_data();
    void readMessageCapsPayload();
    void twoMessagesInOneSegment();
    void integerHoldingCrLfCutsRecord();
    void oversizedTextPayloadReadsFirst2048();
};

// From the expected bytes, a frame is one code byte, a 4-byte little-endian length, the payload
// and CR LF. For example, text "abc" with code 20 gives 14, 03 00 00 00, abc, CR LF: 10 bytes.
void TestFraming::sendsExactBytes_data()
{
    QTest::addColumn<int>("kind");  // 0 command, 1 text, 2 data
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ping is 7 bytes") << 0 << 98 << QByteArray() << QByteArray("\x62\0\0\0\0\r\n", 7);
    QTest::newRow("text abc") << 1 << 20 << QByteArray("abc") << QByteArray("\x14\x03\0\0\0abc\r\n", 10);
    QByteArray big(3000, 'x');
    // The length field of a capped data frame holds 2048, which is 00 08 00 00 in little-endian
    // order after the code byte 0x32 (50).
    QByteArray header("\x32\x00\x08\x00\x00", 5);  // 2048 = 0x0800
    QTest::newRow("data of 3000 sends 2048") << 2 << 50 << big << header + QByteArray(2048, 'x') + "\r\n";
    // Text is not capped: 2100 is 0x0834, so the length bytes are 34 08 00 00 and all 2100 bytes
    // follow.
    QTest::newRow("text over 2048 is sent whole")
        << 1 << 20 << QByteArray(2100, 't') << QByteArray("\x14\x34\x08\0\0", 5) + QByteArray(2100, 't') + "\r\n";
}

void TestFraming::sendsExactBytes()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    Loopback lb;
    QVERIFY(lb.line);
    TZWMessage channel(lb.line);
    if (kind == 0)
        channel.SendCommand(quint8(code));
    else if (kind == 1)
        channel.SendText(quint8(code), payload);
    else
        channel.SendData(quint8(code), payload);
    // The size of the expected frame sets how many bytes to wait for.
    QCOMPARE(lb.receivedByRaw(int(expected.size())), expected);
}

// A line under the 5-byte header fails. A length larger than the line yields only the bytes
// present, and a length of ff ff ff ff (-1) yields nothing. A line without CR LF is still parsed.
void TestFraming::readMessageCapsPayload_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty payload") << QByteArray("\x63\0\0\0\0\r\n", 7) << true << 99 << QByteArray();
    QTest::newRow("shorter than header") << QByteArray("\x14\x01\r\n", 4) << false << 0 << QByteArray();
    QTest::newRow("length beyond line") << QByteArray("\x14\x0a\0\0\0ab\r\n", 9) << true << 20 << QByteArray("ab");
    QTest::newRow("negative length is empty") << QByteArray("\x14\xff\xff\xff\xff" "ab\r\n", 9) << true << 20 << QByteArray();
    QTest::newRow("unterminated last line") << QByteArray("\x14\x02\0\0\0ab", 7) << true << 20 << QByteArray("ab");
    QByteArray full = QByteArray("\x14\x00\x08\0\0", 5) + QByteArray(2048, 'p') + "\r\n";
    QTest::newRow("full size message") << full << true << 20 << QByteArray(2048, 'p');
}

void TestFraming::readMessageCapsPayload()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    TZWHeader h;
    QByteArray got;
    QCOMPARE(TZWMessage::ReadMessage(line, h, got), ok);
    if (!ok)
        return;
    QCOMPARE(int(h.Code), code);
    QCOMPARE(got, payload);
    // The header's length is replaced by the size actually read, so "length beyond line" reports
    // 2, not 10.
    QCOMPARE(h.Length, int(payload.size()));
}

void TestFraming::twoMessagesInOneSegment()
{
    Loopback lb;
    QVERIFY(lb.line);
    // Both frames go out in one write, so LineSocket has to split them at each CR LF into two
    // lines.
    lb.raw->write(TZWMessage::FrameText(CHAT, "one") + TZWMessage::FrameText(CHAT, "two"));
    QTRY_COMPARE_WITH_TIMEOUT(lb.lines.size(), 2, 5000);
    TZWHeader h;
    QByteArray p;
    QVERIFY(TZWMessage::ReadMessage(lb.lines[0], h, p));
    QCOMPARE(p, QByteArray("one"));
    QVERIFY(TZWMessage::ReadMessage(lb.lines[1], h, p));
    QCOMPARE(p, QByteArray("two"));
}

void TestFraming::integerHoldingCrLfCutsRecord()
{
    Loopback lb;
    QVERIFY(lb.line);
    TFTInfo offer;
    offer.ReceiverID = "bob";
    offer.Port = 2573;  // 0x0A0D: bytes 13, 10 little-endian
    offer.FileName = "a.txt";
    // The record is framed with its full size, but the CR LF inside the port field ends the line
    // early, so the rest of the record arrives as a second line.
    lb.raw->write(TZWMessage::FrameData(FILE_OFFER, offer.toBytes().constData(), TFTInfo::Size));
    QTRY_COMPARE_WITH_TIMEOUT(lb.lines.size(), 2, 5000);
    TZWHeader h;
    QByteArray p;
    QVERIFY(TZWMessage::ReadMessage(lb.lines[0], h, p));
    QCOMPARE(int(h.Code), int(FILE_OFFER));
    // 63 bytes is the offset of the port field inside the record, because the line ends just
    // before bytes 0D 0A.
    QCOMPARE(p.size(), 63);  // the record up to the port field
    const TFTInfo cut = TFTInfo::fromBytes(p);
    QCOMPARE(cut.ReceiverID, QByteArray("bob"));
    // Fields beyond the cut are read back as zero or empty, not from the bytes of the second line.
    QCOMPARE(cut.Port, 0);
    QVERIFY(cut.FileName.isEmpty());
}

void TestFraming::oversizedTextPayloadReadsFirst2048()
{
    Loopback lb;
    QVERIFY(lb.line);
    QByteArray text;
    // Cycling letters make any shift in the payload offset show up in the comparison.
    for (int i = 0; i < 2100; ++i)
        text.append(char('a' + i % 26));
    lb.raw->write(TZWMessage::FrameText(CHAT, text) + TZWMessage::FrameText(PING, {}));
    QTRY_COMPARE_WITH_TIMEOUT(lb.lines.size(), 2, 5000);
    TZWHeader h;
    QByteArray p;
    QVERIFY(TZWMessage::ReadMessage(lb.lines[0], h, p));
    // The reader caps the payload at 2048 and drops the remaining 2100 - 2048 = 52 bytes of the
    // same line.
    QCOMPARE(h.Length, 2048);
    QCOMPARE(p, text.left(2048));
    // The next line is the next message: nothing of the 52 extra bytes is read as one.
    QVERIFY(TZWMessage::ReadMessage(lb.lines[1], h, p));
    QCOMPARE(int(h.Code), int(PING));
}

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
