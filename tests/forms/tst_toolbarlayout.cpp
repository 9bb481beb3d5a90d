// Toolbar.ini: the places of the toolbars and dock panels survive a close and
// a new start; sections of another revision leave the designed layout.
#include "support_shell.h"

#include "IniFile.h"
#include "LobbyPage.h"
#include "ToolbarLayout.h"

#include <QDockWidget>
#include <QToolBar>
#include <QtTest>

// Each slot builds its own Shell. The test writes Toolbar.ini into the shell's folder before the
// window is shown, and reads it back with IniDocument after the window is closed.
class TestToolbarLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void designedLayoutIsSaved();
    void roundTrip();
    void wrongRevisionIsIgnored_data();
    void wrongRevisionIsIgnored();
    void unknownDockKeepsDesign();
};

void TestToolbarLayout::designedLayoutIsSaved()
{
    Shell s;
    // A section the layout does not own is written first, so the check on Keep shows that saving
    // leaves foreign sections in place.
    s.folder.write(QStringLiteral("Toolbar.ini"), QStringLiteral("[Other]\nKeep=yes\n"));
    TMainForm &form = s.show();
    QVERIFY(form.close());
    IniDocument ini;
    QVERIFY(ini.load(s.folder.path(QStringLiteral("Toolbar.ini"))));
    QCOMPARE(ini.value(QStringLiteral("Other"), QStringLiteral("Keep")), QStringLiteral("yes"));
    // One row per saved item: its section, the dock expected in both DockedTo and LastDock, its
    // DockRow, and whether Visible is "1" or "0". The black list panel is the only entry that is
    // hidden by design.
    struct Expect { const char *section; const char *dock; int row; bool visible; };
    const Expect expected[] = {
        {"MenuBar", "TBXDockTop", 0, true},
        {"TBXToolbar1", "TBXDockTop", 1, true},
        {"TBXToolbar2", "TBXDockTop", 2, true},
        {"TBXDockablePanel1", "TBXMultiDockRight", 0, true},
        {"DPnlLoginInfo", "TBXMultiDockRight", 0, true},
        {"DPnlBlackList", "TBXMultiDockRight", 0, false},
    };
    for (const Expect &e : expected) {
        const QString section = QLatin1String(e.section);
        // Every section carries Rev 2000. wrongRevisionIsIgnored shows that a section without this
        // value is skipped on load.
        QCOMPARE(ini.value(section, QStringLiteral("Rev")), QStringLiteral("2000"));
        QCOMPARE(ini.value(section, QStringLiteral("DockedTo")), QLatin1String(e.dock));
        QCOMPARE(ini.value(section, QStringLiteral("LastDock")), QLatin1String(e.dock));
        QCOMPARE(ini.value(section, QStringLiteral("DockRow")).toInt(), e.row);
        QCOMPARE(ini.value(section, QStringLiteral("Visible")), e.visible ? QStringLiteral("1") : QStringLiteral("0"));
        // DockPos and the float coordinates depend on the window geometry, so the test only checks
        // that they are present.
        for (const char *key : {"DockPos", "FloatLeft", "FloatTop"})
            QVERIFY2(ini.hasKey(section, QLatin1String(key)), key);
    }
    // Only the three dock panels are checked for the six DP size keys; the toolbars and the menu
    // bar are not.
    for (const char *panel : {"TBXDockablePanel1", "DPnlLoginInfo", "DPnlBlackList"})
        for (const char *key : {"DPDockedWidth", "DPDockedHeight", "DPFloatingWidth", "DPFloatingHeight",
                                "DPSplitWidth", "DPSplitHeight"})
            QVERIFY2(ini.hasKey(QLatin1String(panel), QLatin1String(key)), key);
    // Panels of the right dock stack from the top.
    QVERIFY(ini.value(QStringLiteral("TBXDockablePanel1"), QStringLiteral("DockPos")).toInt()
            < ini.value(QStringLiteral("DPnlLoginInfo"), QStringLiteral("DockPos")).toInt());
}

// Moves each kind of item away from its design in one window and closes it to write the ini. It
// then checks the written keys, shows a fresh window from the same folder and checks that every
// move came back.
void TestToolbarLayout::roundTrip()
{
    Shell s;
    // Height of the user list panel in the first window. The second window must reach the same
    // height, so the sizes inside the right dock are restored as well.
    int userListHeight = 0;
    {
        TMainForm &form = s.show();
        TLobbyPage *lobby = form.LobbyPage;
        // Toolbar 1 goes to the bottom dock, toolbar 2 is hidden, the black
        // list floats, the login panel moves to the left dock.
        form.removeToolBar(form.TBXToolbar1);
        // removeToolBar also hides the toolbar, so it has to be shown again after it is re-added
        // in the bottom area.
        form.addToolBar(Qt::BottomToolBarArea, form.TBXToolbar1);
        form.TBXToolbar1->show();
        form.TBXToolbar2->hide();
        // The black list is hidden by design, so it is shown before it floats; that way it is
        // saved as a visible floating panel.
        lobby->DPnlBlackList->show();
        lobby->DPnlBlackList->setFloating(true);
        // These values must come back as DPFloatingWidth 210, DPFloatingHeight 150, FloatLeft 50
        // and FloatTop 60.
        lobby->DPnlBlackList->resize(210, 150);
        lobby->DPnlBlackList->move(50, 60);
        // removeDockWidget also hides the panel, which is why the login panel is shown again
        // below.
        lobby->removeDockWidget(lobby->DPnlLoginInfo);
        lobby->addDockWidget(Qt::LeftDockWidgetArea, lobby->DPnlLoginInfo);
        lobby->DPnlLoginInfo->show();
        // Waits until the floating window is really visible, then lets the layout settle before
        // the panel height is read.
        QTRY_VERIFY(lobby->DPnlBlackList->isVisible());
        QTest::qWait(50);
        userListHeight = lobby->TBXDockablePanel1->height();
        QVERIFY(form.close());
    }
    IniDocument ini;
    QVERIFY(ini.load(s.folder.path(QStringLiteral("Toolbar.ini"))));
    QCOMPARE(ini.value(QStringLiteral("TBXToolbar1"), QStringLiteral("DockedTo")), QStringLiteral("TBXDockBottom"));
    QCOMPARE(ini.value(QStringLiteral("TBXToolbar2"), QStringLiteral("Visible")), QStringLiteral("0"));
    // "+" in DockedTo marks a floating panel rather than a dock name.
    QCOMPARE(ini.value(QStringLiteral("DPnlBlackList"), QStringLiteral("DockedTo")), QStringLiteral("+"));
    QCOMPARE(ini.value(QStringLiteral("DPnlBlackList"), QStringLiteral("FloatLeft")), QStringLiteral("50"));
    QCOMPARE(ini.value(QStringLiteral("DPnlBlackList"), QStringLiteral("FloatTop")), QStringLiteral("60"));
    QCOMPARE(ini.value(QStringLiteral("DPnlBlackList"), QStringLiteral("DPFloatingWidth")), QStringLiteral("210"));
    QCOMPARE(ini.value(QStringLiteral("DPnlBlackList"), QStringLiteral("DPFloatingHeight")), QStringLiteral("150"));
    QCOMPARE(ini.value(QStringLiteral("DPnlLoginInfo"), QStringLiteral("DockedTo")), QStringLiteral("TBXMultiDockLeft"));

    // Destroys the first window, so the second one is built from the written Toolbar.ini alone.
    s.form.reset();
    TMainForm &again = s.show();
    TLobbyPage *lobby = again.LobbyPage;
    QCOMPARE(again.toolBarArea(again.TBXToolbar1), Qt::BottomToolBarArea);
    QVERIFY(!again.TBXToolbar1->isHidden());
    QVERIFY(again.TBXToolbar2->isHidden());
    QVERIFY(lobby->DPnlBlackList->isFloating());
    QTRY_VERIFY(lobby->DPnlBlackList->isVisible());
    // The black list's menu item follows the restored visibility.
    QVERIFY(again.mnBlackList->isChecked());
    QCOMPARE(lobby->DPnlBlackList->pos(), QPoint(50, 60));
    QCOMPARE(lobby->DPnlBlackList->size(), QSize(210, 150));
    QCOMPARE(lobby->dockWidgetArea(lobby->DPnlLoginInfo), Qt::LeftDockWidgetArea);
    QCOMPARE(lobby->dockWidgetArea(lobby->TBXDockablePanel1), Qt::RightDockWidgetArea);
    // Retried because the dock sizes only settle some time after show.
    QTRY_COMPARE(lobby->TBXDockablePanel1->height(), userListHeight);
}

void TestToolbarLayout::wrongRevisionIsIgnored_data()
{
    // Three kinds of Rev value that must each cause the section to be skipped: an older number,
    // text that is not a number, and no Rev key at all.
    QTest::addColumn<QString>("rev");
    QTest::newRow("older revision") << "1999";
    QTest::newRow("not a number") << "x";
    QTest::newRow("missing") << "";
}

void TestToolbarLayout::wrongRevisionIsIgnored()
{
    QFETCH(QString, rev);
    Shell s;
    // For the "missing" row revLine is empty, so both %1 places in the text leave their sections
    // without a Rev key.
    const QString revLine = rev.isEmpty() ? QString() : QStringLiteral("Rev=%1\n").arg(rev);
    // If the two invalid sections were read, toolbar 2 would be hidden in the bottom dock and the
    // black list shown in the left dock. The third section is lower case with Rev 2000 and hides
    // toolbar 1, which proves that reading did happen.
    s.folder.write(QStringLiteral("Toolbar.ini"),
                   QStringLiteral("[TBXToolbar2]\n%1Visible=0\nDockedTo=TBXDockBottom\n"
                                  "[DPnlBlackList]\n%1Visible=1\nDockedTo=TBXMultiDockLeft\n"
                                  "[tbxtoolbar1]\nRev=2000\nVisible=0\nDockedTo=TBXDockTop\n")
                       .arg(revLine));
    TMainForm &form = s.show();
    // The sections of the wrong revision changed nothing...
    QVERIFY(!form.TBXToolbar2->isHidden());
    QCOMPARE(form.toolBarArea(form.TBXToolbar2), Qt::TopToolBarArea);
    QVERIFY(form.LobbyPage->DPnlBlackList->isHidden());
    QCOMPARE(form.LobbyPage->dockWidgetArea(form.LobbyPage->DPnlBlackList), Qt::RightDockWidgetArea);
    // ...while the valid one (names match without case) was read.
    QVERIFY(form.TBXToolbar1->isHidden());
}

// A valid section that names an unknown dock leaves the toolbar at its designed top place, and its
// Visible=1 keeps it shown.
void TestToolbarLayout::unknownDockKeepsDesign()
{
    Shell s;
    s.folder.write(QStringLiteral("Toolbar.ini"),
                   QStringLiteral("[TBXToolbar2]\nRev=2000\nVisible=1\nDockedTo=Nowhere\n"));
    TMainForm &form = s.show();
    QCOMPARE(form.toolBarArea(form.TBXToolbar2), Qt::TopToolBarArea);
    QVERIFY(!form.TBXToolbar2->isHidden());
}

QTEST_MAIN(TestToolbarLayout)
#include "tst_toolbarlayout.moc"
