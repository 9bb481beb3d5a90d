// Themes on the real windows: the apply reaches the chat views, the room
// list, the greeting line, the toolbar style and the room window's skin; the
// guard stops at a broken picture but still sets the theme name and the view
// colours; the "テーマ" menu; the colour editor with "初期色に戻す".
#include "support_shell.h"

#include "ColorForm.h"
#include "IniFile.h"
#include "LobbyPage.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "RoomListView.h"
#include "ZWTheme.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <zip.h>

namespace {

using Entries = QList<QPair<QByteArray, QByteArray>>;

bool writeZip(const QString &path, const Entries &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, data] : entries) {
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

QByteArray bmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QImage filled(int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Eight colours, all different from the defaults and from each other.
TThemeColors sampleColors(int seed)
{
    TThemeColors c;
    for (int i = 0; i < kThemeColorCount; ++i)
        c[i] = QColor(0x10 * (i + 1), seed, 0xFF - 0x10 * i);
    return c;
}

QByteArray themeIni(const QString &skin, const TThemeColors &colors, const QByteArray &roomSkin = {})
{
    QByteArray ini = "[Skin]\r\nName=" + skin.toLatin1() + "\r\n";
    QString section;
    for (int i = 0; i < kThemeColorCount; ++i) {
        if (TThemeColors::section(i) != section) {
            section = TThemeColors::section(i);
            ini += "[" + section.toLatin1() + "]\r\n";
        }
        ini += TThemeColors::key(i).toLatin1() + "=" + TThemeIni::colorToText(colors[i]).toLatin1() + "\r\n";
    }
    if (!roomSkin.isEmpty())
        ini += "[RoomSkin]\r\n" + roomSkin;
    return ini;
}

// A theme with a room-list picture and every room window picture.
Entries fullTheme(const QString &skin, const TThemeColors &colors, const QByteArray &roomSkin = {})
{
    Entries e;
    e << qMakePair(QByteArray("Theme.ini"), themeIni(skin, colors, roomSkin));
    e << qMakePair(QByteArray("RoomBack.bmp"), bmp(filled(32, 32, QColor(200, 180, 20))));
    e << qMakePair(QByteArray("RoomFormMask.bmp"), bmp(filled(560, 390, Qt::black)));
    e << qMakePair(QByteArray("RoomForm.bmp"), bmp(filled(560, 390, QColor(30, 60, 90))));
    for (const char *button : {"RoomClose", "RoomOption"})
        for (const char *state : {"-Up", "-Active", "-Down"})
            e << qMakePair(QByteArray(button) + state + ".bmp", bmp(filled(24, 20, QColor(90, 90, 200))));
    return e;
}

Entries without(Entries entries, const QByteArray &name)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        if (entries[i].first == name)
            entries.removeAt(i);
    return entries;
}

Entries replaced(Entries entries, const QByteArray &name, const QByteArray &data)
{
    for (auto &entry : entries)
        if (entry.first == name)
            entry.second = data;
    return entries;
}

QColor base(QWidget *view)
{
    return view->palette().color(QPalette::Active, QPalette::Base);
}

// The colour a view paints near its top left corner (inside the frame).
QColor painted(QAbstractScrollArea *view)
{
    return view->viewport()->grab().toImage().pixelColor(2, 2);
}

QColor text(QWidget *view)
{
    return view->palette().color(QPalette::Active, QPalette::Text);
}

struct ThemeShell : Shell {
    explicit ThemeShell(const QString &themeName)
    {
        QDir(folder.path(QString())).mkpath(QStringLiteral("Themes"));
        folder.write(QStringLiteral("Zawameki.ini"),
                     QStringLiteral("[Theme]\nThemeName=%1\n[AutoUpdate]\nCheck=0\n").arg(themeName));
    }
    bool package(const QString &name, const Entries &entries)
    {
        return writeZip(folder.path(QStringLiteral("Themes/") + name + QStringLiteral(".ztm")), entries);
    }
    // Created with its start windows, then shown (the first showing applies the theme).
    TMainForm &start()
    {
        create();
        form->CreateStartWindows({});
        return show();
    }
    TRoomListView *rooms() const { return form->findChild<TRoomListView *>(QStringLiteral("lvRooms")); }
    QStringList themeMenu() const
    {
        QStringList out;
        for (QAction *a : form->mnTheme->actions())
            out << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        return out;
    }
};

QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        ThemeColor() = TThemeColors();
        TColorForm::OnShown = nullptr;
    }
    void cleanup()
    {
        ThemeColor() = TThemeColors();
        TColorForm::OnShown = nullptr;
    }

    void applyReachesWindows();
    void guardStopsAtBrokenPicture_data();
    void guardStopsAtBrokenPicture();
    void missingThemeKeepsDesignedLook();
    void themeMenu();
    void colorBox_data();
    void colorBox();
    void colorEditor_data();
    void colorEditor();
};

void TestTheme::applyReachesWindows()
{
    ThemeShell s(QStringLiteral("Blue"));
    const TThemeColors colors = sampleColors(0x33);
    QVERIFY(s.package(QStringLiteral("Blue"),
                      fullTheme(QStringLiteral("Eos"), colors, "ChatViewPos=20,90\r\nCommentPos=30,360\r\n")));
    TMainForm &form = s.start();

    QTRY_COMPARE_WITH_TIMEOUT(ThemeColor(), colors, 5000);
    QCOMPARE(form.Option->ThemeName, QStringLiteral("Blue"));
    QCOMPARE(form.CurrentSkin(), QStringLiteral("Eos"));

    // Chat views: the chat background, as painted.
    QCOMPARE(base(form.LobbyPage->REditChat), colors.Back());
    QCOMPARE(base(form.RoomForm->REditChat), colors.Back());
    QCOMPARE(painted(form.LobbyPage->REditChat), colors.Back());
    QCOMPARE(painted(form.RoomForm->REditChat), colors.Back());

    // Room list: background, text, selection, hot track, picture.
    TRoomListView *rooms = s.rooms();
    QVERIFY(rooms);
    QCOMPARE(base(rooms), colors.RoomViewColor());
    QCOMPARE(text(rooms), colors.TextColor());
    QCOMPARE(rooms->palette().color(QPalette::Active, QPalette::Highlight), colors.Selected());
    QCOMPARE(rooms->palette().color(QPalette::Inactive, QPalette::Highlight), colors.Selected());
    QCOMPARE(rooms->HotTrackColor(), colors.TextColor());
    QVERIFY(!rooms->BackgroundPicture().isNull());
    QVERIFY(rooms->Model()->PictureOn());

    // Greeting line: even-row colour behind the room-list text colour, the
    // text already shown included.
    form.LobbyPage->REditSvrMsg->appendLine(QStringLiteral("ようこそ"), QColor(1, 2, 3));
    const auto notify = form.Theme->OnApply;
    int applied = 0;
    form.Theme->OnApply = [&](TZWTheme *sender) {
        notify(sender);
        ++applied;
    };
    QVERIFY(form.ApplyThemeNamed(QStringLiteral("Blue")));
    QCOMPARE(applied, 0);   // the windows change from the event queue
    QTRY_COMPARE_WITH_TIMEOUT(applied, 1, 5000);
    QCOMPARE(base(form.LobbyPage->REditSvrMsg), colors.LowerField());
    QCOMPARE(painted(form.LobbyPage->REditSvrMsg), colors.LowerField());
    QCOMPARE(text(form.LobbyPage->REditSvrMsg), colors.TextColor());
    QTextCursor first(form.LobbyPage->REditSvrMsg->document());
    first.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(first.charFormat().foreground().color(), colors.TextColor());

    // Room window: shaped and laid out by the theme.
    QVERIFY(form.RoomForm->Skinned());
    QCOMPARE(form.RoomForm->size(), QSize(560, 390));
    QCOMPARE(form.RoomForm->REditChat->pos(), QPoint(20, 90));
    QCOMPARE(form.RoomForm->edComment->pos(), QPoint(30, 360));
}

void TestTheme::guardStopsAtBrokenPicture_data()
{
    QTest::addColumn<QByteArray>("broken");     // the entry left out or spoilt
    QTest::addColumn<bool>("removed");          // left out (else: not a picture)
    QTest::addColumn<bool>("picture");          // room list picture on afterwards
    QTest::addColumn<bool>("selection");        // room list selection and greeting colours set
    QTest::addColumn<bool>("skinned");          // the room window got its mask
    QTest::addColumn<bool>("placed");           // and its controls the theme's places

    // The room list picture is step 3: everything up to the room skin stops.
    QTest::newRow("room list picture unreadable") << QByteArray("RoomBack.bmp") << false << false << false << false
                                                    << false;
    // A missing room list picture only turns the picture off.
    QTest::newRow("no room list picture") << QByteArray("RoomBack.bmp") << true << false << true << true << true;
    // A room skin without its settings button: the mask is there, the places are not.
    QTest::newRow("room skin picture missing") << QByteArray("RoomOption-Up.bmp") << true << true << true << true
                                            << false;
}

void TestTheme::guardStopsAtBrokenPicture()
{
    QFETCH(QByteArray, broken);
    QFETCH(bool, removed);
    QFETCH(bool, picture);
    QFETCH(bool, selection);
    QFETCH(bool, skinned);
    QFETCH(bool, placed);

    ThemeShell s(QStringLiteral("Broken"));
    const TThemeColors colors = sampleColors(0x77);
    const Entries full = fullTheme(QStringLiteral("Stripes"), colors, "ChatViewPos=21,91\r\n");
    QVERIFY(s.package(QStringLiteral("Broken"), removed ? without(full, broken) : replaced(full, broken, "not a bitmap")));
    TMainForm &form = s.start();

    // Steps 7 and 8 run in every case.
    QTRY_COMPARE_WITH_TIMEOUT(form.Option->ThemeName, QStringLiteral("Broken"), 5000);
    QCOMPARE(ThemeColor(), colors);
    QCOMPARE(base(form.LobbyPage->REditChat), colors.Back());
    QCOMPARE(base(form.RoomForm->REditChat), colors.Back());
    TRoomListView *rooms = s.rooms();
    QVERIFY(rooms);
    QCOMPARE(base(rooms), colors.RoomViewColor());
    QCOMPARE(text(rooms), colors.TextColor());
    // The toolbar style is step 2, before any picture.
    QCOMPARE(form.CurrentSkin(), QStringLiteral("Stripes"));

    QCOMPARE(!rooms->BackgroundPicture().isNull(), picture);
    QCOMPARE(rooms->HotTrackColor() == colors.TextColor(), selection);
    QCOMPARE(base(form.LobbyPage->REditSvrMsg) == colors.LowerField(), selection);
    QCOMPARE(form.RoomForm->Skinned(), skinned);
    // The theme's places are set only by a complete room skin.
    QCOMPARE(form.RoomForm->REditChat->pos() == QPoint(21, 91), placed);
}

void TestTheme::missingThemeKeepsDesignedLook()
{
    ThemeShell s(QStringLiteral("Default"));
    // A leftover of an earlier run is cleared away.
    QDir(s.folder.path(QStringLiteral("Themes"))).mkpath(QStringLiteral("Current"));
    s.folder.write(QStringLiteral("Themes/Current/Theme.ini"), QStringLiteral("[Skin]\nName=Eos\n"));
    TMainForm &form = s.start();
    QCoreApplication::processEvents();

    QVERIFY(QDir(s.folder.path(QStringLiteral("Themes/Current"))).exists());
    QVERIFY(QDir(s.folder.path(QStringLiteral("Themes/Current"))).isEmpty());
    QCOMPARE(ThemeColor(), TThemeColors());
    QCOMPARE(form.Option->ThemeName, QStringLiteral("Default"));
    QVERIFY(form.mnTheme->actions().isEmpty());
    QVERIFY(form.CurrentSkin().isEmpty());
    QVERIFY(!form.RoomForm->Skinned());
    QTRY_VERIFY(s.rooms());
    QCOMPARE(base(s.rooms()), TThemeColors::defaults().RoomViewColor());
}

void TestTheme::themeMenu()
{
    ThemeShell s(QStringLiteral("Rose"));
    const TThemeColors aqua = sampleColors(0x11);
    const TThemeColors rose = sampleColors(0x22);
    QVERIFY(s.package(QStringLiteral("Aqua"), fullTheme(QStringLiteral("Eos"), aqua)));
    QVERIFY(s.package(QStringLiteral("Rose"), fullTheme(QStringLiteral("Athen"), rose)));
    s.folder.write(QStringLiteral("Themes/Notes.txt"), QStringLiteral("not a theme"));
    QDir(s.folder.path(QStringLiteral("Themes"))).mkpath(QStringLiteral("Folder.ztm"));
    TMainForm &form = s.start();

    QTRY_COMPARE_WITH_TIMEOUT(ThemeColor(), rose, 5000);
    QStringList entries = s.themeMenu();
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("Aqua"), QStringLiteral("Rose*")}));

    // Choosing an entry checks it and applies that theme.
    QAction *a = menuEntry(form.mnTheme, QStringLiteral("Aqua"));
    QVERIFY(a);
    a->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(form.Option->ThemeName, QStringLiteral("Aqua"), 5000);
    QCOMPARE(ThemeColor(), aqua);
    QCOMPARE(form.CurrentSkin(), QStringLiteral("Eos"));
    QCOMPARE(base(form.LobbyPage->REditChat), aqua.Back());
    entries = s.themeMenu();
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("Aqua*"), QStringLiteral("Rose")}));

    // Filling again (as after the options dialog) lists a new package and
    // keeps the one named by the settings checked.
    QVERIFY(s.package(QStringLiteral("Sand"), fullTheme(QStringLiteral("Default"), rose)));
    form.FillThemeMenu();
    entries = s.themeMenu();
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("Aqua*"), QStringLiteral("Rose"), QStringLiteral("Sand")}));
}

void TestTheme::colorBox_data()
{
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QString>("shown");       // the entry's text
    QTest::addColumn<bool>("chooserOK");      // the custom chooser's answer
    QTest::addColumn<QColor>("afterCustom");  // colour after choosing the custom entry

    const QColor chosen(0x12, 0x34, 0x56);
    QTest::newRow("named colour, custom chosen") << QColor(0xFF, 0, 0) << QStringLiteral("Red") << true << chosen;
    QTest::newRow("named colour, custom cancelled") << QColor(0xA6, 0xCA, 0xF0) << QStringLiteral("Sky Blue") << false
                                                    << QColor(0xA6, 0xCA, 0xF0);
    QTest::newRow("own colour") << QColor(0xC4, 0xFF, 0xFF) << TColorBox::customText() << false
                                << QColor(0xC4, 0xFF, 0xFF);
}

void TestTheme::colorBox()
{
    QFETCH(QColor, start);
    QFETCH(QString, shown);
    QFETCH(bool, chooserOK);
    QFETCH(QColor, afterCustom);

    const auto previous = TColorBox::ChooseCustom;
    QColor offered;
    TColorBox::ChooseCustom = [&](QWidget *, QColor &color) {
        offered = color;
        if (chooserOK)
            color = QColor(0x12, 0x34, 0x56);
        return chooserOK;
    };
    TColorBox box;
    box.setColor(start);
    QCOMPARE(box.currentText(), shown);
    QCOMPARE(box.color(), start);

    box.setCurrentIndex(0);
    Q_EMIT box.activated(0);
    TColorBox::ChooseCustom = previous;
    // The chooser starts from the colour shown before.
    QCOMPARE(offered, start);
    QCOMPARE(box.color(), afterCustom);
    QCOMPARE(box.currentText(), chooserOK ? TColorBox::customText() : shown);
}

void TestTheme::colorEditor_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("colorFileAfter");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("OK") << QStringLiteral("btnOK") << true << true << QStringList();
    QTest::newRow("cancel") << QStringLiteral("btnCancel") << false << true << QStringList();
    QTest::newRow("初期色に戻す") << QStringLiteral("btnReset") << false << false
                                << QStringList{QStringLiteral("初期色に戻しました")};
}

void TestTheme::colorEditor()
{
    QFETCH(QString, button);
    QFETCH(bool, saved);
    QFETCH(bool, colorFileAfter);
    QFETCH(QStringList, messages);

    ShellFolder folder;
    FakeDialogs dialogs;
    QDir(folder.path(QString())).mkpath(QStringLiteral("Themes"));
    const QString themes = folder.path(QStringLiteral("Themes"));
    const TThemeColors colors = sampleColors(0x44);
    QVERIFY(writeZip(themes + QStringLiteral("/Ice.ztm"), fullTheme(QStringLiteral("Default"), colors)));
    // The user's earlier override of one colour.
    const QString colorFile = themes + QStringLiteral("/Ice.color");
    folder.write(QStringLiteral("Themes/Ice.color"), QStringLiteral("[Chat]\nBack=#102030\n"));
    TThemeColors shown = colors;
    shown[tcChatBack] = QColor(0x10, 0x20, 0x30);

    TThemeColors seen;
    QString title;
    QSize client;
    TColorForm::OnShown = [&](TColorForm *form) {
        seen = form->colors();
        title = form->windowTitle();
        client = form->size();
        // One change: the own lines in a named colour.
        form->colorBox(tcChatSelf)->setColor(QColor(0, 0x80, 0));
        form->findChild<QPushButton *>(button)->click();
    };
    const bool result = TColorForm::EditTheme(nullptr, QStringLiteral("Ice"), dialogs, themes);

    QCOMPARE(seen, shown);
    QCOMPARE(title, QStringLiteral("詳細設定"));
    QCOMPARE(client, QSize(TColorForm::ClientWidth, TColorForm::ClientHeight));
    QCOMPARE(result, saved);
    QCOMPARE(dialogs.messageTexts(), messages);
    if (!messages.isEmpty()) {
        QCOMPARE(dialogs.calls.first().icon, Dialogs::Information);
        QCOMPARE(dialogs.calls.first().buttons, Dialogs::Buttons(Dialogs::Ok));
    }
    // The editor's manager unpacked the theme into Current.
    QVERIFY(QFileInfo::exists(themes + QStringLiteral("/Current/Theme.ini")));

    QCOMPARE(QFileInfo::exists(colorFile), colorFileAfter);
    if (saved) {
        // All eight keys, the one change included.
        IniDocument ini;
        QVERIFY(ini.load(colorFile));
        TThemeColors expected = shown;
        expected[tcChatSelf] = QColor(0, 0x80, 0);
        for (int i = 0; i < kThemeColorCount; ++i)
            QCOMPARE(ini.value(TThemeColors::section(i), TThemeColors::key(i)),
                     TThemeIni::colorToText(expected[i]));
    } else if (colorFileAfter) {
        QCOMPARE(folder.read(QStringLiteral("Themes/Ice.color")), QStringLiteral("[Chat]\r\nBack=#102030\r\n"));
    }
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
