#include "LogTime.h"

QString LogTimeStamp(const QDateTime &when, const QLocale &locale)
{
    // The short date without its year: in the year-first Japanese form
    // ("yyyy/MM/dd") that is the first five characters; other forms lose the
    // year field and the separator next to it.
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype year = dateFormat.indexOf(QLatin1Char('y'));
    if (year >= 0) {
        qsizetype end = year;
        while (end < dateFormat.size() && dateFormat[end] == QLatin1Char('y'))
            ++end;
        if (year == 0)
            dateFormat.remove(0, qMin(end + 1, dateFormat.size()));
        else
            dateFormat.remove(year - 1, end - year + 1);
        dateFormat = dateFormat.trimmed();
    }
    // The time with its seconds, as the system's long time form has them.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1Char('s'))) {
        const qsizetype minutes = timeFormat.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            timeFormat.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(when.date(), dateFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat);
}
