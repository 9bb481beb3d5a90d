// Zawameki, the desktop program.
#include "StartUp.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Fusion is set only when the style factory can create it; otherwise the platform's default
    // style stays.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    return RunZawameki(app);
}
