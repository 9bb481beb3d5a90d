/*
 * A log tab holding a plain line list with extended selection. Each added line gets a fixed
 * 15-pixel height and scrolls into view. Lines returns every line's text in list order.
 */
#include "LogPage.h"

#include <QListWidget>
#include <QVBoxLayout>

TLogPage::TLogPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabLog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbLog = new QListWidget(this);
    lbLog->setObjectName(QStringLiteral("lbLog"));
    // Uniform sizes together with the fixed item height in the style sheet and the size hint in
    // AddLine keep every row at LineHeight.
    lbLog->setUniformItemSizes(true);
    lbLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbLog->setStyleSheet(QStringLiteral(
        "QListWidget { background: black; color: lime; }"
        "QListWidget::item { height: %1px; padding: 0px; }").arg(LineHeight));
    layout->addWidget(lbLog);
}

void TLogPage::AddLine(const QString &line)
{
    auto *item = new QListWidgetItem(line);
    item->setSizeHint(QSize(0, LineHeight));
    lbLog->addItem(item);
    // The list always jumps to the newest line, even when the user has scrolled up.
    lbLog->scrollToBottom();
}

QStringList TLogPage::Lines() const
{
    QStringList out;
    for (int i = 0; i < lbLog->count(); ++i)
        out << lbLog->item(i)->text();
    return out;
}
