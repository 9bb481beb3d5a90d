#pragma once
// Toolbar.ini: where the toolbars and dock panels sit. One section per toolbar
// or panel, named after it, with the keys Rev (always 2000; a section with
// another value is ignored), Visible, DockedTo (the dock's name, "+" when
// floating), LastDock, DockRow, DockPos, FloatLeft, FloatTop; panels add
// DPDockedWidth, DPDockedHeight, DPFloatingWidth, DPFloatingHeight,
// DPSplitWidth and DPSplitHeight. Other sections of the file are kept.
#include <QList>
#include <QString>

class QDockWidget;
class QMainWindow;
class QMenuBar;
class QToolBar;

namespace ToolbarLayout {
inline constexpr int Rev = 2000;
inline constexpr const char *FileName = "Toolbar.ini";
inline constexpr const char *FloatingDock = "+";

struct Items {
    QMainWindow *frame = nullptr;      // holds the menu bar and the toolbars
    QMenuBar *menuBar = nullptr;       // section "MenuBar": always at the top, cannot float
    QList<QToolBar *> toolbars;        // sections named after their objectName
    QMainWindow *panelHost = nullptr;  // holds the dock panels
    QList<QDockWidget *> panels;       // sections named after their objectName
};

// Dock names: the frame's docks "TBXDockTop", "TBXDockBottom", "TBXDockLeft",
// "TBXDockRight"; the panel host's "TBXMultiDockTop", ... "TBXMultiDockRight".
QString frameDockName(int area);
QString panelDockName(int area);

// False when the file cannot be written.
bool save(const QString &path, const Items &items);
// Puts every toolbar and panel with a valid section where the file says.
// Sizes of docked panels are applied once the panel host is laid out.
void load(const QString &path, const Items &items);
// Applies what load left for the first showing of the panel host (docked
// panel sizes, floating panels shown). Called by the host when it is first shown.
void finishOnShow(const Items &items);
}
