#pragma once
// The colour editor of a theme ("詳細設定"): the eight theme colours, each in
// a drop-down of named colours with a custom-colour entry. OK hands the
// colours back; "初期色に戻す" deletes the theme's colour file (so the
// package's own colours apply from the next apply on) and closes without
// saving.
//
// The options dialog's theme page opens it through EditTheme (a theme by
// name, read by a manager of its own) or Edit (a manager already read).
#include "ZWTheme.h"

#include <QComboBox>
#include <QDialog>

#include <array>
#include <functional>

class Dialogs;
class QLabel;
class QPushButton;
class QTabWidget;

// A drop-down of the standard and extended named colours, with a first entry
// for a colour of the user's own choice.
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorBox(QWidget *parent = nullptr);

    // Selects the named entry of that colour, or the custom entry showing it.
    void setColor(const QColor &color);
    QColor color() const;
    // The colour the custom entry holds.
    QColor customColor() const { return m_custom; }

    // The named colours in list order (name, colour).
    static const QList<QPair<QString, QColor>> &namedColors();
    static QString customText();   // "カスタム..."

    // Asks the user for a colour when the custom entry is chosen; false when
    // cancelled. Replaceable for tests.
    static std::function<bool(QWidget *parent, QColor &color)> ChooseCustom;

Q_SIGNALS:
    void colorChanged(const QColor &color);

private:
    void entryActivated(int index);
    void setCustom(const QColor &color);

    QColor m_custom{0, 0, 0};
    int m_lastIndex = 0;
};

class TColorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 433;
    static constexpr int ClientHeight = 335;

    // How the editor was closed.
    enum TResult { crCancel, crOK, crReset };

    // theme: the manager whose colours are edited (its name names the colour file).
    TColorForm(const TZWTheme &theme, Dialogs &dialogs, QWidget *parent = nullptr);

    TThemeColors colors() const;
    void setColors(const TThemeColors &colors);
    TResult result() const { return m_result; }

    // The drop-down of colour `index` (a TThemeColorIndex).
    TColorBox *colorBox(int index) const { return m_boxes[size_t(index)]; }

    QTabWidget *PageControl;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnReset;   // "初期色に戻す"

    // "初期色に戻す": deletes the colour file, says so, closes without saving.
    void btnResetClick();

    static QString resetDoneText();   // "初期色に戻しました"

    // Edits the colours of a theme manager that has read its theme: on OK the
    // colours are set in the manager and written to the theme's colour file.
    // True when they were saved.
    static bool Edit(QWidget *parent, TZWTheme &theme, Dialogs &dialogs);
    // The theme page's "詳細設定": a manager of its own unpacks and reads the
    // theme (replacing Themes/Current, applying nothing to the windows), then
    // Edit. themesFolder empty: the base folder's Themes. False when the theme
    // cannot be read or nothing was saved.
    static bool EditTheme(QWidget *parent, const QString &name, Dialogs &dialogs,
                          const QString &themesFolder = QString());

    // Called with each editor right after it is shown modally (tests drive it from here).
    static std::function<void(TColorForm *form)> OnShown;

protected:
    void showEvent(QShowEvent *event) override;

private:
    const TZWTheme &m_theme;
    Dialogs &m_dialogs;
    std::array<TColorBox *, kThemeColorCount> m_boxes{};
    TResult m_result = crCancel;
};
