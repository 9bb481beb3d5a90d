/*
 * Builds the fixed list of named styles. "Default" has no colour and no style sheet; each of the
 * other styles fills one style-sheet template from its own colour palette. SkinStyles builds the
 * list on its first call and returns the same list afterwards, so the pointers FindSkinStyle
 * returns stay valid as long as the program runs.
 */
#include "Skins.h"

namespace {
// One sheet shape for every style; the colours make the style.
struct Palette {
    const char *bar;         // menu bar and dock background
    const char *barText;
    const char *toolTop;     // toolbar gradient
    const char *toolBottom;
    const char *border;
    const char *hover;       // hovered menu entry and tool button
    const char *hoverText;
    const char *title;       // dock panel caption
    const char *titleText;
    bool stripes;            // striped toolbar background
};

QString sheet(const Palette &c)
{
    // Striped style: the stops at 0.49 and 0.5 change colour sharply halfway down, giving two flat
    // bands instead of a smooth gradient.
    const QString toolBack = c.stripes
        ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.49 %1, stop:0.5 %2, stop:1 %2)")
              .arg(QLatin1String(c.toolTop), QLatin1String(c.toolBottom))
        : QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
              .arg(QLatin1String(c.toolTop), QLatin1String(c.toolBottom));
    // Placeholders: %1 bar, %2 bar text, %3 border, %4 hover, %5 hover text, %6 toolbar
    // background, %7 dock caption, %8 caption text. The multi-argument arg fills them all in one
    // pass.
    return QStringLiteral(
               "QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; }"
               "QMenuBar::item { background: transparent; padding: 3px 8px; }"
               "QMenuBar::item:selected { background: %4; color: %5; }"
               "QToolBar { background: %6; border: 1px solid %3; border-radius: 2px; padding: 1px; spacing: 3px; }"
               "QToolBar > QLabel { color: %2; }"
               "QToolBar > QToolButton { color: %2; padding: 2px 4px; border: 1px solid transparent; border-radius: 2px; }"
               "QToolBar > QToolButton:hover { background: %4; color: %5; border-color: %3; }"
               "QToolBar > QToolButton:disabled { color: palette(mid); }"
               "QToolBar::separator { background: %3; width: 1px; height: 1px; margin: 4px 3px; }"
               "QDockWidget { color: %8; }"
               "QDockWidget::title { background: %7; padding: 3px; border: 1px solid %3; }")
        .arg(QLatin1String(c.bar), QLatin1String(c.barText), QLatin1String(c.border),
             QLatin1String(c.hover), QLatin1String(c.hoverText), toolBack,
             QLatin1String(c.title), QLatin1String(c.titleText));
}

QList<TSkinStyle> buildStyles()
{
    QList<TSkinStyle> styles;
    // "Default" has an invalid colour and an empty sheet, which means the desktop's own look.
    styles.append({QStringLiteral("Default"), QColor(), QString()});
    const struct {
        const char *name;
        Palette colours;
    } named[] = {
        {"Stripes", {"#d6e4f5", "#10243e", "#f4f8fd", "#c9dbf2", "#8fa9cc", "#ffd98a", "#10243e", "#b7cde9", "#10243e", true}},
        {"Eos", {"#3b3f45", "#f1f3f5", "#565b63", "#3b3f45", "#25282c", "#f08c00", "#ffffff", "#2b2e33", "#f1f3f5", false}},
        {"EMoney", {"#dcebd3", "#1e3a16", "#f3f9ef", "#c6e0b8", "#7fa86d", "#96c17f", "#10240b", "#b3d4a2", "#1e3a16", false}},
        {"Athen", {"#efe3cf", "#3d2b14", "#fbf6ee", "#e5d2b3", "#b39265", "#d9a45b", "#2b1c08", "#dcc49c", "#3d2b14", false}},
        {"Nexos2", {"#27466e", "#eef3fa", "#4a6e9c", "#27466e", "#132742", "#7fb2ec", "#0b1a2e", "#1b3557", "#eef3fa", false}},
    };
    for (const auto &n : named)
        styles.append({QLatin1String(n.name), QColor(QLatin1String(n.colours.bar)), sheet(n.colours)});
    return styles;
}
}  // namespace

const QList<TSkinStyle> &SkinStyles()
{
    // A function-local static is built only once, on the first call, and C++ guarantees that
    // initialisation happens only once even when several threads call.
    static const QList<TSkinStyle> styles = buildStyles();
    return styles;
}

const TSkinStyle *FindSkinStyle(const QString &name)
{
    // Exact, case-sensitive name match; the first style found is returned.
    for (const TSkinStyle &s : SkinStyles())
        if (s.Name == name)
            return &s;
    return nullptr;
}
