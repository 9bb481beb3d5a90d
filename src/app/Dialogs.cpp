/*
 * Routes every message box, question, input box, file and font dialog through a replaceable
 * Dialogs object. instance() returns the object set by install() or ScopedDialogs, or else a
 * function-local QtDialogs built on first use. The shorthands fill in the default title and call
 * the virtual messageBox. QtDialogs maps the program's Button flags to Qt standard buttons and
 * back. Its file dialogs run through a subclass that lets a caller's check refuse a chosen file
 * and keep the dialog open.
 */
#include "Dialogs.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Not owned: install() only stores the pointer, and nullptr makes instance() fall back to the Qt
// dialogs.
Dialogs *g_installed = nullptr;

QtDialogs &qtDialogs()
{
    // Built on the first call and kept until program exit, so the reference instance() returns
    // stays valid.
    static QtDialogs dialogs;
    return dialogs;
}

// A file dialog that asks its check before closing with a file.
class CheckedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::function<bool(const QString &)> check;

    void done(int result) override
    {
        // Cancel and rejection skip the check. A false answer returns without calling the base
        // done(), so the dialog stays open on the same selection.
        if (result == Accepted && check) {
            const QStringList files = selectedFiles();
            // Only the first selected file is checked, which matches the single-file modes
            // runFileDialog sets.
            if (!files.isEmpty() && !check(files.first()))
                return;
        }
        QFileDialog::done(result);
    }
};

QString runFileDialog(QWidget *parent, const Dialogs::FileRequest &request, bool save)
{
    CheckedFileDialog dialog(parent, request.title, request.folder, Dialogs::qtFilter(request.filter));
    dialog.check = request.accept;
    // A check turns the native dialog off; without one the platform dialog may be used.
    if (request.accept)
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open dialogs accept only existing files, while save dialogs take any name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (save && !request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Cancel, or any close that is not Accepted, gives an empty string, the same value as an
    // accepted dialog with no selection.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
}  // namespace

void Dialogs::information(QWidget *parent, const QString &text, const QString &title)
{
    messageBox(parent, text, title.isEmpty() ? defaultTitle() : title, Information, Ok);
}

void Dialogs::warning(QWidget *parent, const QString &text, const QString &title)
{
    messageBox(parent, text, title.isEmpty() ? defaultTitle() : title, Warning, Ok);
}

void Dialogs::error(QWidget *parent, const QString &text, const QString &title)
{
    messageBox(parent, text, title.isEmpty() ? defaultTitle() : title, Critical, Ok);
}

bool Dialogs::ask(QWidget *parent, const QString &text, Icon icon, const QString &title)
{
    // The box offers only Yes and No, so a close without a button maps to No through messageBox's
    // fallback and gives false.
    return messageBox(parent, text, title.isEmpty() ? defaultTitle() : title, icon, Yes | No) == Yes;
}

QString Dialogs::defaultTitle()
{
    return QStringLiteral("ザワメキ");
}

QString Dialogs::qtFilter(const QString &filter)
{
    // An empty filter gives an empty Qt filter rather than "text (*)".
    if (filter.isEmpty())
        return {};
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Walks the pairs two parts at a time. For example, "Logs|*.log;*.txt|All|*.*" becomes "Logs
    // (*.log *.txt);;All (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        QStringList patterns;
        // A trailing text with no pattern part, such as "Text" alone, falls through to the "*"
        // default below and gives "Text (*)".
        if (i + 1 < parts.size()) {
            for (QString p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                p = p.trimmed();
                patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
            }
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

Dialogs &Dialogs::instance()
{
    return g_installed ? *g_installed : qtDialogs();
}

void Dialogs::install(Dialogs *dialogs)
{
    g_installed = dialogs;
}

// ---------------------------------------------------------------------------

Dialogs::Button QtDialogs::messageBox(QWidget *parent, const QString &text, const QString &title,
                                      Icon icon, Buttons buttons)
{
    QMessageBox box(parent);
    // An empty title is replaced here as well, so callers that bypass the shorthands still get the
    // default.
    box.setWindowTitle(title.isEmpty() ? defaultTitle() : title);
    box.setText(text);
    // Plain text stops the message from being shown as rich text when it contains markup.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Warning: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: break;
    }
    struct Map { Button ours; QMessageBox::StandardButton qt; };
    const Map map[] = {{Yes, QMessageBox::Yes}, {No, QMessageBox::No},
                       {Ok, QMessageBox::Ok}, {Cancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons qtButtons;
    for (const Map &m : map)
        if (buttons.testFlag(m.ours))
            qtButtons |= m.qt;
    // A request with no known button still gets an Ok button, so the box can always be closed.
    if (!qtButtons)
        qtButtons = QMessageBox::Ok;
    box.setStandardButtons(qtButtons);
    const int pressed = box.exec();
    for (const Map &m : map)
        if (pressed == m.qt)
            return m.ours;
    // Reached when exec() returns none of the four mapped buttons. The result is Cancel if it was
    // offered, else No, else Ok; for example, a Yes|No box gives No.
    return buttons.testFlag(Cancel) ? Cancel : (buttons.testFlag(No) ? No : Ok);
}

bool QtDialogs::inputBox(QWidget *parent, const QString &title, const QString &prompt,
                         QString &value, bool password)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt,
                                               password ? QLineEdit::Password : QLineEdit::Normal,
                                               value, &ok);
    // The caller's value is overwritten only on acceptance, so a cancelled box leaves it as it
    // was.
    if (ok)
        value = text;
    return ok;
}

QString QtDialogs::openFileName(QWidget *parent, const FileRequest &request)
{
    return runFileDialog(parent, request, false);
}

QString QtDialogs::saveFileName(QWidget *parent, const FileRequest &request)
{
    return runFileDialog(parent, request, true);
}

QString QtDialogs::existingFolder(QWidget *parent, const QString &title, const QString &folder)
{
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

bool QtDialogs::chooseFont(QWidget *parent, QFont &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    // As with inputBox, the font is written only when the user confirmed.
    if (ok)
        font = chosen;
    return ok;
}

// ---------------------------------------------------------------------------

ScopedDialogs::ScopedDialogs(Dialogs *dialogs)
    : m_previous(g_installed)
{
    // m_previous may be nullptr or another installed object. Scopes restore in reverse order, so
    // nested ScopedDialogs unwind correctly.
    Dialogs::install(dialogs);
}

ScopedDialogs::~ScopedDialogs()
{
    Dialogs::install(m_previous);
}
