#include "base/CSizeText.h"

#include <QCoreApplication>
#include <QLocale>

#include <iterator>

QString CSizeText::text(qint64 iBytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    if (iBytes < 1024)
        return QStringLiteral("%1 B").arg(iBytes);
    double dValue = double(iBytes) / 1024.0;
    int iUnit = 0;
    // 1023.95 KB would read "1024.0 KB": such a value is shown in the next unit.
    while (dValue >= 1023.95 && iUnit + 1 < int(std::size(units))) {
        dValue /= 1024.0;
        ++iUnit;
    }
    return QStringLiteral("%1 %2").arg(dValue, 0, 'f', 1).arg(QLatin1String(units[iUnit]));
}

QString CSizeText::exact(qint64 iBytes)
{
    static const QLocale grouped = [] {
        QLocale c(QLocale::C);
        c.setNumberOptions(QLocale::DefaultNumberOptions); // C leaves out the separators
        return c;
    }();
    return QCoreApplication::translate("CSizeText", "%1 字节").arg(grouped.toString(iBytes));
}
