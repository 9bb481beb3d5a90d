// The room settings dialog: OK refused without a name, every other way out
// puts back what the dialog showed when it opened, the password box empties
// the password, and the name history follows typed and chosen names and
// lives in RoomNames.ini from creation to destruction.
#include "ConfigRoomForm.h"
#include "Sjis.h"
#include "support_fakes.h"

#include <QAbstractItemView>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {
// Runs the dialog modally; `act` runs once it is shown and must close it.
int runModal(TConfigRoomForm &form, const std::function<void()> &act)
{
    // The zero-delay timer fires inside the event loop that exec starts, so act runs while the
    // dialog is open and modal; the later fallback close keeps exec from blocking when act leaves
    // it open.
    QTimer::singleShot(0, &form, [&form, act] {
        QVERIFY(form.isVisible());
        act();
        // A test that forgot to close it must not hang.
        if (form.isVisible())
            QTimer::singleShot(200, &form, [&form] { form.done(QDialog::Rejected); });
    });
    // exec returns the dialog's result, which the tests compare with QDialog::Accepted or
    // QDialog::Rejected.
    return form.exec();
}

// A missing or unreadable file reads as empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Setting the combo box's edit text enters a name as typed text, without choosing it from the
// list; the history test relies on this difference.
void fill(TConfigRoomForm &form, const QString &name)
{
    form.cmbRoomName->setEditText(name);
}
}  // namespace

class TestConfigRoomForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void designedFields();
    void okWithoutNameWarnsAndStaysOpen();
    void otherWaysOutRestoreTheOpeningValues_data();
    void otherWaysOutRestoreTheOpeningValues();
    void confirmedValuesStay();
    void untickedPasswordIsEmptied();
    void changeModeTicksPasswordBox_data();
    void changeModeTicksPasswordBox();
    void typedListedNameDoesNotMoveButChosenOneDoes();
    void elevenNamesKeepTheTenNewestInTheFile();
    void historyFileReadWhole();
};

// Checks the state set at construction, before any values are given: 1 to 16 members starting at
// 8, and the password group unticked with its field disabled until the group is ticked.
void TestConfigRoomForm::designedFields()
{
    TConfigRoomForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("部屋の設定"));
    QCOMPARE(form.edMaxEnter->minimum(), 1);
    QCOMPARE(form.edMaxEnter->maximum(), 16);
    QCOMPARE(form.MaxMembers(), 8);
    QVERIFY(!form.PasswordOn());
    QVERIFY(!form.edPassword->isEnabled());
    QCOMPARE(form.edPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(form.edPassword->maxLength(), 10);
    QCOMPARE(form.edExplanation->maxLength(), 50);
    QCOMPARE(form.edMessage->maxLength(), 255);
    form.GBoxPass->setChecked(true);
    QVERIFY(form.edPassword->isEnabled());
    QCOMPARE(form.btnCancel->text(), QStringLiteral("キャンセル"));
}

// FakeDialogs installs itself while it lives, so the warning is recorded in its calls list. The
// first OK, with an empty name, must leave the dialog open; the second OK, with a name, closes it
// as Accepted.
void TestConfigRoomForm::okWithoutNameWarnsAndStaysOpen()
{
    FakeDialogs dialogs;
    TConfigRoomForm form;
    bool stillOpen = false;
    const int result = runModal(form, [&] {
        fill(form, QString());
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        stillOpen = form.isVisible();
        fill(form, QStringLiteral("対戦"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    QVERIFY(stillOpen);
    QCOMPARE(dialogs.messageTexts(), QStringList{QStringLiteral("部屋名は必ず入力してください")});
    QCOMPARE(dialogs.calls[0].icon, Dialogs::Warning);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form.RoomName(), QStringLiteral("対戦"));
}

void TestConfigRoomForm::otherWaysOutRestoreTheOpeningValues_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("close box") << "close";
}

// Cancel, Escape and the close box must all give Rejected and undo every edit made while the
// dialog was open, so the next opening shows what SetValues set.
void TestConfigRoomForm::otherWaysOutRestoreTheOpeningValues()
{
    QFETCH(QString, way);
    TConfigRoomForm form;
    // SetValues is given an empty password, so the password group is expected to be unticked when
    // the dialog opens again.
    form.SetValues(QStringLiteral("雑談"), QStringLiteral("説明"), QStringLiteral("ようこそ"), 4, QString());

    const int result = runModal(form, [&] {
        fill(form, QStringLiteral("別の部屋"));
        form.edExplanation->setText(QStringLiteral("x"));
        form.edMessage->setText(QStringLiteral("y"));
        form.edMaxEnter->setValue(12);
        form.GBoxPass->setChecked(true);
        form.edPassword->setText(QStringLiteral("secret"));
        if (way == QLatin1String("cancel"))
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            form.close();
    });
    QCOMPARE(result, int(QDialog::Rejected));

    // The next opening shows the old values.
    QString name, explanation, message, password;
    int max = 0;
    bool ticked = true;
    // The values are read while the second opening is on screen, because the restore under test is
    // what the dialog shows when it opens.
    runModal(form, [&] {
        name = form.RoomName();
        explanation = form.Explanation();
        message = form.Message();
        max = form.MaxMembers();
        password = form.Password();
        ticked = form.PasswordOn();
        form.reject();
    });
    QCOMPARE(name, QStringLiteral("雑談"));
    QCOMPARE(explanation, QStringLiteral("説明"));
    QCOMPARE(message, QStringLiteral("ようこそ"));
    QCOMPARE(max, 4);
    QCOMPARE(password, QString());
    QVERIFY(!ticked);
}

// Values confirmed with OK become the new opening values, so a later cancel falls back to them
// rather than to the values set at construction.
void TestConfigRoomForm::confirmedValuesStay()
{
    TConfigRoomForm form;
    runModal(form, [&] {
        fill(form, QStringLiteral("A"));
        form.edMaxEnter->setValue(3);
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    // Opened again and cancelled at once: the confirmed values are kept.
    runModal(form, [&] { form.reject(); });
    QCOMPARE(form.RoomName(), QStringLiteral("A"));
    QCOMPARE(form.MaxMembers(), 3);
}

// The password field held "abc", but unticking the group before OK must leave no password.
void TestConfigRoomForm::untickedPasswordIsEmptied()
{
    TConfigRoomForm form;
    const int result = runModal(form, [&] {
        fill(form, QStringLiteral("部屋"));
        form.GBoxPass->setChecked(true);
        QTest::keyClicks(form.edPassword, QStringLiteral("abc"));
        form.GBoxPass->setChecked(false);
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form.Password(), QString());
}

void TestConfigRoomForm::changeModeTicksPasswordBox_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("with password") << "pw" << true;
    QTest::newRow("without password") << "" << false;
}

// The group starts in the opposite state, so SetValues must set it either way: a non-empty
// password ticks it and enables the field, and an empty one unticks it and disables the field.
void TestConfigRoomForm::changeModeTicksPasswordBox()
{
    QFETCH(QString, password);
    QFETCH(bool, ticked);
    TConfigRoomForm form;
    form.GBoxPass->setChecked(!ticked);
    form.SetValues(QStringLiteral("n"), QString(), QString(), 5, password);
    QCOMPARE(form.PasswordOn(), ticked);
    QCOMPARE(form.edPassword->isEnabled(), ticked);
    QCOMPARE(form.Password(), password);
}

// A listed name that is typed, confirmed with Enter or OK, leaves the history order unchanged
// after UpdateHistory. The same name picked from the drop-down moves to the front at once, before
// UpdateHistory runs again.
void TestConfigRoomForm::typedListedNameDoesNotMoveButChosenOneDoes()
{
    TConfigRoomForm form;
    form.SetHistoryNames({QStringLiteral("チャット"), QStringLiteral("ゲーム")});

    // Typed by hand (even with Enter in the box) and confirmed: no change.
    runModal(form, [&] {
        fill(form, QStringLiteral("ゲーム"));
        // Enter in the line edit may already accept the dialog, so OK is clicked only if the
        // dialog is still open.
        QTest::keyClick(form.cmbRoomName->lineEdit(), Qt::Key_Return);
        if (form.isVisible())
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    form.UpdateHistory();
    QCOMPARE(form.HistoryNames(), (QStringList{QStringLiteral("チャット"), QStringLiteral("ゲーム")}));

    // Chosen from the drop-down list: moves to the top and becomes the name.
    runModal(form, [&] {
        fill(form, QString());
        form.cmbRoomName->showPopup();
        QAbstractItemView *list = form.cmbRoomName->view();
        // Row 1 of the list is the second history name, so choosing it must both fill the name and
        // move it ahead of the first.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        // The check polls until the popup has closed, and only then is the chosen name read.
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(form.RoomName(), QStringLiteral("ゲーム"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    QCOMPARE(form.HistoryNames(), (QStringList{QStringLiteral("ゲーム"), QStringLiteral("チャット")}));
    form.UpdateHistory();
    QCOMPARE(form.HistoryNames(), (QStringList{QStringLiteral("ゲーム"), QStringLiteral("チャット")}));
    QCOMPARE(form.cmbRoomName->itemText(0), QStringLiteral("ゲーム"));
}

// Eleven confirmed names must leave the ten newest, newest first, both in the combo box and in
// RoomNames.ini; the inner scope destroys the dialog so that the file gets written.
void TestConfigRoomForm::elevenNamesKeepTheTenNewestInTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RoomNames.ini"));
    QStringList expected;
    {
        TConfigRoomForm form(path);
        for (int i = 1; i <= 11; ++i) {
            const QString name = QStringLiteral("部屋%1").arg(i);
            runModal(form, [&] {
                fill(form, name);
                QTest::mouseClick(form.btnOK, Qt::LeftButton);
            });
            form.UpdateHistory();
        }
        // The names run from 11 down to 2, because the eleventh name pushes the first one out.
        for (int i = 11; i >= 2; --i)
            expected << QStringLiteral("部屋%1").arg(i);
        QCOMPARE(form.HistoryNames(), expected);
        QCOMPARE(form.cmbRoomName->count(), 10);
        QVERIFY(!QFile::exists(path));   // written at destruction
    }
    // The file holds one Shift-JIS name per line, each ending in CR LF, the last line included.
    QCOMPARE(fileBytes(path), Sjis::encode(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// A file of twelve lines, one of them empty, must load whole: neither the ten-name limit nor
// dropping the blank line applies when the file is read.
void TestConfigRoomForm::historyFileReadWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RoomNames.ini"));
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << (i == 3 ? QString() : QStringLiteral("名%1").arg(i));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Sjis::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    TConfigRoomForm form(path);
    QCOMPARE(form.HistoryNames(), lines);
    QCOMPARE(form.cmbRoomName->count(), 12);
}

QTEST_MAIN(TestConfigRoomForm)
#include "tst_configroomform.moc"
