// The small windows of the shell: the alert window, the version window and
// the splash window.
#include "AboutForm.h"
#include "AlertWindow.h"
#include "Platform.h"
#include "SplashForm.h"
#include "support_fakes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

// Qt Test runs each private slot as one test case. A slot ending in _data supplies the rows for
// the test of the same name, which reads them with QFETCH.
class TestPopups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alertNavigation();
    void alertPlacementAndTimeout();
    void alertGrowsWithText();
    void alertRichText_data();
    void alertRichText();
    void aboutWindow();
    void creditsScroll();
    void splashWindow();
};

// Messages keep the order they were added in, and ShowAlert opens on the last one, so the counter
// starts at "3 of 3" with Next disabled. Previous is disabled on the first message.
void TestPopups::alertNavigation()
{
    TAlertWindow alert;
    QCOMPARE(alert.btnNext->toolTip(), QStringLiteral("次"));
    QCOMPARE(alert.btnPrevious->toolTip(), QStringLiteral("前"));
    QCOMPARE(alert.btnClose->toolTip(), QStringLiteral("閉じる"));
    QCOMPARE(alert.btnDelete->toolTip(), QStringLiteral("削除"));

    alert.AddMessage(QStringLiteral("one"));
    alert.AddMessage(QStringLiteral("two"));
    alert.AddMessage(QStringLiteral("three"));
    alert.ShowAlert();
    QVERIFY(alert.isVisible());
    QCOMPARE(alert.PositionText(), QStringLiteral("3 of 3"));
    QCOMPARE(alert.lbPosition->text(), QStringLiteral("3 of 3"));
    QVERIFY(!alert.btnNext->isEnabled());

    // Going back from 3 of 3 takes two clicks to reach 1 of 3.
    alert.btnPrevious->click();
    alert.btnPrevious->click();
    QCOMPARE(alert.PositionText(), QStringLiteral("1 of 3"));
    QCOMPARE(alert.lbMessage->text(), QStringLiteral("one"));
    QVERIFY(!alert.btnPrevious->isEnabled());
    alert.btnNext->click();
    QCOMPARE(alert.lbMessage->text(), QStringLiteral("two"));

    // Deleting message 2 of 3 keeps the position at 2, which now holds "three", the last message,
    // so the counter reads "2 of 2". Two more deletes empty the list.
    alert.btnDelete->click();
    QCOMPARE(alert.Messages(), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    QCOMPARE(alert.PositionText(), QStringLiteral("2 of 2"));
    alert.btnDelete->click();
    alert.btnDelete->click();
    QCOMPARE(alert.MessageCount(), 0);
    QVERIFY(!alert.isVisible());   // nothing left to show

    // Close only hides the window, unlike Delete, which removes the shown message.
    alert.AddMessage(QStringLiteral("again"));
    alert.ShowAlert();
    alert.btnClose->click();
    QVERIFY(!alert.isVisible());
    QCOMPARE(alert.MessageCount(), 1);   // closing keeps the messages

    alert.ClearMessages();
    alert.ShowAlert();   // nothing to show: stays hidden
    QVERIFY(!alert.isVisible());
}

// The default display time is 12000 ms. It is cut to 300 ms so the 5 s QTRY wait can see the
// window hide by itself. A short message gives the base size of 300x100, with the frame's
// bottom-right corner on the bottom-right of the primary screen's available area.
void TestPopups::alertPlacementAndTimeout()
{
    TAlertWindow alert;
    QCOMPARE(alert.DisplayTime(), 12000);
    alert.setDisplayTime(300);
    alert.AddMessage(QStringLiteral("<b>花子</b> さん:<br><br>こんにちは"));
    alert.ShowAlert();
    QCOMPARE(alert.size(), QSize(300, 100));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(alert.frameGeometry().bottomRight(), area.bottomRight());
    QVERIFY(!(alert.windowFlags() & Qt::WindowStaysOnTopHint));
    QTRY_VERIFY_WITH_TIMEOUT(!alert.isVisible(), 5000);
}

// Thirty CRLF-ended lines do not fit in 100 px. The width stays at 300, the height grows, and the
// bottom edge stays on the bottom of the available area.
void TestPopups::alertGrowsWithText()
{
    TAlertWindow alert;
    QString longText;
    for (int i = 0; i < 30; ++i)
        longText += QStringLiteral("長いメッセージの行 %1\r\n").arg(i);
    alert.AddMessage(longText);
    alert.ShowAlert();
    QCOMPARE(alert.width(), 300);
    QVERIFY(alert.height() > 100);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(alert.frameGeometry().bottom(), area.bottom());
}

// toRichText keeps <b>/<B> and <br> as they are. It turns "\r\n" and "\n" into one <br> each, so
// "a\r\nb\nc" gives two breaks, not three. Every other tag, quote and & is escaped as an HTML
// entity.
void TestPopups::alertRichText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("rich");
    QTest::newRow("bold name and breaks") << "<b>太郎</b> さん:<br><br>hi" << "<b>太郎</b> さん:<br><br>hi";
    QTest::newRow("line ends") << "a\r\nb\nc" << "a<br>b<br>c";
    QTest::newRow("other tags are text") << "<img src=\"x\"><a href=\"y\">z</a>"
                                         << "&lt;img src=&quot;x&quot;&gt;&lt;a href=&quot;y&quot;&gt;z&lt;/a&gt;";
    QTest::newRow("ampersand") << "A&B <B>c</B>" << "A&amp;B <B>c</B>";
}

void TestPopups::alertRichText()
{
    QFETCH(QString, message);
    QFETCH(QString, rich);
    // toRichText is static, so no window is needed.
    QCOMPARE(TAlertWindow::toRichText(message), rich);
}

// FakeDialogs is created before the form so the box opened by the credits double-click lands in
// dialogs.calls. There its text, title and buttons are checked.
void TestPopups::aboutWindow()
{
    FakeDialogs dialogs;
    TAboutForm about;
    QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(about.size(), QSize(368, 214));
    QCOMPARE(about.lbProduct->text(), QStringLiteral("ザワメキ β"));
    QCOMPARE(about.lbVersion->text(), ProgramFileVersion());
    // The version label, ProgramFileVersion() and the ZAWAMEKI_VERSION macro must all agree.
    QCOMPARE(ProgramFileVersion(), QStringLiteral(ZAWAMEKI_VERSION));
    QVERIFY(about.btnOK->isDefault());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QTest::mouseDClick(about.Credits, Qt::LeftButton);
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].text, QStringLiteral("(^^) Thanks."));
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Thanks"));
    QCOMPARE(dialogs.calls[0].buttons, Dialogs::Buttons(Dialogs::Ok));

    // Return goes to btnOK because it is the default button, so the dialog closes as Accepted.
    QTest::keyClick(&about, Qt::Key_Return);   // the default button
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

// Each step() lowers offset by exactly one. When the text has scrolled past the top, offset jumps
// back to the height of contentsRect, the bottom of the box.
void TestPopups::creditsScroll()
{
    TCreditsBox box;
    box.resize(200, 60);
    box.setLines({QStringLiteral("a"), QStringLiteral("b")});
    const int start = box.offset();
    box.step();
    QCOMPARE(box.offset(), start - 1);
    // Once the text has passed the top it comes again from below.
    bool wrapped = false;
    int last = box.offset();
    // The 2000-step cap makes a box that never wraps fail instead of looping forever.
    for (int i = 0; i < 2000 && !wrapped; ++i) {
        box.step();
        // Normal steps only decrease offset, so an increase can only be the wrap.
        wrapped = box.offset() > last;
        last = box.offset();
    }
    QVERIFY(wrapped);
    QCOMPARE(box.offset(), box.contentsRect().height());
    // Shown, it scrolls by itself.
    box.show();
    // The offset is read after show(), so any later change proves the box steps on its own.
    const int before = box.offset();
    QTRY_VERIFY_WITH_TIMEOUT(box.offset() != before, 5000);
}

void TestPopups::splashWindow()
{
    // FadeOutAndRelease destroys the form itself. QPointer becomes null at that point, and the
    // QTRY wait polls for exactly that.
    QPointer<TSprashForm> splash = new TSprashForm;
    QCOMPARE(splash->size(), QSize(267, 143));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->lbVersion->text(), QStringLiteral("ver. ") + ProgramFileVersion());
    QCOMPARE(splash->lbState->text(), QStringLiteral("起動しています..."));
    QCOMPARE(splash->ProgressBar->size(), QSize(217, 17));
    splash->ProgressBar->setMaximum(5);
    splash->show();
    // Seven steps against a maximum of 5 must leave the bar at 5.
    for (int i = 0; i < 7; ++i)
        splash->Step();
    QCOMPARE(splash->ProgressBar->value(), 5);
    QElapsedTimer t;
    t.start();
    splash->FadeOutAndRelease();
    QVERIFY(splash);   // the fade takes its time
    QTRY_VERIFY_WITH_TIMEOUT(!splash, 5000);
    // The fade must have lasted at least FadeTime, with 50 ms of slack.
    QVERIFY(t.elapsed() >= TSprashForm::FadeTime - 50);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
