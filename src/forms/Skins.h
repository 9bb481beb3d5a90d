#pragma once
// The named visual styles of the toolbars and dock panels ("スキン" menu and
// themes). Each is a Qt style sheet for the menu bar, the toolbars and the dock
// panels, and the colour the style gives the menu bar, in which the docks
// around them are painted.
#include <QColor>
#include <QList>
#include <QString>

struct TSkinStyle {
    QString Name;
    QColor MenuBarColor;   // invalid: the desktop's own window colour
    QString StyleSheet;    // empty: the desktop's own look
};

// The styles in menu order: "Default", "Stripes", "Eos", "EMoney", "Athen", "Nexos2".
const QList<TSkinStyle> &SkinStyles();
// The style of that exact name, or nullptr.
const TSkinStyle *FindSkinStyle(const QString &name);
