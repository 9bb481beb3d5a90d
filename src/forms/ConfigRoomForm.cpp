/*
 * Implements the room settings dialog. Its name combo lists a TRoomNameHistory, which is loaded
 * from the history file at construction and written back at destruction. Each programmatic show
 * takes a snapshot of all fields, and reject restores it, so Cancel undoes edits made during that
 * showing. accept refuses an empty name. TRoomNameBox flags an activation that comes right after
 * its popup closes, so NameChosen can reorder the history only for list picks.
 */
#include "ConfigRoomForm.h"

#include "Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Uses the same text for the tooltip and the status-bar tip.
void setHint(QWidget *w, const QString &hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
}
}  // namespace

// ---------------------------------------------------------------------------
// Name box

void TRoomNameBox::showPopup()
{
    m_popupShown = true;
    QComboBox::showPopup();
}

// QComboBox emits activated after the popup closes. The flag is raised here and cleared on the
// next event-loop pass, so it is true only for an activation that follows a popup. m_popupShown
// ignores hide calls that had no matching show.
void TRoomNameBox::hidePopup()
{
    // An entry picked in the list is activated right after the list closes.
    if (m_popupShown) {
        m_popupShown = false;
        m_choosing = true;
        QTimer::singleShot(0, this, [this] { m_choosing = false; });
    }
    QComboBox::hidePopup();
}

// ---------------------------------------------------------------------------
// Dialog

TConfigRoomForm::TConfigRoomForm(const QString &historyPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_historyPath(historyPath)
{
    setObjectName(QStringLiteral("ConfigRoomForm"));
    setWindowTitle(QStringLiteral("部屋の設定"));
    setModal(true);

    auto *basic = new QGroupBox(QStringLiteral("基本"), this);
    basic->setObjectName(QStringLiteral("GBoxBasic"));
    auto *grid = new QGridLayout(basic);

    cmbRoomName = new TRoomNameBox(basic);
    cmbRoomName->setObjectName(QStringLiteral("cmbRoomName"));
    cmbRoomName->setEditable(true);
    // Typed names are not added to the list, and there is no completer. The list comes only from
    // the history.
    cmbRoomName->setInsertPolicy(QComboBox::NoInsert);
    cmbRoomName->setCompleter(nullptr);
    cmbRoomName->setMaxVisibleItems(10);
    cmbRoomName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHint(cmbRoomName, QStringLiteral("部屋の名前を入力します"));

    edExplanation = new QLineEdit(basic);
    edExplanation->setObjectName(QStringLiteral("edExplanation"));
    edExplanation->setMaxLength(ExplanationLength);
    setHint(edExplanation, QStringLiteral("部屋の紹介文を入力します"));

    edMessage = new QLineEdit(basic);
    edMessage->setObjectName(QStringLiteral("edMessage"));
    edMessage->setMaxLength(MessageLength);
    setHint(edMessage, QStringLiteral("入室者へのメッセージを入力します"));

    auto *lbName = new QLabel(QStringLiteral("部屋名"), basic);
    lbName->setBuddy(cmbRoomName);
    auto *lbExplanation = new QLabel(QStringLiteral("部屋の説明"), basic);
    lbExplanation->setBuddy(edExplanation);
    auto *lbMessage = new QLabel(QStringLiteral("入室者へのメッセージ(255文字まで)"), basic);
    lbMessage->setBuddy(edMessage);
    grid->addWidget(lbName, 0, 0);
    grid->addWidget(cmbRoomName, 0, 1);
    grid->addWidget(lbExplanation, 1, 0);
    grid->addWidget(edExplanation, 1, 1);
    grid->addWidget(lbMessage, 2, 0, 1, 2);
    grid->addWidget(edMessage, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *members = new QGroupBox(QStringLiteral("人数(16人まで)"), this);
    members->setObjectName(QStringLiteral("GBoxMembers"));
    auto *membersLayout = new QHBoxLayout(members);
    edMaxEnter = new QSpinBox(members);
    edMaxEnter->setObjectName(QStringLiteral("edMaxEnter"));
    edMaxEnter->setRange(1, MaxMembersLimit);
    edMaxEnter->setValue(DefaultMaxMembers);
    setHint(edMaxEnter, QStringLiteral("部屋の定員を設定します"));
    membersLayout->addWidget(new QLabel(QStringLiteral("最大"), members));
    membersLayout->addWidget(edMaxEnter);
    membersLayout->addWidget(new QLabel(QStringLiteral("人"), members));
    membersLayout->addStretch(1);

    GBoxPass = new QGroupBox(QStringLiteral("パスワード制限"), this);
    GBoxPass->setObjectName(QStringLiteral("GBoxPass"));
    GBoxPass->setCheckable(true);
    GBoxPass->setChecked(false);
    auto *passLayout = new QHBoxLayout(GBoxPass);
    edPassword = new QLineEdit(GBoxPass);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setMaxLength(PasswordLength);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Turns off the input method, so text cannot be composed into the password field.
    edPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    setHint(edPassword, QStringLiteral("パスワードは10文字までです"));
    passLayout->addWidget(edPassword);
    // The box enables and disables the field with its tick.
    edPassword->setEnabled(false);
    connect(GBoxPass, &QGroupBox::toggled, edPassword, &QWidget::setEnabled);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TConfigRoomForm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TConfigRoomForm::reject);

    auto *lower = new QHBoxLayout;
    lower->addWidget(members, 1);
    lower->addWidget(GBoxPass, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addLayout(lower);
    layout->addLayout(buttons);
    // The dialog takes its size from the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    basic->setMinimumWidth(340);

    connect(cmbRoomName, &QComboBox::activated, this, &TConfigRoomForm::NameChosen);

    // Without a path the history starts empty, and SaveHistory later returns false.
    if (!m_historyPath.isEmpty())
        m_history.load(m_historyPath);
    FillNameList(QString());
}

TConfigRoomForm::~TConfigRoomForm()
{
    SaveHistory();
}

bool TConfigRoomForm::SaveHistory() const
{
    if (m_historyPath.isEmpty())
        return false;
    return m_history.save(m_historyPath);
}

QString TConfigRoomForm::RoomName() const { return cmbRoomName->currentText(); }
QString TConfigRoomForm::Explanation() const { return edExplanation->text(); }
QString TConfigRoomForm::Message() const { return edMessage->text(); }
int TConfigRoomForm::MaxMembers() const { return edMaxEnter->value(); }
QString TConfigRoomForm::Password() const { return edPassword->text(); }
bool TConfigRoomForm::PasswordOn() const { return GBoxPass->isChecked(); }

void TConfigRoomForm::SetValues(const QString &name, const QString &explanation, const QString &message,
                                int maxMembers, const QString &password)
{
    cmbRoomName->setEditText(name);
    edExplanation->setText(explanation);
    edMessage->setText(message);
    edMaxEnter->setValue(maxMembers);
    edPassword->setText(password);
    GBoxPass->setChecked(!password.isEmpty());
}

// The signal blocker keeps clear() and addItems() from firing activated or index changes. No item
// is selected, and the text is put back because clear() wipes the edit field.
void TConfigRoomForm::FillNameList(const QString &text)
{
    const QSignalBlocker block(cmbRoomName);
    cmbRoomName->clear();
    cmbRoomName->addItems(m_history.names());
    cmbRoomName->setCurrentIndex(-1);
    cmbRoomName->setEditText(text);
}

void TConfigRoomForm::SetHistoryNames(const QStringList &names)
{
    m_history.setNames(names);
    FillNameList(RoomName());
}

void TConfigRoomForm::UpdateHistory()
{
    const QString name = RoomName();
    m_history.update(name);
    FillNameList(name);
}

// The bounds check keeps choose() within the list. After it, the rebuilt list selects item 0 and
// the edit field shows the name that choose returned.
void TConfigRoomForm::NameChosen(int index)
{
    // Only a choice from the drop-down list moves the entry; Enter on a typed
    // name that happens to be listed leaves the order alone.
    if (!cmbRoomName->choosingFromList() || index < 0 || index >= m_history.names().size())
        return;
    const QString name = m_history.choose(index);
    const QSignalBlocker block(cmbRoomName);
    cmbRoomName->clear();
    cmbRoomName->addItems(m_history.names());
    cmbRoomName->setCurrentIndex(0);
    cmbRoomName->setEditText(name);
}

// Records the field values used by reject().
void TConfigRoomForm::TakeSnapshot()
{
    m_snapshot.name = RoomName();
    m_snapshot.explanation = Explanation();
    m_snapshot.message = Message();
    m_snapshot.maxMembers = MaxMembers();
    m_snapshot.password = Password();
    m_snapshot.passwordOn = PasswordOn();
}

void TConfigRoomForm::RestoreSnapshot()
{
    cmbRoomName->setEditText(m_snapshot.name);
    edExplanation->setText(m_snapshot.explanation);
    edMessage->setText(m_snapshot.message);
    edMaxEnter->setValue(m_snapshot.maxMembers);
    edPassword->setText(m_snapshot.password);
    GBoxPass->setChecked(m_snapshot.passwordOn);
}

// Spontaneous shows, such as the window system restoring the window, are skipped, so the snapshot
// is only retaken when the program opens the dialog. The dialog is centred on the primary screen's
// available area. The name is selected so that typing replaces it.
void TConfigRoomForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    TakeSnapshot();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    cmbRoomName->setFocus(Qt::OtherFocusReason);
    if (QLineEdit *edit = cmbRoomName->lineEdit())
        edit->selectAll();
}

void TConfigRoomForm::accept()
{
    // The warning leaves the dialog open, and no values change.
    if (RoomName().isEmpty()) {
        Dialogs::instance().messageBox(this, QStringLiteral("部屋名は必ず入力してください"), Dialogs::defaultTitle(),
                                       Dialogs::Warning, Dialogs::Ok);
        return;
    }
    // Clears the password when the box is unticked, so Password() then returns an empty string.
    if (!PasswordOn())
        edPassword->clear();
    if (MaxMembers() > MaxMembersLimit)
        edMaxEnter->setValue(MaxMembersLimit);
    QDialog::accept();
}

// If the name was changed to "X" and the user then cancels, the fields show again what they held
// when the dialog was opened, and callers read those values.
void TConfigRoomForm::reject()
{
    RestoreSnapshot();
    QDialog::reject();
}
