#pragma once
// The time stamp of the program's log lines (lobby log page and server log):
// the locale's short date without its year, then the time with seconds.
#include <QDateTime>
#include <QLocale>
#include <QString>

QString LogTimeStamp(const QDateTime &when, const QLocale &locale);
