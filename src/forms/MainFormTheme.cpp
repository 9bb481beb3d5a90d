// The main window's side of themes: the theme manager, the "テーマ" menu and
// the apply steps on the real windows (toolbar style, chat views, room list,
// greeting line, room window skin).
#include "MainForm.h"

#include "LobbyPage.h"
#include "RKRichEdit.h"
#include "RoomForm.h"
#include "RoomListView.h"
#include "TransferPage.h"
#include "WordReaction.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {
// The background (and, when given, the text colour) of a view, in every state.
void setViewPalette(QWidget *view, const QColor &back, const QColor &text = QColor())
{
    if (!view)
        return;
    QPalette pal = view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, back);
        if (text.isValid())
            pal.setColor(group, QPalette::Text, text);
    }
    view->setPalette(pal);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view)) {
        area->viewport()->setPalette(pal);
        area->viewport()->update();
    }
    view->update();
}

TRoomListView *roomListOf(const QWidget *window)
{
    return window->findChild<TRoomListView *>(QStringLiteral("lvRooms"));
}
}  // namespace

void TMainForm::FormCreateTheme()
{
    WordReaction = std::make_unique<TWordReaction>(this);
    ConfigureWordReaction();

    Theme = std::make_unique<TZWTheme>();
    Theme->OnApply = [this](TZWTheme *Sender) { ThemeApply(Sender); };
}

void TMainForm::FillThemeMenu()
{
    mnTheme->clear();
    delete ThemeGroup;
    ThemeGroup = new QActionGroup(this);
    ThemeGroup->setExclusive(true);

    QStringList names;
    if (Theme)
        Theme->listThemes(names);
    const QString current = Option ? Option->ThemeName : QString();
    for (const QString &name : std::as_const(names)) {
        QAction *a = mnTheme->addAction(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
        a->setData(name);
        a->setCheckable(true);
        a->setChecked(name == current);
        ThemeGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] { ApplyThemeNamed(name); });
    }
}

bool TMainForm::ApplyThemeNamed(const QString &name)
{
    if (!Theme)
        return false;
    return Theme->applyTheme(name);
}

void TMainForm::ThemeApply(TZWTheme *Sender)
{
    if (Sender)
        ApplyTheme(*Sender, *this);
}

// ---------------------------------------------------------------------------
// The apply steps

void TMainForm::setToolbarSkin(const QString &skinName)
{
    // A style that is not offered keeps the current one.
    SetSkin(skinName);
}

bool TMainForm::setRoomListPicture(const QString &path)
{
    TRoomListView *rooms = roomListOf(this);
    if (!rooms)
        return true;
    return rooms->SetBackgroundPicture(path);
}

void TMainForm::setRoomListSelection(const QColor &selected, const QColor &hotTrack)
{
    if (TRoomListView *rooms = roomListOf(this))
        rooms->SetSelectionColors(selected, hotTrack);
}

void TMainForm::setServerMessageColors(const QColor &back, const QColor &text)
{
    TRKRichEdit *line = LobbyPage->REditSvrMsg;
    setViewPalette(line, back, text);
    // The greeting already shown takes the colour too.
    QTextCursor all(line->document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(text);
    all.mergeCharFormat(format);
    line->setTextColor(text);
}

bool TMainForm::loadRoomSkin(const TZWTheme &theme)
{
    // No room window yet: nothing to skin.
    if (!RoomForm)
        return true;
    return RoomForm->LoadSkin(theme);
}

void TMainForm::setThemeName(const QString &name)
{
    if (Option)
        Option->ThemeName = name;
    // The menu follows the theme in use.
    if (ThemeGroup)
        for (QAction *a : ThemeGroup->actions())
            a->setChecked(a->data().toString() == name);
}

void TMainForm::setViewColors(const QColor &chatBack, const QColor &roomListBack, const QColor &roomListText)
{
    setViewPalette(LobbyPage->REditChat, chatBack);
    if (RoomForm)
        setViewPalette(RoomForm->REditChat, chatBack);
    if (TRoomListView *rooms = roomListOf(this))
        rooms->SetListColors(roomListBack, roomListText);
    // The transfer list paints its selection in the theme's colour.
    FTPage->update();
}
