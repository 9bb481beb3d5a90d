/*
 * Builds the file-transfer page: a button bar above a list of transfer jobs that has a context
 * menu. Each row is a TFTJobItem holding the visible columns plus a local file path kept out of
 * view. Attach links a row and a TFTThread both ways, and the row's destructor clears the thread's
 * back-link, so deleting rows through DeleteRow or ClearRows leaves no pointer to a freed row.
 * TFTJobDelegate paints every cell: the background by selection or hover, the text colour by the
 * row's task status, and the percent column as text plus a bar whose rectangles TFTBarGeometry
 * computes. FitColumns keeps the caption and ID columns as wide as their longest text, up to a
 * cap, after each row is added or deleted.
 */
#include "TransferPage.h"

#include "ZWFileTransfer.h"
#include "ZWTheme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QColor ListBack(0, 0, 0);
const QColor ListText(0, 255, 0);      // lime
const QColor DoneText(0, 255, 255);    // aqua
const QColor EndText(255, 0, 0);       // red
// Left padding of cell text. It is also part of the width sums in sizeHint, the fixed column
// widths and FitColumns.
constexpr int TextIndent = 3;
// Caps on the widths FitColumns gives the ID and caption columns, so a long name does not push the
// others off the page.
constexpr int IDColumnMax = 140;
constexpr int CaptionColumnMax = 260;
}  // namespace

// ---------------------------------------------------------------------------
// Rows

TFTJobItem::TFTJobItem() : QTreeWidgetItem(UserType + 1) {}

// The owner's link is cleared only while it still points at this row. A job that has since been
// attached to another row keeps that newer link.
TFTJobItem::~TFTJobItem()
{
    if (m_owner && m_owner->ListItem == this)
        m_owner->ListItem = nullptr;
}

// fLocalFile is not a column and is read from m_localFile. Any other field outside the columns
// gives an empty string.
QString TFTJobItem::Field(int field) const
{
    if (field == fLocalFile)
        return m_localFile;
    return field >= 0 && field < ColumnCount ? text(field) : QString();
}

// Mirrors Field. Writes to fields outside the columns, other than fLocalFile, are ignored.
void TFTJobItem::SetField(int field, const QString &value)
{
    if (field == fLocalFile) {
        m_localFile = value;
        return;
    }
    if (field < 0 || field >= ColumnCount)
        return;
    setText(field, value);
    if (field == fCaption) {
        // The row hint is the caption, wherever the mouse rests on the row.
        for (int c = 0; c < ColumnCount; ++c)
            setToolTip(c, value);
    }
}

// Links both ways: the row keeps the job, and the job's ListItem points back at the row, which the
// destructor undoes.
void TFTJobItem::Attach(TFTThread *job)
{
    m_job = job;
    m_owner = job;
    if (job)
        job->ListItem = this;
}

// ---------------------------------------------------------------------------
// Drawing

TFTBarGeometry TFTBarGeometry::compute(const QRect &cell, int textWidth, int percent)
{
    // Worked example, cell (0,0) 100×16, textWidth 20, 50%: right 100, bottom 16, TextLeft 75. fl
    // 2, ft 1, fr 70, fb 15, so Frame runs (2,1)–(69,14). fill = lround(50·69/100) = 35. Fill runs
    // (3,2)–(36,13).
    const int left = cell.left();
    const int top = cell.top();
    const int right = cell.left() + cell.width();    // exclusive
    const int bottom = cell.top() + cell.height();   // exclusive
    TFTBarGeometry g;
    // The text starts 5 px left of its own width from the right edge, and the frame ends 5 px
    // before the text.
    g.TextLeft = right - textWidth - 5;
    const int fl = left + 2;
    const int ft = top + 1;
    const int fr = right - textWidth - 10;
    const int fb = bottom - 1;
    g.Frame = QRect(QPoint(fl, ft), QPoint(fr - 1, fb - 1));
    const int fill = int(std::lround(double(percent) * double(fr - fl + 1) / 100.0));
    const int fillLeft = fl + 1;
    // Clamps keep the fill inside the frame. At 100% in the example, fl+fill = 71 is cut to 69. At
    // 0%, fillRight becomes fillLeft, giving a zero-width Fill that paint skips.
    int fillRight = qMin(fl + fill, fr - 1);
    fillRight = qMax(fillRight, fillLeft);
    g.Fill = QRect(QPoint(fillLeft, ft + 1), QPoint(fillRight - 1, fb - 2));
    return g;
}

// Task texts equal to the page's finished states get DoneText; disconnected or cancelled get
// EndText. Any other status keeps the list's text colour.
QColor TFTJobDelegate::StatusColor(const QString &task, const QColor &listText)
{
    if (task == TTransferPage::SendDone() || task == TTransferPage::ReceiveDone())
        return DoneText;
    if (task == TTransferPage::Disconnected() || task == TTransferPage::CancelledText())
        return EndText;
    return listText;
}

// If the theme's selection colour equals the list background, highlighted rows would not stand
// out, so the palette's active highlight is used instead. Only RGB is compared, not alpha.
QColor TFTJobDelegate::SelectionColor(const QPalette &palette)
{
    const QColor selected = ThemeColor().Selected();
    if (selected.rgb() == palette.color(QPalette::Base).rgb())
        return palette.color(QPalette::Active, QPalette::Highlight);
    return selected;
}

// Adds the indent on both sides plus 4, the same padding the constructor adds to the time and rate
// widths.
QSize TFTJobDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += 2 * TextIndent + 4;
    return size;
}

void TFTJobDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    // Hover counts as highlighted. This relies on the mouse tracking and WA_Hover set in the
    // constructor.
    const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    const QColor back = highlighted ? SelectionColor(option.palette) : option.palette.color(QPalette::Base);
    // Every cell's colour follows its row's task column, so the whole row changes colour when the
    // status changes.
    const QString task = index.siblingAtColumn(TFTJobItem::fTask).data().toString();
    const QColor textColor = StatusColor(task, option.palette.color(QPalette::Text));
    const QString text = index.data().toString();

    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, back);
    painter->setFont(option.font);
    painter->setPen(textColor);

    // An empty percent cell shows only its background. A non-numeric text gives toInt() 0, an
    // empty bar.
    if (index.column() == TFTJobItem::fPercent) {
        if (!text.isEmpty()) {
            const QString shown = text + QLatin1Char('%');
            const int w = option.fontMetrics.horizontalAdvance(shown);
            const TFTBarGeometry g = TFTBarGeometry::compute(cell, w, text.toInt());
            painter->drawText(QRect(g.TextLeft, cell.top(), w + 5, cell.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, shown);
            // The frame is drawn only when the cell leaves it room. Shrinking by one keeps the
            // 1-px outline on Frame's own pixels.
            if (g.Frame.width() > 0 && g.Frame.height() > 0) {
                painter->setPen(Qt::white);
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(g.Frame.adjusted(0, 0, -1, -1));
                if (g.Fill.width() > 0 && g.Fill.height() > 0 && g.Fill.right() >= g.Fill.left())
                    painter->fillRect(g.Fill, QColor(0, 0, 255));
            }
        }
    } else {
        const QRect textRect = cell.adjusted(TextIndent, 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    // Restores the clip, pen, brush and font, so later cells start clean.
    painter->restore();
}

// ---------------------------------------------------------------------------
// The page

TTransferPage::TTransferPage(TMainForm *mainForm, QWidget *parent)
    : QWidget(parent)
    , MainForm(mainForm)
{
    setObjectName(QStringLiteral("TabFT"));
    PageLayout = new QVBoxLayout(this);
    PageLayout->setContentsMargins(2, 2, 2, 2);
    PageLayout->setSpacing(2);

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("FTTopBar"));
    auto *bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(0, 0, 0, 0);
    auto makeButton = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, TopBar);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnOpenFTDir = makeButton("btnOpenFTDir", QStringLiteral("ダウンロードフォルダを開く"));
    btnClearFTComplete = makeButton("btnClearFTComplete", QStringLiteral("完了をクリア"));
    btnClearFTInComplete = makeButton("btnClearFTInComplete", QStringLiteral("未完了をクリア"));
    btnFTConfig = makeButton("btnFTConfig", QStringLiteral("設定"));
    bar->addWidget(btnOpenFTDir);
    bar->addWidget(btnClearFTComplete);
    bar->addWidget(btnClearFTInComplete);
    bar->addStretch(1);
    bar->addWidget(btnFTConfig);
    PageLayout->addWidget(TopBar);

    LvFTJob = new QTreeWidget(this);
    LvFTJob->setObjectName(QStringLiteral("LvFTJob"));
    LvFTJob->setColumnCount(TFTJobItem::ColumnCount);
    LvFTJob->setHeaderLabels({QStringLiteral("ファイル名"), QStringLiteral("タスク"), QStringLiteral("ID"),
                              QStringLiteral("転送量"), QStringLiteral("転送状況"), QStringLiteral("経過時間"),
                              QStringLiteral("残り時間"), QStringLiteral("転送レート")});
    LvFTJob->setRootIsDecorated(false);
    LvFTJob->setIndentation(0);
    LvFTJob->setUniformRowHeights(true);
    LvFTJob->setAllColumnsShowFocus(true);
    LvFTJob->setSelectionMode(QAbstractItemView::SingleSelection);
    LvFTJob->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvFTJob->setSortingEnabled(false);
    LvFTJob->setMouseTracking(true);
    LvFTJob->viewport()->setAttribute(Qt::WA_Hover);
    // The delegate is parented to the list and paints every column, percent included.
    LvFTJob->setItemDelegate(new TFTJobDelegate(LvFTJob));
    QPalette pal = LvFTJob->palette();
    pal.setColor(QPalette::Base, ListBack);
    pal.setColor(QPalette::Window, ListBack);
    pal.setColor(QPalette::Text, ListText);
    LvFTJob->setPalette(pal);
    // Auto-fill paints the black base colour in the area below the last row as well.
    LvFTJob->setAutoFillBackground(true);

    QHeaderView *header = LvFTJob->header();
    // Columns keep the width their texts need (the list scrolls sideways when
    // the page is narrower); the last one takes what is left.
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    // Caption and ID are Interactive so that FitColumns can set their widths. Task and amount
    // follow their contents by themselves.
    header->setSectionResizeMode(TFTJobItem::fCaption, QHeaderView::Interactive);
    header->setSectionResizeMode(TFTJobItem::fTask, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TFTJobItem::fID, QHeaderView::Interactive);
    header->setSectionResizeMode(TFTJobItem::fAmount, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TFTJobItem::fPercent, QHeaderView::Interactive);
    for (int c : {int(TFTJobItem::fPassTime), int(TFTJobItem::fRemainTime), int(TFTJobItem::fRate)})
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    // The designed widths, wider when this screen's font needs more room for
    // the usual texts ("00:00:00", "9999.99 KB/s").
    const QFontMetrics fm(LvFTJob->font());
    const int timeWidth = fm.horizontalAdvance(QStringLiteral("000:00:00")) + 2 * TextIndent + 4;
    const int rateWidth = fm.horizontalAdvance(QStringLiteral("99999.99 KB/s")) + 2 * TextIndent + 4;
    LvFTJob->setColumnWidth(TFTJobItem::fPassTime, qMax(80, timeWidth));
    LvFTJob->setColumnWidth(TFTJobItem::fRemainTime, qMax(80, timeWidth));
    LvFTJob->setColumnWidth(TFTJobItem::fRate, qMax(70, rateWidth));
    // The percent column is sized for the text "100%" plus 80 px for the bar TFTBarGeometry draws
    // beside it.
    LvFTJob->setColumnWidth(TFTJobItem::fPercent, fm.horizontalAdvance(QStringLiteral("100%")) + 80);
    // With no rows yet, this sizes caption and ID to their header texts.
    FitColumns();
    PageLayout->addWidget(LvFTJob, 1);

    PMnFTJob = new QMenu(this);
    PMnFTJob->setObjectName(QStringLiteral("PMnFTJob"));
    mnOpenFTFile = PMnFTJob->addAction(QStringLiteral("開く"));
    mnOpenFTFile->setObjectName(QStringLiteral("mnOpenFTFile"));
    PMnFTJob->addSeparator();
    mnCancelFTJob = PMnFTJob->addAction(QStringLiteral("キャンセル"));
    mnCancelFTJob->setObjectName(QStringLiteral("mnCancelFTJob"));
    mnClearFTJob = PMnFTJob->addAction(QStringLiteral("クリア"));
    mnClearFTJob->setObjectName(QStringLiteral("mnClearFTJob"));
    // Enabled states are recomputed each time the menu opens, from whatever row is selected then.
    connect(PMnFTJob, &QMenu::aboutToShow, this, &TTransferPage::PMnFTJobPopup);

    LvFTJob->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position arrives in viewport coordinates, hence the mapping through
    // the viewport.
    connect(LvFTJob, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PMnFTJob->popup(LvFTJob->viewport()->mapToGlobal(pos));
    });
}

// Sorting is off, so the row goes to the end. It is returned so the caller can Attach a job to it.
TFTJobItem *TTransferPage::AddRow(const QString &caption, const QString &task, const QString &id,
                                  const QString &amount, const QString &localFile)
{
    auto *row = new TFTJobItem;
    row->SetField(TFTJobItem::fCaption, caption);
    row->SetField(TFTJobItem::fTask, task);
    row->SetField(TFTJobItem::fID, id);
    row->SetField(TFTJobItem::fAmount, amount);
    row->SetField(TFTJobItem::fLocalFile, localFile);
    LvFTJob->addTopLevelItem(row);
    FitColumns();
    return row;
}

// Rows in display order. The cast relies on every top-level item having come from AddRow.
QList<TFTJobItem *> TTransferPage::Rows() const
{
    QList<TFTJobItem *> rows;
    for (int i = 0; i < LvFTJob->topLevelItemCount(); ++i)
        rows << static_cast<TFTJobItem *>(LvFTJob->topLevelItem(i));
    return rows;
}

// Single selection means the first selected item is the only one. The result is null when nothing
// is selected.
TFTJobItem *TTransferPage::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = LvFTJob->selectedItems();
    return selected.isEmpty() ? nullptr : static_cast<TFTJobItem *>(selected.first());
}

// Rows() is a copy taken beforehand, so deleting inside the loop is fine. Active rows are kept
// whatever their status. Matching is by exact task text, and the count of deleted rows is
// returned.
int TTransferPage::ClearRows(const QStringList &statuses)
{
    int deleted = 0;
    for (TFTJobItem *row : Rows()) {
        if (row->Active() || !statuses.contains(row->Field(TFTJobItem::fTask)))
            continue;
        DeleteRow(row);
        ++deleted;
    }
    return deleted;
}

void TTransferPage::DeleteRow(TFTJobItem *row)
{
    delete row;   // the row's destructor unlinks its job
    // Refit because the deleted row may have held the widest caption or ID.
    FitColumns();
}

// A column is as wide as its header text plus 16, or its longest row text plus padding, whichever
// is larger, and never more than the cap. Example: header 50 px and longest caption 300 px give
// min(312, 260) = 260.
void TTransferPage::FitColumns()
{
    const QFontMetrics fm(LvFTJob->font());
    const QFontMetrics hm = LvFTJob->header()->fontMetrics();
    auto fit = [&](int column, int most) {
        int width = hm.horizontalAdvance(LvFTJob->headerItem()->text(column)) + 16;
        for (const TFTJobItem *row : Rows())
            width = qMax(width, fm.horizontalAdvance(row->Field(column)) + 2 * TextIndent + 6);
        LvFTJob->setColumnWidth(column, qMin(width, most));
    };
    fit(TFTJobItem::fCaption, CaptionColumnMax);
    fit(TFTJobItem::fID, IDColumnMax);
}

// Everything is disabled first, then Open and Clear are enabled for any selected row. Cancel is
// enabled only when that row's job is active.
void TTransferPage::PMnFTJobPopup()
{
    mnOpenFTFile->setEnabled(false);
    mnCancelFTJob->setEnabled(false);
    mnClearFTJob->setEnabled(false);
    if (TFTJobItem *row = SelectedRow()) {
        mnOpenFTFile->setEnabled(true);
        mnClearFTJob->setEnabled(true);
        mnCancelFTJob->setEnabled(row->Active());
    }
}
