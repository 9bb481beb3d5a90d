// The chat view: appending keeps the reader's place and selection, colours
// stay per line, addresses become links that open through the platform.
#include "RKRichEdit.h"
#include "Sjis.h"
#include "forms/support_fakes.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {
// Reads the foreground colour of the block's first fragment only. An empty block gives an invalid
// QColor.
QColor colorOfBlock(const QTextBlock &block)
{
    auto it = block.begin();
    return it.atEnd() ? QColor() : it.fragment().charFormat().foreground().color();
}

// A shown view with enough lines to scroll.
struct ScrollingView {
    TRKRichEdit view;
    // A 120-pixel-high window holding 60 lines, with the bar always on, gives a scroll range the
    // tests require to be above 250.
    ScrollingView()
    {
        view.setReadOnly(true);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view.resize(300, 120);
        view.show();
        for (int i = 0; i < 60; ++i)
            view.appendLine(QStringLiteral("line %1").arg(i), Qt::black);
    }
    QScrollBar *bar() { return view.verticalScrollBar(); }
};

// Where the link text is drawn: the middle of its first character.
QPoint pointOf(TRKRichEdit &view, int position)
{
    // cursorRect gives the caret box in front of position. Three pixels to the right of its left
    // edge lands inside that character rather than on the gap before it.
    QTextCursor c(view.document());
    c.setPosition(position);
    const QRect r = view.cursorRect(c);
    return QPoint(r.left() + 3, r.center().y());
}
}  // namespace

class TestRKRichEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appendFollowsOnlyAReaderAtTheBottom_data();
    void appendFollowsOnlyAReaderAtTheBottom();
    void noScrollBarCountsAsBottom();
    void selectionSurvivesAppends_data();
    void selectionSurvivesAppends();
    void eachLineKeepsItsColour();
    void linesAndSave();
    void saveFailureReported();
    void findLinks_data();
    void findLinks();
    void clickOnLinkOpensAndSelectsIt();
    void linksOffShowsPlainText();
    void linksFollowEditsAndToggle();
};

void TestRKRichEdit::appendFollowsOnlyAReaderAtTheBottom_data()
{
    // Distance from the bottom, in scroll-bar units.
    QTest::addColumn<int>("upFromBottom");
    QTest::addColumn<bool>("follows");
    QTest::newRow("at the bottom") << 0 << true;
    // These rows pin the bottom tolerance between 2 and 3 units. At 2 up the view still counts as
    // at the bottom and follows new lines; at 3 up it keeps its place.
    QTest::newRow("2 units up still counts as bottom") << 2 << true;
    QTest::newRow("3 units up keeps the place") << 3 << false;
    QTest::newRow("far up keeps the place") << 200 << false;
}

void TestRKRichEdit::appendFollowsOnlyAReaderAtTheBottom()
{
    QFETCH(int, upFromBottom);
    QFETCH(bool, follows);
    ScrollingView v;
    // The range must exceed 250 so that the largest offset, 200, stays inside it; otherwise
    // setValue would clamp place.
    QVERIFY(v.bar()->maximum() > 250);
    QCOMPARE(v.bar()->value(), v.bar()->maximum());   // appends so far followed

    const int place = v.bar()->maximum() - upFromBottom;
    v.bar()->setValue(place);
    QCOMPARE(v.view.isScrolledToBottom(), follows);
    for (int i = 0; i < 5; ++i)
        v.view.appendLine(QStringLiteral("new %1").arg(i), Qt::red);
    // Following means the bar sits at the new, larger maximum after five lines are added.
    // Otherwise it must keep the exact value it had.
    if (follows)
        QCOMPARE(v.bar()->value(), v.bar()->maximum());
    else
        QCOMPARE(v.bar()->value(), place);
}

void TestRKRichEdit::noScrollBarCountsAsBottom()
{
    ScrollingView v;
    v.bar()->setValue(0);
    QVERIFY(!v.view.isScrolledToBottom());
    // With the bar switched off, the view counts as at the bottom even though the bar's value is
    // 0.
    v.view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVERIFY(v.view.isScrolledToBottom());
}

void TestRKRichEdit::selectionSurvivesAppends_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");   // -1: the end of the text
    QTest::newRow("inside the text") << 10 << 25;
    // Anchor 25 and position 10. Anchor and position are compared separately after the appends, so
    // the direction must survive.
    QTest::newRow("backwards") << 25 << 10;
    QTest::newRow("up to the end") << 40 << -1;
    QTest::newRow("everything") << 0 << -1;
}

void TestRKRichEdit::selectionSurvivesAppends()
{
    QFETCH(int, start);
    QFETCH(int, end);
    ScrollingView v;
    QTextCursor c(v.view.document());
    // The -1 is turned into the end offset before anything is appended. The selection must stay at
    // that old end rather than grow over the new lines.
    if (end < 0) {
        c.movePosition(QTextCursor::End);
        end = c.position();
    }
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    v.view.setTextCursor(c);
    // The bar is moved only after setTextCursor, so the reader really is at the top when the
    // appends happen.
    v.bar()->setValue(0);   // the reader scrolls back to the top
    const QString selected = v.view.textCursor().selectedText();

    v.view.appendLine(QStringLiteral("another line"), Qt::blue);
    v.view.appendLine(QStringLiteral("and one more"), Qt::blue);

    const QTextCursor after = v.view.textCursor();
    QCOMPARE(after.anchor(), start);
    QCOMPARE(after.position(), end);
    QCOMPARE(after.selectedText(), selected);
    QCOMPARE(v.bar()->value(), 0);   // the reader was at the top and stays there
}

void TestRKRichEdit::eachLineKeepsItsColour()
{
    TRKRichEdit view;
    view.setReadOnly(true);
    const QList<QColor> colours{QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    // Red appears in the first and last rows, with other colours between.
    for (int i = 0; i < colours.size(); ++i)
        view.appendLine(QStringLiteral("ユーザー%1 > こんにちは").arg(i), colours[i]);

    QCOMPARE(view.document()->blockCount(), colours.size());
    int i = 0;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next(), ++i) {
        QCOMPARE(b.text(), QStringLiteral("ユーザー%1 > こんにちは").arg(i));
        // Every fragment of a block, not only the first, must carry that line's colour.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().color(), colours[i]);
    }
    // A selection made in an earlier line does not carry its colour into new lines.
    QTextCursor c(view.document());
    // Selects characters 2 to 5 inside the first line before appending, so the cursor holds a
    // selection in red text.
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    view.appendLine(QStringLiteral("last"), QColor(10, 20, 30));
    QCOMPARE(colorOfBlock(view.document()->lastBlock()), QColor(10, 20, 30));
    QCOMPARE(colorOfBlock(view.document()->firstBlock()), colours[0]);
}

void TestRKRichEdit::linesAndSave()
{
    QTemporaryDir dir;
    TRKRichEdit view;
    view.setReadOnly(true);
    // An empty view gives no lines at all, not one empty line.
    QVERIFY(view.lines().isEmpty());
    view.appendLine(QStringLiteral("太郎 > また～り中"), Qt::black);
    // An empty append still makes a line. A CR LF inside the appended text splits it into two
    // lines, so three appends give four lines.
    view.appendLine(QString(), Qt::black);
    view.appendLine(QStringLiteral("two\r\nparts"), Qt::black);
    QCOMPARE(view.lines(), (QStringList{QStringLiteral("太郎 > また～り中"), QString(),
                                        QStringLiteral("two"), QStringLiteral("parts")}));

    const QString path = dir.filePath(QStringLiteral("chat.log"));
    QVERIFY(view.saveLines(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The saved file is Shift-JIS with CR LF after every line, the last included. The empty line
    // produces the doubled CR LF.
    QCOMPARE(f.readAll(), Sjis::encode(QStringLiteral("太郎 > また～り中")) + "\r\n\r\ntwo\r\nparts\r\n");

    view.clear();
    QVERIFY(view.lines().isEmpty());
    view.appendLine(QStringLiteral("after clear"), Qt::black);
    QCOMPARE(view.lines(), QStringList{QStringLiteral("after clear")});
}

void TestRKRichEdit::saveFailureReported()
{
    QTemporaryDir dir;
    TRKRichEdit view;
    view.appendLine(QStringLiteral("x"), Qt::black);
    // A path whose folders do not exist fails, and saveLines creates no folders for it.
    QVERIFY(!view.saveLines(dir.filePath(QStringLiteral("missing/folder/chat.log"))));
    // A folder in the way of the file: nothing is written, the folder stays.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    QVERIFY(!view.saveLines(dir.filePath(QStringLiteral("taken"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
}

void TestRKRichEdit::findLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");   // the linked text pieces
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("http") << QStringLiteral("見て http://example.com/a?b=1 です")
                          << QStringList{QStringLiteral("http://example.com/a?b=1")}
                          << QStringList{QStringLiteral("http://example.com/a?b=1")};
    QTest::newRow("https before Japanese") << QStringLiteral("https://ex.jp/x.htmlを見て")
                                           << QStringList{QStringLiteral("https://ex.jp/x.html")}
                                           << QStringList{QStringLiteral("https://ex.jp/x.html")};
    QTest::newRow("ftp and mailto") << QStringLiteral("ftp://f.example.org/pub mailto:a@b.jp")
                                    << QStringList{QStringLiteral("ftp://f.example.org/pub"), QStringLiteral("mailto:a@b.jp")}
                                    << QStringList{QStringLiteral("ftp://f.example.org/pub"), QStringLiteral("mailto:a@b.jp")};
    QTest::newRow("www gets http") << QStringLiteral("(www.example.com).")
                                   << QStringList{QStringLiteral("www.example.com")}
                                   << QStringList{QStringLiteral("http://www.example.com")};
    // A trailing comma or exclamation mark is left out of both links.
    QTest::newRow("trailing sentence marks") << QStringLiteral("see http://a.jp/x, http://b.jp/y!")
                                             << QStringList{QStringLiteral("http://a.jp/x"), QStringLiteral("http://b.jp/y")}
                                             << QStringList{QStringLiteral("http://a.jp/x"), QStringLiteral("http://b.jp/y")};
    // The linked piece keeps the text's upper case, while the URL comes out in lower case.
    QTest::newRow("upper case scheme") << QStringLiteral("HTTP://EXAMPLE.COM")
                                       << QStringList{QStringLiteral("HTTP://EXAMPLE.COM")}
                                       << QStringList{QStringLiteral("http://example.com")};
    // file:, javascript: and smb: addresses give no link at all.
    QTest::newRow("other schemes are no links")
        << QStringLiteral("file:///etc/passwd javascript:alert(1) smb://h/s") << QStringList{} << QStringList{};
    QTest::newRow("bare scheme") << QStringLiteral("http:// と www.") << QStringList{} << QStringList{};
}

void TestRKRichEdit::findLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QFETCH(QStringList, urls);
    // findLinks is static. Each result gives a start and length into text plus the URL to open.
    const auto links = TRKRichEdit::findLinks(text);
    QStringList pieces, gotUrls;
    for (const auto &l : links) {
        pieces << text.mid(l.start, l.length);
        gotUrls << l.url.toString();
    }
    QCOMPARE(pieces, found);
    QCOMPARE(gotUrls, urls);
}

void TestRKRichEdit::clickOnLinkOpensAndSelectsIt()
{
    // platform collects openedUrls and log entries, which the checks below read.
    FakePlatform platform;
    TRKRichEdit view;
    view.setReadOnly(true);
    view.setURLLink(true);
    view.resize(400, 200);
    view.show();
    // Clicks need the window exposed, so that cursorRect positions match where the text is drawn.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.appendLine(QStringLiteral("花子 > ここ http://example.com/page を見て"), Qt::black);
    view.appendLine(QStringLiteral("file:///etc/passwd"), Qt::black);

    const int linkStart = view.document()->firstBlock().text().indexOf(QLatin1String("http"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, linkStart + 3));
    QCOMPARE(platform.openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://example.com/page"))});
    // The click opens the address once and also selects the whole link text.
    QCOMPARE(view.textCursor().selectedText(), QStringLiteral("http://example.com/page"));

    // The right button and text that is no address open nothing.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, pointOf(view, linkStart + 3));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, 1));
    const int fileLine = view.document()->lastBlock().position();
    // The second line holds a file: address; clicking it must open nothing and leave no file:
    // entry in the platform log.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, fileLine + 3));
    // After the right click, the plain-text click and the file: click, only the first click's URL
    // has been opened.
    QCOMPARE(platform.openedUrls.size(), 1);
    QVERIFY(!platform.log.join(QLatin1Char('\n')).contains(QLatin1String("file:")));
}

void TestRKRichEdit::linksOffShowsPlainText()
{
    FakePlatform platform;
    TRKRichEdit view;
    // setURLLink is never called here, so the address gets no anchor format and a left click opens
    // nothing.
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.appendLine(QStringLiteral("http://example.com/"), Qt::black);
    for (auto it = view.document()->firstBlock().begin(); !it.atEnd(); ++it)
        QVERIFY(!it.fragment().charFormat().isAnchor());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, 3));
    QVERIFY(platform.openedUrls.isEmpty());
}

void TestRKRichEdit::linksFollowEditsAndToggle()
{
    TRKRichEdit view;   // an editable view (login message editor)
    view.setPlainText(QStringLiteral("top www.example.com\nbottom"));
    // The text is set before linking is switched on, so existing addresses must be marked too.
    view.setURLLink(true);
    auto hrefAt = [&](int pos) {
        QTextCursor c(view.document());
        // A cursor's charFormat is the format of the character before it, so pos + 1 reads the
        // character at pos.
        c.setPosition(pos + 1);
        return c.charFormat().anchorHref();
    };
    // The address starts at 4, so 5 is inside it; 1 lies in "top".
    QCOMPARE(hrefAt(5), QStringLiteral("http://www.example.com"));
    QCOMPARE(hrefAt(1), QString());

    // Typing an address makes it a link; breaking one unlinks the rest.
    QTextCursor c(view.document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral(" https://x.jp/"));
    const int typed = view.toPlainText().indexOf(QLatin1String("https"));
    QCOMPARE(hrefAt(typed + 2), QStringLiteral("https://x.jp/"));
    c.setPosition(4);
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);   // "www."
    c.insertText(QStringLiteral("abc "));
    QCOMPARE(hrefAt(9), QString());

    view.setURLLink(false);
    // Switching linking off removes anchors from all the text, including the link typed at the
    // end.
    QCOMPARE(hrefAt(typed + 2), QString());
}

QTEST_MAIN(TestRKRichEdit)
#include "tst_rkrichedit.moc"
