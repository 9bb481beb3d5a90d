// The private-message manager with recording views: conversations per peer,
// delivering, opening, ending, and the texts it shows and sends.
#include "PrvMsg.h"

#include <QTest>

namespace {
// Fake view that records every call the manager makes; Release writes through a pointer to a flag
// the test owns, so the test can still read the result after the manager has let go of the view.
struct RecordingView : TPrvMsgView {
    QStringList lines;
    bool showing = false;
    int shows = 0;
    bool orphaned = false;
    bool *released;
    explicit RecordingView(bool *releasedFlag) : released(releasedFlag) {}
    void AppendLines(const QStringList &l) override { lines << l; }
    void ShowConversation() override { showing = true; ++shows; }
    // The test sets showing directly before ending conversations, and that value decides whether
    // the manager orphans or releases the view.
    bool IsShowing() const override { return showing; }
    void Orphan() override { orphaned = true; }
    void Release() override { *released = true; }
};
}  // namespace

class TestPrvMsg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireText_data();
    void wireText();
    void lines_data();
    void lines();
    void wireLength();
    void conversations();
};

void TestPrvMsg::wireText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");   // "-" for nothing
    QTest::newRow("plain") << "hello" << "hello";
    // Each typed line break goes out as the two characters backslash and n, so three typed lines
    // become one line of text.
    QTest::newRow("three lines") << "one\ntwo\nthree" << "one\\ntwo\\nthree";
    // A CR LF pair collapses into a single escape, not two.
    QTest::newRow("CR LF") << "a\r\nb" << "a\\nb";
    // Blanks, tabs and breaks are trimmed at both ends before escaping, so the trailing "\n\n"
    // leaves no escape; the inner space stays.
    QTest::newRow("trimmed") << " \t x y \n\n" << "x y";
    QTest::newRow("blanks only") << "   \n " << "-";
    QTest::newRow("empty") << "" << "-";
    // Each "<>" is sent as its full-width pair, so a message can never contain that separator.
    QTest::newRow("list separator") << "a<>b<>" << "a＜＞b＜＞";
    // Full-width spaces at either end are expected to survive, unlike the ASCII blanks trimmed in
    // the row above.
    QTest::newRow("full-width space kept") << "　x　" << "　x　";
}

void TestPrvMsg::wireText()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    // When nothing is left to send, WireText gives no value; value_or turns that into "(none)" so
    // the comparison fails with a readable value instead of throwing.
    const std::optional<QString> wire = TPrvMsgManager::WireText(typed);
    if (sent == QLatin1String("-"))
        QVERIFY(!wire);
    else
        QCOMPARE(wire.value_or(QStringLiteral("(none)")), sent);
}

void TestPrvMsg::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one") << "a > b" << QStringList{"a > b"};
    // Lines splits wire text at each escaped backslash-n.
    QTest::newRow("backslash n") << "x > 1\\n2\\n3" << QStringList{"x > 1", "2", "3"};
    // A real typed line break splits too.
    QTest::newRow("typed breaks") << "自分 > a\nb" << QStringList{"自分 > a", "b"};
    // A trailing escape leaves an empty last line, so empty pieces are kept.
    QTest::newRow("trailing") << "a\\n" << QStringList{"a", ""};
}

void TestPrvMsg::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TPrvMsgManager::Lines(text), lines);
}

void TestPrvMsg::wireLength()
{
    // Line breaks and "<>" count as what is sent.
    QCOMPARE(TPrvMsgManager::WireLength(QStringLiteral("a\nb")), 4);
    // "<>" is sent as two full-width characters of two each, giving 4; "a\nb" counts a, backslash,
    // n and b, also 4.
    QCOMPARE(TPrvMsgManager::WireLength(QStringLiteral("<>")), 4);
    QCOMPARE(TPrvMsgManager::WireLength(QStringLiteral("あ")), 2);
}

void TestPrvMsg::conversations()
{
    QList<QByteArray> created;
    QList<QString> captions;
    std::vector<std::unique_ptr<RecordingView>> views;
    std::vector<std::unique_ptr<bool>> releasedFlags;
    // The manager calls this factory whenever a peer needs a view; the views and flags stay owned
    // by the test vectors, so pointers into them remain valid after the manager orphans or
    // releases a view.
    TPrvMsgManager manager(nullptr, [&](const QByteArray &id, const QString &caption) -> TPrvMsgView * {
        created << id;
        captions << caption;
        releasedFlags.push_back(std::make_unique<bool>(false));
        views.push_back(std::make_unique<RecordingView>(releasedFlags.back().get()));
        return views.back().get();
    });

    // Deliver creates the conversation once; a sender unknown to the client has an empty name.
    manager.Deliver("bob", "hi\\nthere");
    manager.Deliver("bob", "again");
    QCOMPARE(created, QList<QByteArray>{"bob"});
    // The caption is the peer's name followed by " さん"; with no known name it starts with the
    // space.
    QCOMPARE(captions, QList<QString>{QStringLiteral(" さん")});
    QCOMPARE(views[0]->lines, (QStringList{" > hi", "there", " > again"}));
    // Every Deliver shows the conversation again, so two deliveries count two shows.
    QCOMPARE(views[0]->shows, 2);

    // Open adds no line and reuses the conversation.
    QCOMPARE(manager.Open("bob")->View, views[0].get());
    QCOMPARE(views[0]->lines.size(), 3);
    // Open for an unknown peer creates a conversation without adding any line.
    QVERIFY(manager.Open("carol"));
    QCOMPARE(manager.Count(), 2);
    // Item indexes follow creation order, so carol is second.
    QCOMPARE(manager.Item(1)->PeerID, QByteArray("carol"));
    // An empty peer id yields null and calls no factory.
    QVERIFY(!manager.Open(QByteArray()));

    // Ending: a showing window is orphaned, a hidden one released.
    views[1]->showing = false;
    manager.Remove("bob");
    QVERIFY(views[0]->orphaned);
    // An orphaned view is not also released.
    QVERIFY(!*releasedFlags[0]);
    QVERIFY(!manager.Find("bob"));
    // Removing a peer with no conversation has no effect.
    manager.Remove("nobody");
    manager.Clear();
    // Clear releases carol's hidden view.
    QVERIFY(*releasedFlags[1]);
    QCOMPARE(manager.Count(), 0);

    // After its end a conversation starts again empty.
    manager.Deliver("bob", "new");
    // bob gets a third, fresh view; the orphaned one is not reused.
    QCOMPARE(views.size(), size_t(3));
    QCOMPARE(views[2]->lines, QStringList{" > new"});
}

QTEST_MAIN(TestPrvMsg)
#include "tst_prvmsg.moc"
