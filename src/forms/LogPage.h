#pragma once
// The "ログ" page: one list of text lines, green on black, 15 pixels a line.
#include <QWidget>

class QListWidget;

class TLogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int LineHeight = 15;

    explicit TLogPage(QWidget *parent = nullptr);

    QListWidget *lbLog;

    // Appends a line at the end of the list (the caller gives the time stamp).
    void AddLine(const QString &line);
    QStringList Lines() const;
};
