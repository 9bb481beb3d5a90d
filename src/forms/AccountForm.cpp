/*
 * Builds and reads the account edit dialog: an account name box above a grid of server, port, user
 * ID, password and nickname fields, then OK and Cancel. SetAccount fills the controls from a
 * stored record, and AccountName and AccountData read them back with blanks trimmed. btnOKClick
 * accepts only a non-empty name not found in TakenNames as it stands when OK is pressed.
 */
#include "AccountForm.h"

#include "ByteLimitValidator.h"
#include "Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
void setHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int maxBytes, const QString &hint)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The validator is parented to the edit, so Qt deletes it with the edit.
    edit->setValidator(new TByteLimitValidator(maxBytes, edit));
    setHint(edit, hint);
    return edit;
}

// Blanks are the characters up to and including the space, as the account
// store trims them.
QString trimBlanks(const QString &text)
{
    // Each end is trimmed on its own, so an all-blank text ends with b equal to e and gives an
    // empty string. Tabs and newlines count too: a tab, "ab" and a newline become "ab".
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Half-width input only: the input method stays off in these boxes.
void inputMethodOff(QLineEdit *edit)
{
    // The attribute turns the input method off for the widget. The hints ask a platform keyboard
    // for Latin text without prediction.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
}
}  // namespace

TAccountForm::TAccountForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountForm"));
    setWindowTitle(QStringLiteral("アカウント編集"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);

    auto *nameLabel = new QLabel(QStringLiteral("アカウント名"), this);
    QFont heading = nameLabel->font();
    heading.setBold(true);
    heading.setUnderline(true);
    nameLabel->setFont(heading);
    layout->addWidget(nameLabel);
    edAccountName = makeEdit(this, "edAccountName", 64,
                             QStringLiteral("アカウント名を入れてください（全角32文字まで）"));
    edAccountName->setText(QStringLiteral("新規アカウント"));
    nameLabel->setBuddy(edAccountName);
    layout->addWidget(edAccountName);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    int row = 0;
    // Each row puts the label in column 0. The field spans columns 1 and 2 unless an extra button
    // takes column 2. row is captured by reference, so each call moves down one row.
    auto addRow = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *l = new QLabel(label, this);
        l->setBuddy(field);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };

    edServerIP = makeEdit(this, "edServerIP", 256, QStringLiteral("半角256文字まで。先頭と最後の空白は除去されます"));
    addRow(QStringLiteral("サーバアドレス"), edServerIP);

    sePort = new QSpinBox(this);
    sePort->setObjectName(QStringLiteral("sePort"));
    sePort->setRange(1, 65535);
    // Same default as TZWServer::DefaultListenPort.
    sePort->setValue(5656);
    // Inside a stretched row the spin box keeps its own width instead of widening to the grid
    // column.
    auto *portRow = new QWidget(this);
    auto *portLayout = new QHBoxLayout(portRow);
    portLayout->setContentsMargins(0, 0, 0, 0);
    portLayout->addWidget(sePort);
    portLayout->addStretch(1);
    addRow(QStringLiteral("ポート"), portRow);

    edUserID = makeEdit(this, "edUserID", 20, QStringLiteral("半角20文字まで。先頭と最後の空白は除去されます"));
    inputMethodOff(edUserID);
    btnGetID = new QPushButton(QStringLiteral("ID取得"), this);
    btnGetID->setObjectName(QStringLiteral("btnGetID"));
    // Nothing in this file enables or connects it; the same holds for btnDeleteID and
    // chkAnonymous.
    btnGetID->setEnabled(false);
    addRow(QStringLiteral("ユーザーＩＤ"), edUserID, btnGetID);

    edPassword = makeEdit(this, "edPassword", 10, QStringLiteral("半角10文字まで。先頭と最後の空白は除去されます"));
    inputMethodOff(edPassword);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    btnDeleteID = new QPushButton(QStringLiteral("ID削除"), this);
    btnDeleteID->setObjectName(QStringLiteral("btnDeleteID"));
    btnDeleteID->setEnabled(false);
    addRow(QStringLiteral("パスワード"), edPassword, btnDeleteID);

    edNickname = makeEdit(this, "edNickname", 30, QStringLiteral("半角30文字まで。先頭と最後の空白は除去されます"));
    addRow(QStringLiteral("ニックネーム"), edNickname);

    chkAnonymous = new QCheckBox(QStringLiteral("匿名サーバ"), this);
    chkAnonymous->setObjectName(QStringLiteral("chkAnonymous"));
    chkAnonymous->setChecked(true);
    chkAnonymous->setEnabled(false);
    // No label in column 0. row++ keeps the counter in step with addRow.
    grid->addWidget(chkAnonymous, row++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TAccountForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Set after the layout is built, so the dialog keeps the designed size whatever the layout
    // asks for.
    setFixedSize(DesignedWidth, DesignedHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAccountForm::SetAccount(const QString &name, const TAccountData &data)
{
    edAccountName->setText(name);
    edServerIP->setText(data.ServerIP);
    // The spin box clamps to 1..65535, so a stored port of 0 shows, and is read back, as 1.
    sePort->setValue(data.Port);
    edUserID->setText(data.UserID);
    edPassword->setText(data.Password);
    edNickname->setText(data.Nickname);
    chkAnonymous->setChecked(data.Anonymous);
}

QString TAccountForm::AccountName() const
{
    return trimBlanks(edAccountName->text());
}

TAccountData TAccountForm::AccountData() const
{
    TAccountData data;
    data.ServerIP = edServerIP->text();
    data.Port = sePort->value();
    // Trimmed here as the store trims them, so that a nickname made from the
    // user ID is made from the ID as stored.
    data.UserID = trimBlanks(edUserID->text());
    data.Password = trimBlanks(edPassword->text());
    data.Nickname = trimBlanks(edNickname->text());
    data.Anonymous = chkAnonymous->isChecked();
    // Called last so it sees the trimmed values: a nickname of only spaces is empty by now and is
    // filled from the trimmed user ID.
    TAccountManager::ApplyEmptyNickname(data);
    return data;
}

QString TAccountForm::EmptyNameText()
{
    return QStringLiteral("アカウント名を入力してください");
}

QString TAccountForm::TakenNameText()
{
    return QStringLiteral("同じ名前のアカウントが既にあります。別の名前を入力してください");
}

void TAccountForm::btnOKClick()
{
    const QString name = AccountName();
    if (name.isEmpty()) {
        Dialogs::instance().messageBox(this, EmptyNameText(), Dialogs::defaultTitle(), Dialogs::Warning, Dialogs::Ok);
        return;
    }
    for (const QString &taken : TakenNames) {
        // Compared without regard to case: with "Home" taken, "home" is refused. Taken names are
        // compared as given, untrimmed.
        if (taken.compare(name, Qt::CaseInsensitive) == 0) {
            Dialogs::instance().messageBox(this, TakenNameText(), Dialogs::defaultTitle(), Dialogs::Warning,
                                           Dialogs::Ok);
            return;
        }
    }
    accept();
}
