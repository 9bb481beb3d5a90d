/*
 * Supplies the lobby's room list: a table model with one row per room number and a tree view that
 * shows it with theme colours, hot-tracked text and an optional tiled background picture. Row n-1
 * holds room n, so SetVacant and SetRoom only take effect after Reset has built the rows; each
 * updates one row and signals only that row's cells. The view owns the model and its delegate.
 * While a background picture is on, the model gives the rows no fill, so the picture the view
 * paints first shows through. Colour setters change the view's palette and then repaint.
 */
#include "RoomListView.h"

#include "Sjis.h"
#include "ZWTheme.h"

#include <QHeaderView>
#include <QPainter>

namespace {
// Text of hot-tracked rows in the theme's colour.
class RoomListDelegate : public QStyledItemDelegate {
public:
    RoomListDelegate(TRoomListView *view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The hot-track colour applies only to a hovered row that is not selected, and only when a
        // valid colour has been set; selected rows keep the palette's highlighted-text colour.
        if ((option->state & QStyle::State_MouseOver) && m_view->HotTrackColor().isValid()
            && !(option->state & QStyle::State_Selected))
            option->palette.setColor(QPalette::Text, m_view->HotTrackColor());
    }

private:
    // The view is also the delegate's parent, so this pointer lives as long as the delegate.
    TRoomListView *m_view;
};
}  // namespace

// ---------------------------------------------------------------------------
// Rows

TRoomListModel::TRoomListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString TRoomListModel::VacantName()
{
    return QStringLiteral("[空室]");
}

void TRoomListModel::Reset()
{
    beginResetModel();
    m_rows.clear();
    // Room n goes into row n-1: room 1 is row 0 and room 100 is row 99.
    for (int n = 1; n <= RoomCount; ++n) {
        TRoomRow row;
        row.Number = n;
        row.Name = VacantName();
        m_rows.append(row);
    }
    endResetModel();
}

void TRoomListModel::Clear()
{
    beginResetModel();
    // With no rows, Row returns nullptr for every number, so SetVacant and SetRoom do nothing
    // until the next Reset.
    m_rows.clear();
    endResetModel();
}

const TRoomRow *TRoomListModel::Row(int number) const
{
    // The check is against the current row count. With 100 rows, 0 and 101 give nullptr; after
    // Clear, every number does.
    if (number < 1 || number > m_rows.size())
        return nullptr;
    return &m_rows[number - 1];
}

void TRoomListModel::RowChanged(int number)
{
    // Covers every column of the row for room `number`; the callers have already checked that the
    // number exists.
    Q_EMIT dataChanged(index(number - 1, 0), index(number - 1, ColumnCount - 1));
}

void TRoomListModel::SetVacant(int number)
{
    // Numbers outside the list do not come from a server that follows the
    // protocol; they are ignored.
    if (!Row(number))
        return;
    TRoomRow &row = m_rows[number - 1];
    row.Name = VacantName();
    row.Members = 0;
    row.MaxMembers = 0;
    row.Comment.clear();
    row.Password = false;
    RowChanged(number);
}

void TRoomListModel::SetRoom(const TRoomPayload &room)
{
    if (!Row(room.Room))
        return;
    TRoomRow &row = m_rows[room.Room - 1];
    // Name and explanation arrive as bytes and are turned into text with Sjis::decode before they
    // are stored.
    row.Name = Sjis::decode(room.Name);
    row.Members = room.Members;
    row.MaxMembers = room.MaxMembers;
    row.Comment = Sjis::decode(room.Explanation);
    row.Password = room.Locked;
    RowChanged(room.Room);
}

void TRoomListModel::SetPictureOn(bool on)
{
    m_pictureOn = on;
    Repaint();
}

void TRoomListModel::Repaint()
{
    // An empty model is skipped, because index(-1, …) would be an invalid range.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

QColor TRoomListModel::FieldColor(int number)
{
    // Until a theme is applied the colour record is all zero; the rows then
    // take the designed colours instead of black.
    const TThemeColors &theme = ThemeColor();
    const TThemeColors colors = theme == TThemeColors() ? TThemeColors::defaults() : theme;
    // Chooses by room number, not by row index. Room 1 (odd) gets UpperField and room 2 gets
    // LowerField, so the fills alternate down the list.
    return (number % 2) ? colors.UpperField() : colors.LowerField();
}

int TRoomListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TRoomListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TRoomListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, which may be requested during a reset, give an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TRoomRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colNumber: return QString::number(row.Number);
        case colName: return row.Name;
        // For example, 3 members of 8 shows "3/8"; a vacant row shows "0/0".
        case colMembers: return QString::asprintf("%d/%d", row.Members, row.MaxMembers);
        case colComment: return row.Comment;
        }
        return {};
    case Qt::ForegroundRole:
        if (row.Vacant())
            return VacantTextColor();
        return {};
    case Qt::BackgroundRole:
        // No fill while a picture is on, so the tiled picture painted under the items stays
        // visible.
        if (m_pictureOn)
            return {};
        return FieldColor(row.Number);
    case Qt::ToolTipRole:
        // The hint is optional. Without a HintText function, or on a vacant row, there is no
        // tooltip.
        if (row.Vacant() || !HintText)
            return {};
        return HintText(row);
    }
    return {};
}

QVariant TRoomListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal captions are given; rows have no vertical header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colNumber: return QStringLiteral("NO.");
    case colName: return QStringLiteral("部屋名");
    case colMembers: return QStringLiteral("人数");
    case colComment: return QStringLiteral("コメント");
    }
    return {};
}

// ---------------------------------------------------------------------------
// View

TRoomListView::TRoomListView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new TRoomListModel(this))
{
    setObjectName(QStringLiteral("lvRooms"));
    setModel(m_model);
    // The delegate is created with this view as its parent, so it is destroyed together with the
    // view.
    setItemDelegate(new RoomListDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse tracking and hover are both needed for rows to get State_MouseOver, which the delegate
    // uses for the hot-track colour.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setToolTipDuration(7000);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(true);
    header()->resizeSection(TRoomListModel::colNumber, 33);
    header()->resizeSection(TRoomListModel::colName, 160);
    header()->resizeSection(TRoomListModel::colMembers, 50);
    // The comment column takes the spare width, and gives it back first when
    // the list is narrow.
    header()->resizeSection(TRoomListModel::colComment, 165);
    header()->setSectionResizeMode(TRoomListModel::colComment, QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // SetListColors must come before SetSelectionColors, because SetSelectionColors copies the
    // Text colour that SetListColors sets into HighlightedText.
    const TThemeColors colors = TThemeColors::defaults();
    SetListColors(colors.RoomViewColor(), colors.TextColor());
    SetSelectionColors(colors.Selected(), colors.TextColor());
}

const TRoomRow *TRoomListView::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // Turns the selected row's index back into a room number: row 4 gives room 5.
    return m_model->Row(rows.first().row() + 1);
}

bool TRoomListView::SetBackgroundPicture(const QString &path)
{
    QPixmap picture;
    // An empty path counts as success and leaves the picture null, which turns it off. A failed
    // load also clears the picture but returns false.
    const bool ok = path.isEmpty() || picture.load(path);
    m_picture = ok ? picture : QPixmap();
    m_model->SetPictureOn(!m_picture.isNull());
    viewport()->update();
    return ok;
}

void TRoomListView::SetSelectionColors(const QColor &selected, const QColor &hotTrack)
{
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, selected);
        // Selected text keeps the list's normal text colour in the Active and Inactive groups.
        pal.setColor(group, QPalette::HighlightedText, pal.color(group, QPalette::Text));
    }
    setPalette(pal);
    m_hotTrack = hotTrack;
    viewport()->update();
}

void TRoomListView::SetListColors(const QColor &back, const QColor &text)
{
    QPalette pal = palette();
    // Unlike the selection colours, the base and text colours are also set for the Disabled group.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, back);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::HighlightedText, text);
    }
    setPalette(pal);
    m_model->Repaint();
    viewport()->update();
}

void TRoomListView::paintEvent(QPaintEvent *event)
{
    // The picture is tiled over the viewport before the tree draws its rows on top.
    if (!m_picture.isNull()) {
        QPainter painter(viewport());
        painter.drawTiledPixmap(viewport()->rect(), m_picture);
        painter.end();
    }
    QTreeView::paintEvent(event);
}
