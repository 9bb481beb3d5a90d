/*
 * Builds the update window: a progress line, a progress bar and a byte counter in a fixed-size
 * dialog that stays above other windows. The constructor stacks the three widgets, gives the
 * progress line any spare height, and centres the window on the primary screen's available area.
 * StatusText formats the counter. closeEvent refuses to close while a check is marked running, and
 * emits closed only when the close goes through.
 */
#include "UpdateForm.h"

#include "ZWIcons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmUpdate::TfrmUpdate(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("アップデート"));
    setWindowIcon(AppIcon());
    setFixedSize(FormWidth, FormHeight);

    lbLog = new QLabel(QStringLiteral("アップデートを確認します"), this);
    lbLog->setObjectName(QStringLiteral("lbLog"));
    lbLog->setWordWrap(true);
    lbLog->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Leaves room for two wrapped lines plus 4 pixels, so a second line of progress text fits
    // inside the fixed window.
    lbLog->setMinimumHeight(lbLog->fontMetrics().lineSpacing() * 2 + 4);

    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->setRange(0, 100);
    PBar->setValue(0);
    PBar->setTextVisible(false);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(lbLog, 1);
    layout->addWidget(PBar);
    layout->addWidget(lbStatus);

    // Centred on the desktop.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

QString TfrmUpdate::StatusText(qint64 received, qint64 fileSize)
{
    return QStringLiteral("%1 / %2 バイト").arg(received).arg(fileSize);
}

void TfrmUpdate::closeEvent(QCloseEvent *event)
{
    // The program ends the running state before it closes the window itself.
    if (m_checkRunning) {
        event->ignore();
        return;
    }
    // The base handler accepts the event, and closed is emitted only if the event is still
    // accepted after it.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
