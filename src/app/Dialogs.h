#pragma once
// Every message box, question, input box and file dialog of the program goes
// through one Dialogs object. The program uses the Qt implementation; tests
// install a scripted fake with Dialogs::install (or ScopedDialogs) that records
// each text and returns prepared answers.
//
// Dialogs run a nested event loop: socket events can re-enter handlers while
// one is open. Never hold an iterator or raw pointer across a call.
#include <QFlags>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class Dialogs {
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Button { NoButton = 0x0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    // What a file dialog shows. Filters are written "text|pattern;pattern|text|pattern"
    // (pairs separated by "|", patterns by ";"); qtFilter() turns them into Qt's form.
    struct FileRequest {
        QString title;
        QString folder;         // initial folder (empty: the current one)
        QString fileName;       // preselected file name
        QString filter;
        QString defaultSuffix;  // appended when the typed name has no extension ("log")
        bool confirmOverwrite = true;   // save dialogs: ask before replacing a file
        // Checked while the dialog closes with a file chosen; false keeps it open
        // (the check tells the user why). Not set: every choice is accepted.
        std::function<bool(const QString &path)> accept;
    };

    virtual ~Dialogs() = default;

    // A message box; returns the button pressed (Cancel, or No when there is
    // no Cancel, when the box is closed without a button).
    virtual Button messageBox(QWidget *parent, const QString &text, const QString &title,
                              Icon icon, Buttons buttons) = 0;
    // A one-line text input box; false when cancelled (value then unchanged).
    virtual bool inputBox(QWidget *parent, const QString &title, const QString &prompt,
                          QString &value, bool password = false) = 0;
    // Empty string when cancelled.
    virtual QString openFileName(QWidget *parent, const FileRequest &request) = 0;
    virtual QString saveFileName(QWidget *parent, const FileRequest &request) = 0;
    virtual QString existingFolder(QWidget *parent, const QString &title, const QString &folder) = 0;
    // False when cancelled (font then unchanged).
    virtual bool chooseFont(QWidget *parent, QFont &font) = 0;

    // Shorthands; the title defaults to the program's title.
    void information(QWidget *parent, const QString &text, const QString &title = {});
    void warning(QWidget *parent, const QString &text, const QString &title = {});
    void error(QWidget *parent, const QString &text, const QString &title = {});
    // A Yes/No question with the given icon; true on Yes.
    bool ask(QWidget *parent, const QString &text, Icon icon = Question, const QString &title = {});

    // The title of message boxes that give none.
    static QString defaultTitle();
    // "ログ、テキストファイル|*.log;*.txt" -> "ログ、テキストファイル (*.log *.txt)";
    // "*.*" means every file.
    static QString qtFilter(const QString &filter);

    // The dialogs the program uses: the installed ones, else the Qt dialogs.
    static Dialogs &instance();
    // Installs dialogs (nullptr goes back to the Qt dialogs). Not owned.
    static void install(Dialogs *dialogs);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Dialogs::Buttons)

// The Qt dialogs.
class QtDialogs : public Dialogs {
public:
    Button messageBox(QWidget *parent, const QString &text, const QString &title, Icon icon,
                      Buttons buttons) override;
    bool inputBox(QWidget *parent, const QString &title, const QString &prompt, QString &value,
                  bool password) override;
    QString openFileName(QWidget *parent, const FileRequest &request) override;
    QString saveFileName(QWidget *parent, const FileRequest &request) override;
    QString existingFolder(QWidget *parent, const QString &title, const QString &folder) override;
    bool chooseFont(QWidget *parent, QFont &font) override;
};

// Installs dialogs for the lifetime of this object, then puts back what was there.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs *dialogs);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs &) = delete;
    ScopedDialogs &operator=(const ScopedDialogs &) = delete;

private:
    Dialogs *m_previous;
};
