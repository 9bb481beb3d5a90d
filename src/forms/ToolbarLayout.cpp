/*
 * Saves and restores where a main window's toolbars and dock panels sit, as one INI section per
 * widget, and leaves the file's other sections in place. save measures the current layout: rowsOf
 * groups the shown, docked widgets of each side into rows by their cross coordinate. It then
 * writes each widget's side, row, position along the dock, floating place and, for panels, sizes.
 * load accepts only sections with the current Rev and a known dock name, sorts them by row and
 * position, and re-adds them side by side. It uses toolbar breaks or split orientations between
 * rows, then restores visibility and floating. Docked panel sizes, and floating panels that must
 * wait for the host, are kept as widget properties until finishOnShow applies them.
 */
#include "ToolbarLayout.h"

#include "IniFile.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <map>

namespace ToolbarLayout {
namespace {
// The four sides in the order load re-adds widgets. The order within a side comes from
// sortEntries, not from these arrays.
const Qt::DockWidgetArea kDockAreas[] = {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea,
                                         Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea};
const Qt::ToolBarArea kToolBarAreas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea,
                                         Qt::LeftToolBarArea, Qt::RightToolBarArea};

// Any value that is not exactly one side, such as none, all or a combination, gives an empty
// suffix, and then an empty dock name from frameDockName and panelDockName.
QString areaSuffix(int area)
{
    switch (area) {
    case Qt::TopToolBarArea: return QStringLiteral("Top");       // same values as the dock areas
    case Qt::BottomToolBarArea: return QStringLiteral("Bottom");
    case Qt::LeftToolBarArea: return QStringLiteral("Left");
    case Qt::RightToolBarArea: return QStringLiteral("Right");
    default: return {};
    }
}

// Top and bottom lay items out along x and stack rows along y. Left and right swap the two, so
// this picks which coordinate counts as the cross one.
bool horizontalArea(int area)
{
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

// Properties kept on the widgets between load, save and the first showing.
constexpr const char *kFloatPos = "zwFloatPos";          // QPoint: last floating position
constexpr const char *kFloatSize = "zwFloatSize";        // QSize: last floating size
constexpr const char *kDockedSize = "zwDockedSize";      // QSize: docked size to apply
constexpr const char *kShowOnShow = "zwShowOnShow";      // bool: floating panel to show

// One docked widget as measured by save, and the input of rowsOf. area holds a toolbar or dock
// area value; the two enums share the numbers for the four sides.
struct Placed {
    QWidget *widget = nullptr;
    int area = 0;
    QRect geometry;
    bool shown = true;   // hidden items have no place of their own to count
};

// Row index of each item within its area: items whose cross coordinate is
// equal share a row, rows counted from the area's outer edge.
std::map<QWidget *, int> rowsOf(const QList<Placed> &items)
{
    std::map<QWidget *, int> rows;
    std::map<int, QList<int>> crossByArea;
    // First pass: the distinct cross coordinates of the shown items in each area, where each
    // distinct value becomes one row. Example: top toolbars at y = 0, 0 and 26 give the list {0,
    // 26}, so two rows.
    for (const Placed &p : items) {
        if (!p.shown)
            continue;
        const int cross = horizontalArea(p.area) ? p.geometry.y() : p.geometry.x();
        auto &list = crossByArea[p.area];
        if (!list.contains(cross))
            list.append(cross);
    }
    // Rows count from the outer edge. The list is sorted ascending, then reversed for bottom and
    // right, whose outer edge has the largest coordinate. Example: bottom toolbars at y = 474 and
    // 500 get rows 1 and 0.
    for (auto &[area, list] : crossByArea) {
        std::sort(list.begin(), list.end());
        if (area == Qt::BottomToolBarArea || area == Qt::RightToolBarArea)
            std::reverse(list.begin(), list.end());
    }
    // Second pass covers all items, hidden ones too, so every widget passed in gets an entry in
    // the map.
    for (const Placed &p : items) {
        const int cross = horizontalArea(p.area) ? p.geometry.y() : p.geometry.x();
        // A hidden item keeps the row it shares with a shown one, else the first.
        rows[p.widget] = int(qMax<qsizetype>(0, crossByArea[p.area].indexOf(cross)));
    }
    return rows;
}

// Inverse of frameDockName/panelDockName. It compares the name, ignoring case, with the four names
// of the chosen family and returns that side, or 0 when none match. A panel section naming a frame
// dock therefore gives 0.
int areaFromName(const QString &name, bool panels)
{
    for (int area : {int(Qt::TopToolBarArea), int(Qt::BottomToolBarArea), int(Qt::LeftToolBarArea),
                     int(Qt::RightToolBarArea)}) {
        const QString known = panels ? panelDockName(area) : frameDockName(area);
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return area;
    }
    return 0;
}

// One section as read by readEntry. floatSize and dockedSize are filled only for panels; for
// toolbars they stay default, invalid QSizes.
struct Entry {
    QWidget *widget = nullptr;
    bool visible = true;
    bool floating = false;
    int area = 0;
    int row = 0;
    int pos = 0;
    QPoint floatPos;
    QSize floatSize;
    QSize dockedSize;
};

// Reads a section; false when it is missing or of another revision.
bool readEntry(const IniDocument &ini, QWidget *widget, bool panel, Entry &e)
{
    // The section is named after the widget's objectName, the same name save writes under.
    const QString section = widget->objectName();
    if (!ini.hasSection(section))
        return false;
    // Rev is read with -1 as its default, which never equals Rev. A section without the key is
    // skipped like one of another revision.
    if (IniFile::toInteger(ini.value(section, QStringLiteral("Rev")), -1) != Rev)
        return false;
    auto number = [&](const char *key, int def) {
        return IniFile::toInteger(ini.value(section, QLatin1String(key)), def);
    };
    e.widget = widget;
    // A section without a Visible key shows its widget.
    e.visible = number("Visible", 1) != 0;
    const QString dockedTo = ini.value(section, QStringLiteral("DockedTo"));
    // A floating widget has "+" in DockedTo, so its side comes from LastDock. A floating entry
    // whose LastDock is unknown keeps area 0 and is still accepted.
    e.floating = dockedTo == QLatin1String(FloatingDock);
    e.area = areaFromName(e.floating ? ini.value(section, QStringLiteral("LastDock")) : dockedTo, panel);
    if (!e.floating && e.area == 0)
        return false;   // a dock this window does not have
    e.row = number("DockRow", 0);
    e.pos = number("DockPos", 0);
    e.floatPos = QPoint(number("FloatLeft", 0), number("FloatTop", 0));
    if (panel) {
        // The docked size prefers the DPSplit keys, then the DPDocked ones, then 0. save writes
        // both pairs with the same values.
        e.floatSize = QSize(number("DPFloatingWidth", 0), number("DPFloatingHeight", 0));
        e.dockedSize = QSize(number("DPSplitWidth", number("DPDockedWidth", 0)),
                             number("DPSplitHeight", number("DPDockedHeight", 0)));
    }
    return true;
}

// Entries of all sides are sorted together by DockRow, then DockPos. load filters them per side
// afterwards. stable_sort keeps ties in the order of items.toolbars or items.panels. Example:
// (row, pos) pairs (1,0), (0,50), (0,0) become (0,0), (0,50), (1,0).
void sortEntries(QList<Entry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.row != b.row)
            return a.row < b.row;
        return a.pos < b.pos;
    });
}

void floatToolBar(QToolBar *bar, const QPoint &pos)
{
    // A floating toolbar is a frameless tool window, as when dragged off its dock.
    const bool visible = !bar->isHidden();
    // Visibility is read first and the bar hidden, because setWindowFlags reparents and hides the
    // widget. The bar is shown again only if it was visible, so a hidden toolbar stays hidden.
    bar->hide();
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->adjustSize();
    bar->move(pos);
    if (visible)
        bar->show();
    // Emitted here so that listeners see the bar as floating, just as after a drag.
    Q_EMIT bar->topLevelChanged(true);
}
}  // namespace

QString frameDockName(int area)
{
    const QString suffix = areaSuffix(area);
    return suffix.isEmpty() ? QString() : QStringLiteral("TBXDock") + suffix;
}

QString panelDockName(int area)
{
    const QString suffix = areaSuffix(area);
    return suffix.isEmpty() ? QString() : QStringLiteral("TBXMultiDock") + suffix;
}

// The existing file is loaded first so that sections this call does not write survive. The result
// of that load is ignored: when it fails, save still writes the sections it has.
bool save(const QString &path, const Items &items)
{
    IniDocument ini;
    ini.load(path);
    auto put = [&](const QString &section, const char *key, const QString &value) {
        ini.setValue(section, QLatin1String(key), value);
    };
    auto putInt = [&](const QString &section, const char *key, int value) {
        put(section, key, QString::number(value));
    };

    // The menu bar is always written as docked at the top, row 0, position 0, wherever it really
    // is.
    if (items.menuBar) {
        const QString s = items.menuBar->objectName();
        putInt(s, "Rev", Rev);
        putInt(s, "Visible", 1);
        put(s, "DockedTo", frameDockName(Qt::TopToolBarArea));
        put(s, "LastDock", frameDockName(Qt::TopToolBarArea));
        putInt(s, "DockRow", 0);
        putInt(s, "DockPos", 0);
        putInt(s, "FloatLeft", 0);
        putInt(s, "FloatTop", 0);
    }

    // Only docked toolbars are measured for rows. Floating ones have no entry in rows and are
    // written with DockRow 0.
    if (items.frame) {
        QList<Placed> docked;
        for (QToolBar *bar : items.toolbars)
            if (!bar->isWindow())
                docked.append({bar, int(items.frame->toolBarArea(bar)), bar->geometry(), !bar->isHidden()});
        const auto rows = rowsOf(docked);
        for (QToolBar *bar : items.toolbars) {
            const QString s = bar->objectName();
            const int area = items.frame->toolBarArea(bar);
            const bool floating = bar->isWindow();
            // The floating position is kept on the widget, so a later save made while the bar is
            // docked still writes its last floating place. A bar that never floated has no
            // property, and toPoint gives (0,0).
            if (floating)
                bar->setProperty(kFloatPos, bar->pos());
            const QPoint floatPos = bar->property(kFloatPos).toPoint();
            int row = 0;
            if (auto it = rows.find(bar); it != rows.end())
                row = it->second + (area == Qt::TopToolBarArea && items.menuBar ? 1 : 0);
            putInt(s, "Rev", Rev);
            putInt(s, "Visible", bar->isHidden() ? 0 : 1);
            // For a floating bar, LastDock holds the side the frame still reports for it, which
            // readEntry uses as its area.
            put(s, "DockedTo", floating ? QString::fromLatin1(FloatingDock) : frameDockName(area));
            put(s, "LastDock", frameDockName(area));
            putInt(s, "DockRow", row);
            // DockPos is the coordinate along the dock: x for top and bottom, y for left and
            // right. It is 0 when floating.
            putInt(s, "DockPos", floating ? 0 : (horizontalArea(area) ? bar->x() : bar->y()));
            putInt(s, "FloatLeft", floatPos.x());
            putInt(s, "FloatTop", floatPos.y());
        }
    }

    if (items.panelHost) {
        QList<Placed> docked;
        for (QDockWidget *dock : items.panels)
            if (!dock->isFloating())
                docked.append({dock, int(items.panelHost->dockWidgetArea(dock)), dock->geometry(), !dock->isHidden()});
        // Panels of one side dock stack along it: a row is a column of the side dock.
        QList<Placed> crossed = docked;
        // Only the coordinate rowsOf reads is kept: x for left and right, y for top and bottom.
        for (Placed &p : crossed)
            if (!horizontalArea(p.area))
                p.geometry = QRect(p.geometry.x(), 0, 1, 1);
            else
                p.geometry = QRect(0, p.geometry.y(), 1, 1);
        const auto rows = rowsOf(crossed);
        for (QDockWidget *dock : items.panels) {
            const QString s = dock->objectName();
            const int area = items.panelHost->dockWidgetArea(dock);
            const bool floating = dock->isFloating();
            // Floating position and size are remembered on the panel for saves made after it docks
            // again.
            if (floating) {
                dock->setProperty(kFloatPos, dock->pos());
                dock->setProperty(kFloatSize, dock->size());
            }
            const QPoint floatPos = dock->property(kFloatPos).toPoint();
            QSize floatSize = dock->property(kFloatSize).toSize();
            // A panel that never floated has its size hint written as its floating size.
            if (!floatSize.isValid())
                floatSize = dock->sizeHint();
            // A hidden panel has no size of its own now: it keeps the one it had.
            if (!floating && !dock->isHidden())
                dock->setProperty(kDockedSize, dock->size());
            // A panel never measured while docked and shown falls back to its size hint.
            QSize dockedSize = dock->property(kDockedSize).toSize();
            if (!dockedSize.isValid())
                dockedSize = dock->sizeHint();
            int row = 0;
            if (auto it = rows.find(dock); it != rows.end())
                row = it->second;
            putInt(s, "Rev", Rev);
            putInt(s, "Visible", dock->isHidden() ? 0 : 1);
            put(s, "DockedTo", floating ? QString::fromLatin1(FloatingDock) : panelDockName(area));
            put(s, "LastDock", panelDockName(area));
            putInt(s, "DockRow", row);
            putInt(s, "DockPos", floating ? 0 : (horizontalArea(area) ? dock->x() : dock->y()));
            putInt(s, "FloatLeft", floatPos.x());
            putInt(s, "FloatTop", floatPos.y());
            putInt(s, "DPDockedWidth", dockedSize.width());
            putInt(s, "DPDockedHeight", dockedSize.height());
            putInt(s, "DPFloatingWidth", floatSize.width());
            putInt(s, "DPFloatingHeight", floatSize.height());
            // The DPSplit pair repeats the docked size, and readEntry prefers it.
            putInt(s, "DPSplitWidth", dockedSize.width());
            putInt(s, "DPSplitHeight", dockedSize.height());
        }
    }
    return ini.save(path);
}

// Nothing is moved when the file cannot be loaded. Widgets whose section is missing, of another
// Rev, or naming an unknown dock stay where they are.
void load(const QString &path, const Items &items)
{
    IniDocument ini;
    if (!ini.load(path))
        return;

    if (items.frame) {
        QList<Entry> entries;
        for (QToolBar *bar : items.toolbars) {
            Entry e;
            if (readEntry(ini, bar, false, e))
                entries.append(e);
        }
        sortEntries(entries);
        // Each side's entries are removed and re-added in sorted order, with a toolbar break
        // whenever the row changes, never before the first. Only changes of row matter, so the
        // menu bar's +1 needs no undoing. Example: top rows 1, 1, 2 give bar, bar, break, bar.
        for (Qt::ToolBarArea area : kToolBarAreas) {
            int lastRow = -1;
            bool first = true;
            for (const Entry &e : entries) {
                if (e.area != area)
                    continue;
                auto *bar = static_cast<QToolBar *>(e.widget);
                items.frame->removeToolBar(bar);
                if (!first && e.row != lastRow)
                    items.frame->addToolBarBreak(area);
                items.frame->addToolBar(area, bar);
                first = false;
                lastRow = e.row;
            }
        }
        // Visibility and floating are applied only after every bar is re-added. Storing floatPos
        // lets the next save keep it even while the bar is docked.
        for (const Entry &e : entries) {
            auto *bar = static_cast<QToolBar *>(e.widget);
            bar->setProperty(kFloatPos, e.floatPos);
            bar->setVisible(e.visible);
            if (e.floating)
                floatToolBar(bar, e.floatPos);
        }
    }

    if (items.panelHost) {
        QList<Entry> entries;
        for (QDockWidget *dock : items.panels) {
            Entry e;
            if (readEntry(ini, dock, true, e))
                entries.append(e);
        }
        sortEntries(entries);
        // The first panel of a side and panels in the same row are added along the side; a change
        // of row adds across it. Example: left rows 0, 0, 1 stack two panels vertically and put
        // the third beside them.
        for (Qt::DockWidgetArea area : kDockAreas) {
            int lastRow = -1;
            for (const Entry &e : entries) {
                if (e.area != area)
                    continue;
                auto *dock = static_cast<QDockWidget *>(e.widget);
                items.panelHost->removeDockWidget(dock);
                // A new row of a side dock stands beside the earlier ones; one row stacks.
                const Qt::Orientation along = horizontalArea(area) ? Qt::Horizontal : Qt::Vertical;
                const Qt::Orientation across = along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
                items.panelHost->addDockWidget(area, dock, (lastRow < 0 || e.row == lastRow) ? along : across);
                lastRow = e.row;
            }
        }
        // If the host is already visible, visible floating panels show now. Otherwise they are
        // flagged with kShowOnShow and left hidden for finishOnShow.
        const bool hostShown = items.panelHost->isVisible();
        for (const Entry &e : entries) {
            auto *dock = static_cast<QDockWidget *>(e.widget);
            dock->setProperty(kFloatPos, e.floatPos);
            // Empty or invalid sizes from the file are not stored, so a size the panel already had
            // as a property is kept.
            if (e.floatSize.isValid() && !e.floatSize.isEmpty())
                dock->setProperty(kFloatSize, e.floatSize);
            if (e.dockedSize.isValid() && !e.dockedSize.isEmpty())
                dock->setProperty(kDockedSize, e.dockedSize);
            if (e.floating) {
                dock->setFloating(true);
                const QSize size = dock->property(kFloatSize).toSize();
                if (size.isValid() && !size.isEmpty())
                    dock->resize(size);
                dock->move(e.floatPos);
                // A floating panel is a window of its own: it appears with the host.
                dock->setProperty(kShowOnShow, e.visible && !hostShown);
                dock->setVisible(e.visible && hostShown);
            } else {
                dock->setFloating(false);
                dock->setProperty(kShowOnShow, false);
                dock->setVisible(e.visible);
            }
        }
        // With the host already shown, the deferred sizes and panels are applied at once.
        if (hostShown)
            finishOnShow(items);
    }
}

// Shows the panels load flagged and clears each flag, so a later call does not show them again. It
// then gathers every docked, shown panel with a stored, non-empty docked size. The host resizes
// them with one call for widths and one for heights, so it can share space among them. The width
// and height lists always hold the same panels.
void finishOnShow(const Items &items)
{
    if (!items.panelHost)
        return;
    QList<QDockWidget *> widthDocks, heightDocks;
    QList<int> widths, heights;
    for (QDockWidget *dock : items.panels) {
        if (dock->property(kShowOnShow).toBool()) {
            dock->setProperty(kShowOnShow, false);
            dock->show();
        }
        const QSize size = dock->property(kDockedSize).toSize();
        if (dock->isFloating() || dock->isHidden() || !size.isValid() || size.isEmpty())
            continue;
        widthDocks << dock;
        widths << size.width();
        heightDocks << dock;
        heights << size.height();
    }
    if (!widthDocks.isEmpty()) {
        items.panelHost->resizeDocks(widthDocks, widths, Qt::Horizontal);
        items.panelHost->resizeDocks(heightDocks, heights, Qt::Vertical);
    }
}
}  // namespace ToolbarLayout
