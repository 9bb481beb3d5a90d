/*
 * Shows the version dialog: product and version labels, a credits box that scrolls, and an OK
 * button that accepts. TCreditsBox holds the lines and a pixel offset. Its timer calls step every
 * StepInterval ms, but only while the box is shown, and each step moves the text up one pixel and
 * repaints. TAboutForm gives the box its geometry before its lines, because setLines starts the
 * text at the box's current height, and it links the box's double click to a thanks message.
 */
#include "AboutForm.h"

#include "Dialogs.h"
#include "Platform.h"
#include "ZWIcons.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TCreditsBox::TCreditsBox(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Credits"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // Without this the black Window colour would not be painted behind the text.
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // Created stopped: showEvent and hideEvent start and stop it, so a hidden dialog does no
    // scrolling.
    m_timer = new QTimer(this);
    m_timer->setInterval(StepInterval);
    connect(m_timer, &QTimer::timeout, this, &TCreditsBox::step);
}

void TCreditsBox::setLines(const QStringList &lines)
{
    m_lines = lines;
    // Starting at the contents height puts the first line just under the bottom edge, so the text
    // scrolls in from below.
    m_offset = contentsRect().height();
    update();
}

int TCreditsBox::textHeight() const
{
    return int(m_lines.size()) * fontMetrics().lineSpacing();
}

void TCreditsBox::step()
{
    --m_offset;
    // Wraps once the last line has gone above the top. Say the box is 110 pixels high and the 21
    // lines are 13 apart (273 pixels): the offset falls from 110 and resets at -274, after 384
    // steps, about 25 seconds at 65 ms.
    if (m_offset + textHeight() < 0)
        m_offset = contentsRect().height();
    update();
}

void TCreditsBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect area = contentsRect();
    p.setClipRect(area);
    p.setPen(Qt::white);
    const int line = fontMetrics().lineSpacing();
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRect r(area.left(), area.top() + m_offset + i * line, area.width(), line);
        // Rows wholly above or below the contents area are skipped. The clip rect trims rows cut
        // by an edge.
        if (r.bottom() < area.top() || r.top() > area.bottom())
            continue;
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, m_lines.at(i));
    }
}

void TCreditsBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void TCreditsBox::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    m_timer->start();
}

void TCreditsBox::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_timer->stop();
}

// ---------------------------------------------------------------------------

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(368, 214);

    auto *icon = new QLabel(this);
    icon->setPixmap(AppIconPixmap(32));
    icon->setGeometry(16, 14, 32, 32);

    QFont labelFont = font();
    labelFont.setPixelSize(19);
    labelFont.setBold(true);
    lbProduct = new QLabel(QStringLiteral("ザワメキ β"), this);
    lbProduct->setObjectName(QStringLiteral("lbProduct"));
    lbProduct->setFont(labelFont);
    lbProduct->setStyleSheet(QStringLiteral("color: navy;"));
    lbProduct->setGeometry(58, 16, 130, 28);
    lbVersion = new QLabel(ProgramFileVersion(), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbVersion->setFont(labelFont);
    lbVersion->setStyleSheet(QStringLiteral("color: navy;"));
    lbVersion->setGeometry(192, 16, 160, 28);

    Credits = new TCreditsBox(this);
    // Geometry comes before setLines because setLines reads the contents height; with the default
    // small size the text would start too high.
    Credits->setGeometry(16, 54, 336, 112);
    Credits->setLines(creditLines());
    connect(Credits, &TCreditsBox::doubleClicked, this, &TAboutForm::CreditsDblClick);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnOK->setGeometry(284, 176, 68, 26);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the primary screen's usable area after the fixed size is set, so rect() is the
    // final size. With no screen the default position stays.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QStringList TAboutForm::creditLines()
{
    return {
        QStringLiteral("ザワメキ β"),
        QStringLiteral("ver. ") + ProgramFileVersion(),
        QString(),
        QStringLiteral("- 企画・プログラム -"),
        QStringLiteral("ザワメキ開発チーム"),
        QString(),
        QStringLiteral("- デザイン -"),
        QStringLiteral("ザワメキ開発チーム"),
        QString(),
        QStringLiteral("- テスト -"),
        QStringLiteral("ロビーに集まってくれた皆さん"),
        QString(),
        QStringLiteral("- 使わせていただいたもの -"),
        QStringLiteral("Qt"),
        QStringLiteral("libzip"),
        QStringLiteral("libsodium"),
        QString(),
        QStringLiteral("Special Thanks"),
        QStringLiteral("ザワメキを使ってくださる全ての方"),
        QString(),
        QStringLiteral("(^^) Thanks."),
    };
}

void TAboutForm::CreditsDblClick()
{
    // The message box's result is ignored.
    Dialogs::instance().messageBox(this, QStringLiteral("(^^) Thanks."), QStringLiteral("Thanks"),
                                   Dialogs::NoIcon, Dialogs::Ok);
}
