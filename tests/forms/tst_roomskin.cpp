// The room window's look: the plain framed window before any skin, the skin
// sequence (mask, background, button pictures, places) that stops at the
// first picture it cannot read, and the bitmap buttons' three pictures with
// their see-through colour.
#include "BitmapButton.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "SkinBitmaps.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The order of this list is the order the skin loader is expected to read the pictures in, because
// the data rows of firstMissingPictureEndsTheSequence use each file's index as the number of
// pictures already applied. Moving an entry changes what every row expects.
const QStringList kSkinFiles = {
    QStringLiteral("RoomFormMask.bmp"),     QStringLiteral("RoomForm.bmp"),
    QStringLiteral("RoomClose-Active.bmp"), QStringLiteral("RoomClose-Down.bmp"),
    QStringLiteral("RoomClose-Up.bmp"),     QStringLiteral("RoomOption-Active.bmp"),
    QStringLiteral("RoomOption-Down.bmp"),  QStringLiteral("RoomOption-Up.bmp"),
};

// The black area that writeSkin paints into the mask, and so the exact region the skinned window
// is expected to be cut to. kMaskSize is the size of both the mask and the background, and a
// skinned form must resize to it.
const QRect kInside(10, 20, 200, 150);
const QSize kMaskSize(300, 220);

// A button picture: a filled square on a magenta surround (the bottom-left
// pixel, so magenta is see-through).
QImage buttonPicture(const QSize &size, const QColor &fill)
{
    // RGB32 has no alpha channel, so the see-through part comes only from the magenta colour key.
    // The 2-pixel magenta border puts magenta in the bottom-left pixel. For 20x18, the fill covers
    // (2,2) to (17,15).
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    p.fillRect(QRect(QPoint(2, 2), size - QSize(4, 4)), fill);
    return image;
}

// Writes the eight skin pictures (minus `missing`) with small generated bitmaps.
void writeSkin(const QString &folder, const QString &missing = QString(), bool lowerCase = false)
{
    // Saving is skipped for the one file named `missing`, which leaves that picture out of the
    // skin. With `lowerCase` set, the names are written in lower case so that LoadSkin has to find
    // the files regardless of case. A failed QVERIFY here returns only from the lambda.
    auto save = [&](const QString &name, const QImage &image) {
        if (name == missing)
            return;
        QVERIFY(image.save(QDir(folder).filePath(lowerCase ? name.toLower() : name), "BMP"));
    };
    QImage mask(kMaskSize, QImage::Format_RGB32);
    mask.fill(Qt::white);
    // Only the black pixels of the mask count as inside the window, so the cut window should equal
    // kInside.
    QPainter(&mask).fillRect(kInside, Qt::black);
    save(kSkinFiles[0], mask);
    QImage back(kMaskSize, QImage::Format_RGB32);
    back.fill(QColor(0, 0, 128));
    save(kSkinFiles[1], back);
    // The close pictures are 20x18 and the option pictures 60x22, and the skinned buttons are
    // expected to take these sizes. Yellow is Active, red is Down and green is Up, the same as in
    // bitmapButtonPictures.
    save(kSkinFiles[2], buttonPicture(QSize(20, 18), Qt::yellow));
    save(kSkinFiles[3], buttonPicture(QSize(20, 18), Qt::red));
    save(kSkinFiles[4], buttonPicture(QSize(20, 18), Qt::green));
    save(kSkinFiles[5], buttonPicture(QSize(60, 22), Qt::yellow));
    save(kSkinFiles[6], buttonPicture(QSize(60, 22), Qt::red));
    save(kSkinFiles[7], buttonPicture(QSize(60, 22), Qt::green));
}

// Places that fit inside the 300x220 skin. After a successful LoadSkin the controls are expected
// exactly here, and after a failed load they are expected to keep their designed places.
TRoomSkin movedSkin()
{
    TRoomSkin skin;
    skin.RoomNamePos = {5, 6};
    skin.RoomNameSize = {100, 20};
    skin.ConfigButtonPos = {120, 6};
    skin.CloseButtonPos = {270, 4};
    skin.ChatViewPos = {5, 30};
    skin.ChatViewSize = {150, 100};
    skin.MemberListPos = {160, 30};
    skin.MemberListSize = {80, 100};
    skin.CommentPos = {5, 140};
    skin.CommentSize = {150, 20};
    skin.CommentCheckPos = {160, 140};
    return skin;
}

QColor pixelOf(QWidget *w, const QPoint &at)
{
    // grab() renders the widget together with its children, so the colour read is the one actually
    // drawn at that widget-local point.
    return w->grab().toImage().pixelColor(at);
}
}  // namespace

// QtTest runs these slots in declaration order, and each one builds its own form.
class TestRoomSkin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainWindowBeforeAnySkin();
    void fullSkinCutsAndPlaces_data();
    void fullSkinCutsAndPlaces();
    void firstMissingPictureEndsTheSequence_data();
    void firstMissingPictureEndsTheSequence();
    void maskRegionIsTheBlackPixels();
    void bitmapButtonPictures();
    void dragOnBackgroundMovesWindow();
};

void TestRoomSkin::plainWindowBeforeAnySkin()
{
    TRoomForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Initializeing..."));
    QVERIFY(!(form.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.parentWidget());
    QCOMPARE(form.minimumSize(), QSize(487, 382));
    QVERIFY(!form.Skinned());
    QVERIFY(form.mask().isEmpty());

    // A default-constructed TRoomSkin holds the designed places, which the unskinned controls must
    // match.
    const TRoomSkin designed;
    QCOMPARE(form.stRoomName->geometry(), QRect(designed.RoomNamePos, designed.RoomNameSize));
    QCOMPARE(form.REditChat->geometry(), QRect(designed.ChatViewPos, designed.ChatViewSize));
    QCOMPARE(form.lvMembers->geometry(), QRect(designed.MemberListPos, designed.MemberListSize));
    QCOMPARE(form.edComment->geometry(), QRect(designed.CommentPos, designed.CommentSize));
    QCOMPARE(form.btnConfigRoom->pos(), designed.ConfigButtonPos);
    QCOMPARE(form.btnClose->pos(), designed.CloseButtonPos);
    QCOMPARE(form.btnCommentCheck->pos(), designed.CommentCheckPos);
    // Every control lies inside the plain window.
    form.show();
    // Waiting for exposure makes the geometry and the later grab reflect a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QWidget *w : {static_cast<QWidget *>(form.stRoomName), static_cast<QWidget *>(form.REditChat),
                       static_cast<QWidget *>(form.lvMembers), static_cast<QWidget *>(form.edComment),
                       static_cast<QWidget *>(form.btnConfigRoom), static_cast<QWidget *>(form.btnClose),
                       static_cast<QWidget *>(form.btnCommentCheck)})
        QVERIFY2(form.rect().contains(w->geometry()), qPrintable(w->objectName()));
    // The grey background behind the controls.
    QCOMPARE(pixelOf(&form, QPoint(5, 5)), QColor(128, 128, 128));
    QVERIFY(!form.btnClose->hasPictures());
    QCOMPARE(form.btnClose->toolTip(), QStringLiteral("閉じる"));
}

void TestRoomSkin::fullSkinCutsAndPlaces_data()
{
    QTest::addColumn<bool>("lowerCase");
    QTest::newRow("file names as written") << false;
    QTest::newRow("file names in other case") << true;
}

// The form is shown before LoadSkin on purpose. In Qt, setWindowFlags on a visible widget hides
// it, so the isVisible check proves that turning on FramelessWindowHint leaves the window shown.
void TestRoomSkin::fullSkinCutsAndPlaces()
{
    QFETCH(bool, lowerCase);
    QTemporaryDir dir;
    writeSkin(dir.path(), QString(), lowerCase);
    TRoomForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TRoomSkin skin = movedSkin();

    QVERIFY(form.LoadSkin(dir.path(), skin));

    QVERIFY(form.Skinned());
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(form.isVisible());
    QCOMPARE(form.size(), kMaskSize);
    // The edges are checked with numbers: kInside spans (10,20) to (209,169), so (10,20) is
    // inside, while (0,0), which is white, and (210,170), just past the corner, are outside.
    QCOMPARE(form.mask(), QRegion(kInside));
    QVERIFY(form.mask().contains(kInside.topLeft()));
    QVERIFY(!form.mask().contains(QPoint(0, 0)));
    QVERIFY(!form.mask().contains(kInside.bottomRight() + QPoint(1, 1)));

    QCOMPARE(form.stRoomName->geometry(), QRect(skin.RoomNamePos, skin.RoomNameSize));
    QCOMPARE(form.REditChat->geometry(), QRect(skin.ChatViewPos, skin.ChatViewSize));
    QCOMPARE(form.lvMembers->geometry(), QRect(skin.MemberListPos, skin.MemberListSize));
    QCOMPARE(form.edComment->geometry(), QRect(skin.CommentPos, skin.CommentSize));
    QCOMPARE(form.btnCommentCheck->pos(), skin.CommentCheckPos);
    // The buttons take the size of their normal pictures.
    QCOMPARE(form.btnConfigRoom->geometry(), QRect(skin.ConfigButtonPos, QSize(60, 22)));
    QCOMPARE(form.btnClose->geometry(), QRect(skin.CloseButtonPos, QSize(20, 18)));
    QVERIFY(form.btnClose->hasPictures());
    // The background picture is drawn where no control covers it.
    QCOMPARE(pixelOf(form.RgnForm, QPoint(100, 134)), QColor(0, 0, 128));
}

void TestRoomSkin::firstMissingPictureEndsTheSequence_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("stepsDone");   // pictures applied before the missing one
    // Each row leaves out one file, and its index is the number of steps done. For example,
    // leaving out RoomClose-Active.bmp (index 2) means the mask and background are applied:
    // Skinned is true, the size is 300x220 and RgnForm has a picture, while every button picture
    // is still null.
    for (int i = 0; i < kSkinFiles.size(); ++i)
        QTest::newRow(qPrintable(kSkinFiles[i])) << kSkinFiles[i] << i;
}

void TestRoomSkin::firstMissingPictureEndsTheSequence()
{
    QFETCH(QString, missing);
    QFETCH(int, stepsDone);
    QTemporaryDir dir;
    writeSkin(dir.path(), missing);
    TRoomForm form;
    const TRoomSkin designed;

    // A single missing picture makes LoadSkin return false.
    QVERIFY(!form.LoadSkin(dir.path(), movedSkin()));

    // The window counts as skinned, and takes the mask size, as soon as the first step (the mask)
    // has succeeded.
    QCOMPARE(form.Skinned(), stepsDone >= 1);
    QCOMPARE(form.size() == kMaskSize, stepsDone >= 1);
    QCOMPARE(form.RgnForm->picture().isNull(), stepsDone < 2);
    QCOMPARE(form.btnClose->picture(TBitmapButton::Active).isNull(), stepsDone < 3);
    QCOMPARE(form.btnClose->picture(TBitmapButton::Down).isNull(), stepsDone < 4);
    QCOMPARE(form.btnClose->picture(TBitmapButton::Up).isNull(), stepsDone < 5);
    QCOMPARE(form.btnConfigRoom->picture(TBitmapButton::Active).isNull(), stepsDone < 6);
    QCOMPARE(form.btnConfigRoom->picture(TBitmapButton::Down).isNull(), stepsDone < 7);
    // RoomOption-Up.bmp is last in the sequence, so it is null in every row: either it is the
    // missing file or the load stopped before reaching it.
    QVERIFY(form.btnConfigRoom->picture(TBitmapButton::Up).isNull());
    // No control has moved.
    QCOMPARE(form.stRoomName->geometry(), QRect(designed.RoomNamePos, designed.RoomNameSize));
    QCOMPARE(form.REditChat->geometry(), QRect(designed.ChatViewPos, designed.ChatViewSize));
    QCOMPARE(form.lvMembers->geometry(), QRect(designed.MemberListPos, designed.MemberListSize));
    QCOMPARE(form.edComment->geometry(), QRect(designed.CommentPos, designed.CommentSize));
    QCOMPARE(form.btnConfigRoom->pos(), designed.ConfigButtonPos);
    QCOMPARE(form.btnClose->pos(), designed.CloseButtonPos);
    QCOMPARE(form.btnCommentCheck->pos(), designed.CommentCheckPos);
}

void TestRoomSkin::maskRegionIsTheBlackPixels()
{
    // A ring: black border of a white square, plus a lone black pixel.
    QImage mask(40, 30, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter p(&mask);
    p.fillRect(QRect(5, 5, 30, 20), Qt::white);
    p.end();
    mask.setPixelColor(20, 15, Qt::black);
    // The pixel at (39,29) sat on the black border. Turning it to (1,0,0) removes it from the
    // region, which shows that only exact black counts.
    mask.setPixelColor(39, 29, QColor(1, 0, 0));   // almost black is outside

    const QRegion region = SkinBitmaps::MaskRegion(mask);
    QRegion expected(QRect(0, 0, 40, 30));
    expected -= QRegion(QRect(5, 5, 30, 20));
    expected += QRegion(QRect(20, 15, 1, 1));
    expected -= QRegion(QRect(39, 29, 1, 1));
    QCOMPARE(region, expected);
    // A null image yields an empty region.
    QVERIFY(SkinBitmaps::MaskRegion(QImage()).isEmpty());
}

void TestRoomSkin::bitmapButtonPictures()
{
    QWidget host;
    host.resize(100, 60);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    host.setPalette(pal);
    // Autofilled blue lets the grab show the host wherever the button is see-through.
    host.setAutoFillBackground(true);
    TBitmapButton button(&host);
    // Setting the pictures also resizes the button to them, giving 30x20.
    button.setPicture(TBitmapButton::Up, buttonPicture(QSize(30, 20), Qt::green));
    button.setPicture(TBitmapButton::Active, buttonPicture(QSize(30, 20), Qt::yellow));
    button.setPicture(TBitmapButton::Down, buttonPicture(QSize(30, 20), Qt::red));
    button.move(10, 10);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(button.size(), QSize(30, 20));

    // (15,10) is the middle of the 30x20 picture, inside the filled square from (2,2) to (27,17).
    // That is where the state colour shows.
    auto shown = [&] { return host.grab().toImage().pixelColor(button.pos() + QPoint(15, 10)); };
    // The surround (the bottom-left pixel's colour) lets the background through.
    QCOMPARE(host.grab().toImage().pixelColor(button.pos() + QPoint(0, 0)), QColor(0, 0, 255));
    QCOMPARE(button.shownState(), TBitmapButton::Up);
    QCOMPARE(shown(), QColor(Qt::green));

    // An enter event alone switches the button to its Active picture.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(button.shownState(), TBitmapButton::Active);
    QCOMPARE(shown(), QColor(Qt::yellow));

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(button.shownState(), TBitmapButton::Down);
    QCOMPARE(shown(), QColor(Qt::red));
    // Dragged off while held: not pressed any more.
    QTest::mouseMove(&button, QPoint(50, 50));
    // The move to (50,50), outside the 30x20 button, is sent by hand with Qt::LeftButton among the
    // held buttons, so the button sees a drag and not a bare hover.
    QMouseEvent away(QEvent::MouseMove, QPointF(50, 50), button.mapToGlobal(QPointF(50, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &away);
    QVERIFY(button.shownState() != TBitmapButton::Down);
    // Releasing off the button after the drag must not emit clicked. A full click inside then
    // counts once.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);

    // Disabled: the normal picture, no reaction.
    button.setEnabled(false);
    // Disabling drops any hover or press state back to Up.
    QCOMPARE(button.shownState(), TBitmapButton::Up);
    QCOMPARE(shown(), QColor(Qt::green));
    // A disabled button ignores the click, so the count stays at 1.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
}

void TestRoomSkin::dragOnBackgroundMovesWindow()
{
    // The form here is unskinned, so the drag is tested on the plain window's background.
    TRoomForm form;
    form.move(100, 100);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();
    const QPoint grab(3, 3);   // bare background
    // (3,3) on RgnForm is covered by no control, so the press lands on the background and not on a
    // child widget.
    QTest::mousePress(form.RgnForm, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(40, 25)),
                     form.RgnForm->mapToGlobal(QPointF(grab + QPoint(40, 25))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form.RgnForm, &move);
    QTest::mouseRelease(form.RgnForm, Qt::LeftButton, {}, grab + QPoint(40, 25));
    // Window moves pass through the window system, so QTRY_COMPARE polls until the position
    // catches up with the (40,25) drag.
    QTRY_COMPARE(form.pos(), start + QPoint(40, 25));
}

// QTEST_MAIN with widgets builds a QApplication, which the windows, grabs and events need.
QTEST_MAIN(TestRoomSkin)
#include "tst_roomskin.moc"
