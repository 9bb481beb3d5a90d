/*
 * Shows another user's profile read-only under a panel with their ID, nickname and login time, or,
 * after SetEditMode, lets the user edit their own profile, with that panel replaced by a notice.
 * Profiles travel as wire text in which every line break is "<br>". FromWire turns breaks back,
 * and the editor is always loaded with "\n" breaks, while ProfileText hands them out as "\r\n".
 * Typing is limited through LimitText with Fits as its test, and lbLimit is shown or hidden by its
 * callbacks.
 */
#include "ProfileForm.h"

#include "RKRichEdit.h"
#include "Sjis.h"
#include "TextLimit.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Bold navy caption for the top panel; only the ID and nickname captions are underlined.
QLabel *fieldLabel(const QString &text, bool underline, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setUnderline(underline);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    return label;
}

// Read-only field with the given object name; only the ID field is bold.
QLineEdit *field(const char *name, bool bold, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    if (bold) {
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
    }
    return edit;
}
}  // namespace

TProfileForm::TProfileForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(QStringLiteral("プロフィール"));
    setFixedSize(ClientWidth, ClientHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(TopPanelHeight);
    auto *grid = new QGridLayout(TopPanel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);
    lbID = fieldLabel(QStringLiteral("ユーザーID : "), true, TopPanel);
    edID = field("edID", true, TopPanel);
    lbNickname = fieldLabel(QStringLiteral("ニックネーム: "), true, TopPanel);
    edNickname = field("edNickname", false, TopPanel);
    lbTime = fieldLabel(QStringLiteral("ログインした時間"), false, TopPanel);
    edTime = field("edTime", false, TopPanel);
    grid->addWidget(lbID, 0, 0);
    grid->addWidget(lbNickname, 0, 1);
    grid->addWidget(edID, 1, 0);
    grid->addWidget(edNickname, 1, 1);
    grid->addWidget(lbTime, 2, 0);
    grid->addWidget(edTime, 3, 0);

    // Written with "\r\n" and turned into "\n" for the label. It spans all four grid rows over the
    // fields, so it stays hidden until SetEditMode hides them.
    txEditing = new QLabel(QStringLiteral("自分のプロフィールを編集してください\r\n全角で1024文字まで打つことが出来ます。")
                               .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                           TopPanel);
    txEditing->setObjectName(QStringLiteral("txEditing"));
    {
        QFont f = txEditing->font();
        f.setUnderline(true);
        txEditing->setFont(f);
        QPalette pal = txEditing->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
        txEditing->setPalette(pal);
    }
    grid->addWidget(txEditing, 0, 0, 4, 2, Qt::AlignLeft | Qt::AlignVCenter);
    txEditing->hide();
    layout->addWidget(TopPanel);

    edProfile = new TRKRichEdit(this);
    edProfile->setObjectName(QStringLiteral("edProfile"));
    edProfile->setReadOnly(true);
    edProfile->setURLLink(true);
    edProfile->setAcceptRichText(false);
    edProfile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        QPalette pal = edProfile->palette();
        pal.setColor(QPalette::Base, QColor(223, 255, 255));
        pal.setColor(QPalette::Text, Qt::black);
        edProfile->setPalette(pal);
    }
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *copy = PopupMenu->addAction(QStringLiteral("コピー(&C)"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction *selectAll = PopupMenu->addAction(QStringLiteral("すべてを選択(&A)"));
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(copy, &QAction::triggered, edProfile, &QTextEdit::copy);
    connect(selectAll, &QAction::triggered, edProfile, &QTextEdit::selectAll);
    // Copy is enabled only while text is selected, checked each time the menu opens.
    connect(PopupMenu, &QMenu::aboutToShow, this,
            [this, copy] { copy->setEnabled(edProfile->textCursor().hasSelection()); });
    edProfile->setPopupMenu(PopupMenu);
    // Every change to the profile editor is tested with Fits; the callbacks show and hide the
    // limit warning.
    LimitText(edProfile, &TProfileForm::Fits, [this] { lbLimit->show(); }, [this] { lbLimit->hide(); });
    layout->addWidget(edProfile, 1);

    auto *bottom = new QHBoxLayout;
    lbLimit = new QLabel(QStringLiteral("これ以上は入力できません（送れるプロフィールの長さを超えます）"), this);
    lbLimit->setObjectName(QStringLiteral("lbLimit"));
    {
        QPalette pal = lbLimit->palette();
        pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
        lbLimit->setPalette(pal);
    }
    lbLimit->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    bottom->addWidget(lbLimit, 1);
    bottom->addStretch(0);
    bottom->addWidget(btnOK);
    layout->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, &TProfileForm::btnOKClick);
}

// "\r\n" is replaced first so the pair becomes one "<br>" rather than two. For example,
// "a\r\nb\nc" becomes "a<br>b<br>c".
QString TProfileForm::ToWire(const QString &text)
{
    QString wire = text;
    wire.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    wire.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    wire.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    return wire;
}

// Every "<br>" becomes "\r\n", so "a<br>b" gives "a\r\nb". A lone "\n" or "\r" sent through ToWire
// therefore comes back as "\r\n".
QString TProfileForm::FromWire(const QString &wire)
{
    return QString(wire).replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
}

// Both limits must hold: the plain character count, and the Sjis byte length of the wire form. The
// wire form is measured because each line break grows to the four characters "<br>" when sent.
bool TProfileForm::Fits(const QString &text)
{
    return text.size() <= MaxChars && Sjis::byteLength(ToWire(text)) <= MaxWireBytes;
}

// Hides all six ID, nickname and time widgets and shows the notice in their place. The profile is
// converted to "\n" breaks and loaded through SetLimitedText, the same path the viewing loaders
// use.
void TProfileForm::SetEditMode(const QString &profile)
{
    m_editMode = true;
    for (QWidget *w : {static_cast<QWidget *>(lbID), static_cast<QWidget *>(edID),
                       static_cast<QWidget *>(lbNickname), static_cast<QWidget *>(edNickname),
                       static_cast<QWidget *>(lbTime), static_cast<QWidget *>(edTime)})
        w->hide();
    txEditing->show();
    edProfile->setReadOnly(false);
    SetLimitedText(edProfile, FromWire(profile).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    edProfile->setFocus();
}

// Breaks come out as "\r\n", which ToWire turns into one "<br>" each.
QString TProfileForm::ProfileText() const
{
    return edProfile->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Clears the profile area so that an earlier profile is not shown beside the new user's fields.
void TProfileForm::SetRequest(const QString &id, const QString &nick, const QString &loginTime)
{
    edID->setText(id);
    edNickname->setText(nick);
    edTime->setText(loginTime);
    SetLimitedText(edProfile, QString());
}

void TProfileForm::SetAnswer(const QString &wireProfile)
{
    // Same conversion as SetEditMode: wire breaks become "\r\n", then "\n", for the editor.
    SetLimitedText(edProfile, FromWire(wireProfile).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TProfileForm::btnOKClick()
{
    // Only edit mode ends with accept(). In viewing mode OK just closes the dialog, which gives a
    // rejected result if it was run modally.
    if (m_editMode)
        accept();
    else
        close();
}
