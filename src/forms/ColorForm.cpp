/*
 * Provides a colour drop-down and the theme colour editor dialog built from eight of them. In
 * TColorBox, item 0 is the custom entry and named colour i of namedColors() is item i+1.
 * TColorForm puts one box per theme colour index into two group boxes and fills them from
 * theme.colors() in its constructor. Edit runs the dialog modally, and only on OK does it copy
 * colors() into the theme and save it. The reset button resets the theme's colours immediately and
 * closes with crReset. OnShown is called after each programmatic show.
 */
#include "ColorForm.h"

#include "Dialogs.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The 16×12 pixmap matches the combo's icon size. The outline is drawn one pixel short in each
// direction so that its right and bottom edges stay inside the pixmap.
QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(color);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

// Compares only the opaque RGB value, so alpha and the colour's spec are ignored. An HSV-specified
// pure red therefore matches "Red".
bool sameColor(const QColor &a, const QColor &b)
{
    return a.rgb() == b.rgb();
}
}  // namespace

// ---------------------------------------------------------------------------
// Colour drop-down

std::function<bool(QWidget *, QColor &)> TColorBox::ChooseCustom = [](QWidget *parent, QColor &color) {
    // QColorDialog returns an invalid colour when cancelled. In that case `color` is left
    // untouched and false is returned.
    const QColor chosen = QColorDialog::getColor(color, parent);
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
};

// The list is built once. Its order fixes the combo layout, because entry i sits at combo item
// i+1.
const QList<QPair<QString, QColor>> &TColorBox::namedColors()
{
    // The sixteen standard colours, then the four extended ones.
    static const QList<QPair<QString, QColor>> colors = {
        {QStringLiteral("Black"), QColor(0x00, 0x00, 0x00)},
        {QStringLiteral("Maroon"), QColor(0x80, 0x00, 0x00)},
        {QStringLiteral("Green"), QColor(0x00, 0x80, 0x00)},
        {QStringLiteral("Olive"), QColor(0x80, 0x80, 0x00)},
        {QStringLiteral("Navy"), QColor(0x00, 0x00, 0x80)},
        {QStringLiteral("Purple"), QColor(0x80, 0x00, 0x80)},
        {QStringLiteral("Teal"), QColor(0x00, 0x80, 0x80)},
        {QStringLiteral("Gray"), QColor(0x80, 0x80, 0x80)},
        {QStringLiteral("Silver"), QColor(0xC0, 0xC0, 0xC0)},
        {QStringLiteral("Red"), QColor(0xFF, 0x00, 0x00)},
        {QStringLiteral("Lime"), QColor(0x00, 0xFF, 0x00)},
        {QStringLiteral("Yellow"), QColor(0xFF, 0xFF, 0x00)},
        {QStringLiteral("Blue"), QColor(0x00, 0x00, 0xFF)},
        {QStringLiteral("Fuchsia"), QColor(0xFF, 0x00, 0xFF)},
        {QStringLiteral("Aqua"), QColor(0x00, 0xFF, 0xFF)},
        {QStringLiteral("White"), QColor(0xFF, 0xFF, 0xFF)},
        {QStringLiteral("Money Green"), QColor(0xC0, 0xDC, 0xC0)},
        {QStringLiteral("Sky Blue"), QColor(0xA6, 0xCA, 0xF0)},
        {QStringLiteral("Cream"), QColor(0xFF, 0xFB, 0xF0)},
        {QStringLiteral("Medium Gray"), QColor(0xA0, 0xA0, 0xA4)},
    };
    return colors;
}

QString TColorBox::customText()
{
    return QStringLiteral("カスタム...");
}

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setIconSize(QSize(16, 12));
    // 21 is the custom entry plus the twenty named colours, so the whole list opens without
    // scrolling.
    setMaxVisibleItems(21);
    addItem(swatch(m_custom), customText());
    for (const auto &[name, color] : namedColors())
        addItem(swatch(color), name);
    setCurrentIndex(0);
    connect(this, &QComboBox::activated, this, &TColorBox::entryActivated);
}

void TColorBox::setCustom(const QColor &color)
{
    // Keeps only the opaque RGB value, so an alpha channel passed in is dropped.
    m_custom = QColor(color.rgb());
    setItemIcon(0, swatch(m_custom));
}

// Runs a linear search, and the first match wins. For example, 0x000080 is Navy at list index 4,
// so item 5 is selected. m_lastIndex follows the selection so that a cancelled chooser returns to
// it.
void TColorBox::setColor(const QColor &color)
{
    const auto &named = namedColors();
    for (int i = 0; i < named.size(); ++i) {
        if (sameColor(named[i].second, color)) {
            setCurrentIndex(i + 1);
            m_lastIndex = i + 1;
            return;
        }
    }
    setCustom(color);
    setCurrentIndex(0);
    m_lastIndex = 0;
}

QColor TColorBox::color() const
{
    const int index = currentIndex();
    // Index -1 (no selection) and 0 both report the custom colour.
    if (index <= 0 || index > namedColors().size())
        return m_custom;
    return namedColors()[index - 1].second;
}

// Picking the custom entry opens the chooser every time, even when it is already selected. If the
// chooser is cancelled or none is installed, the box goes back to m_lastIndex and no signal is
// sent. A named entry is recorded and emitted directly.
void TColorBox::entryActivated(int index)
{
    if (index == 0) {
        // The chooser starts from the colour shown before.
        QColor chosen = m_lastIndex > 0 ? namedColors()[m_lastIndex - 1].second : m_custom;
        if (!ChooseCustom || !ChooseCustom(this, chosen)) {
            setCurrentIndex(m_lastIndex);
            return;
        }
        setCustom(chosen);
        setCurrentIndex(0);
    }
    m_lastIndex = index;
    Q_EMIT colorChanged(color());
}

// ---------------------------------------------------------------------------
// Editor

std::function<void(TColorForm *)> TColorForm::OnShown;

QString TColorForm::resetDoneText()
{
    return QStringLiteral("初期色に戻しました");
}

TColorForm::TColorForm(const TZWTheme &theme, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_theme(theme)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ColorForm"));
    setWindowTitle(QStringLiteral("詳細設定"));
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *page = new QWidget(PageControl);
    page->setObjectName(QStringLiteral("TabColor"));
    PageControl->addTab(page, QStringLiteral("カラー"));

    struct Row {
        int index;
        const char *name;
        QString label;
    };
    // Each row's box is stored at m_boxes[row.index]. colors() and setColors() dereference every
    // slot below kThemeColorCount, so each such index must appear in one row. The stretch row
    // after the last row keeps the rows at the top.
    auto makeGroup = [this, page](const char *name, const QString &title, const QList<Row> &rows) {
        auto *group = new QGroupBox(title, page);
        group->setObjectName(QLatin1String(name));
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(4, 6, 4, 4);
        grid->setHorizontalSpacing(4);
        grid->setColumnStretch(1, 1);
        int r = 0;
        for (const Row &row : rows) {
            auto *label = new QLabel(row.label, group);
            auto *box = new TColorBox(group);
            box->setObjectName(QLatin1String(row.name));
            label->setBuddy(box);
            grid->addWidget(label, r, 0);
            grid->addWidget(box, r, 1);
            m_boxes[size_t(row.index)] = box;
            ++r;
        }
        grid->setRowStretch(r, 1);
        return group;
    };

    QGroupBox *chat = makeGroup("GBoxChat", QStringLiteral("チャット画面"),
                                {{tcChatSelf, "cbChatSelf", QStringLiteral("自分の発言")},
                                 {tcChatOther, "cbChatOther", QStringLiteral("他人の発言")},
                                 {tcChatBack, "cbChatBack", QStringLiteral("背景")}});
    QGroupBox *rooms = makeGroup("GBoxRoomView", QStringLiteral("部屋一覧"),
                                 {{tcUpperField, "cbUpperField", QStringLiteral("背景(上段)")},
                                  {tcLowerField, "cbLowerField", QStringLiteral("背景(下段)")},
                                  {tcRoomViewColor, "cbRoomViewColor", QStringLiteral("背景色")},
                                  {tcTextColor, "cbTextColor", QStringLiteral("文字色")},
                                  {tcSelected, "cbSelected", QStringLiteral("選択色")}});
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(chat, 1);
    pageLayout->addWidget(rooms, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnReset = new QPushButton(QStringLiteral("初期色に戻す"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    // m_result is what Edit reads. Escape and the close box reach reject() without touching it, so
    // they leave the default crCancel.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        m_result = crOK;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_result = crCancel;
        reject();
    });
    connect(btnReset, &QPushButton::clicked, this, &TColorForm::btnResetClick);

    setColors(theme.colors());
}

TThemeColors TColorForm::colors() const
{
    TThemeColors out;
    for (int i = 0; i < kThemeColorCount; ++i)
        out[i] = m_boxes[size_t(i)]->color();
    return out;
}

void TColorForm::setColors(const TThemeColors &colors)
{
    for (int i = 0; i < kThemeColorCount; ++i)
        m_boxes[size_t(i)]->setColor(colors[i]);
}

// The reset happens at once and does not depend on OK. Closing with crReset makes Edit return
// false, so the reset colours are not overwritten by the boxes' values.
void TColorForm::btnResetClick()
{
    m_theme.resetColors(m_theme.themeName());
    m_dialogs.messageBox(this, resetDoneText(), Dialogs::defaultTitle(), Dialogs::Information, Dialogs::Ok);
    m_result = crReset;
    reject();
}

// Only programmatic shows trigger the hook. It is posted through a zero timer so that it runs once
// exec()'s event loop is running. Both checks are repeated because the dialog may have closed, or
// the hook been cleared, in between.
void TColorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (OnShown && !event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (OnShown && isVisible())
                OnShown(this);
        });
}

// The dialog lives on the stack for the duration of exec(). Every result other than crOK returns
// false, including crReset. Otherwise the return value is whatever saveColors() reports.
bool TColorForm::Edit(QWidget *parent, TZWTheme &theme, Dialogs &dialogs)
{
    TColorForm form(theme, dialogs, parent);
    form.exec();
    if (form.result() != crOK)
        return false;
    theme.setColors(form.colors());
    return theme.saveColors();
}

bool TColorForm::EditTheme(QWidget *parent, const QString &name, Dialogs &dialogs, const QString &themesFolder)
{
    // A manager of its own: nothing is applied to the windows (no notification).
    TZWTheme theme(themesFolder);
    // A theme that cannot be read returns false before any dialog is shown.
    if (!theme.applyTheme(name))
        return false;
    return Edit(parent, theme, dialogs);
}
