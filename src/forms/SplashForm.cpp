/*
 * Shows the start-up splash: a fixed 267×143 frameless, always-on-top window centred on the
 * primary screen, with the icon, product name, edition, version, a seven-step progress bar and a
 * state line. Each Step call moves the bar on by one and stops at the maximum. FadeOutAndRelease
 * fades the window's opacity to zero over FadeTime and then closes and deletes it, so callers must
 * not use the pointer after that call.
 */
#include "SplashForm.h"

#include "Platform.h"
#include "ZWIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>

TSprashForm::TSprashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SprashForm"));
    // Closing alone does not free the window; only the deleteLater after the fade does.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(267, 143);
    setWindowTitle(QStringLiteral("ザワメキ"));

    imgIcon = new QLabel(this);
    imgIcon->setPixmap(AppIconPixmap(32));
    imgIcon->setGeometry(16, 16, 32, 32);

    lbProduct = new QLabel(QStringLiteral("ザワメキ"), this);
    QFont productFont(QStringLiteral("Arial"));
    productFont.setPixelSize(33);
    productFont.setBold(true);
    lbProduct->setFont(productFont);
    lbProduct->setStyleSheet(QStringLiteral("color: #1a1a60;"));
    lbProduct->setGeometry(58, 8, 160, 44);
    auto *shadow = new QGraphicsDropShadowEffect(lbProduct);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(0, 0, 0, 110));
    lbProduct->setGraphicsEffect(shadow);

    lbEdition = new QLabel(QStringLiteral("βEdition"), this);
    QFont small = font();
    small.setPixelSize(12);
    small.setItalic(true);
    lbEdition->setFont(small);
    lbEdition->setGeometry(190, 46, 70, 16);

    lbVersion = new QLabel(QStringLiteral("ver. ") + ProgramFileVersion(), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    QFont versionFont = font();
    versionFont.setPixelSize(12);
    lbVersion->setFont(versionFont);
    lbVersion->setGeometry(60, 56, 120, 16);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(25, 86, 217, 17);
    // The range is 0 to 7, so seven Step calls fill the bar.
    ProgressBar->setRange(0, 7);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    lbState = new QLabel(QStringLiteral("起動しています..."), this);
    lbState->setObjectName(QStringLiteral("lbState"));
    lbState->setFont(versionFont);
    lbState->setAlignment(Qt::AlignCenter);
    // The state line spans the full window width so that its centred text sits in the middle.
    lbState->setGeometry(0, 110, width(), 18);

    // Centres the window by moving it by the difference between the screen's centre and its own;
    // with no primary screen it stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSprashForm::Step()
{
    // qMin caps the value, so an eighth Step call leaves the bar at 7.
    ProgressBar->setValue(qMin(ProgressBar->maximum(), ProgressBar->value() + 1));
}

void TSprashForm::FadeOutAndRelease()
{
    // The animation has the form as its parent, so it is freed together with the form.
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FadeTime);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        close();
        deleteLater();
    });
    fade->start();
}

void TSprashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A vertical gradient from pale yellow at the top to grey at the bottom, under a translucent
    // face inset by 3 pixels. The border rectangle is shrunk by one pixel so that drawRect stays
    // inside the window.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xB9));
    g.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    p.fillRect(rect(), g);
    // The pale yellow face over the gradient.
    p.fillRect(rect().adjusted(3, 3, -3, -3), QColor(0xFF, 0xFF, 0xD0, 170));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
