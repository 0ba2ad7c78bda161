/*
 * Adds the kernel's two dirty-page times, read from /proc, rounds them up to whole seconds and
 * keeps the answer for the life of the process.
 */
#include "base/CWriteback.h"

#include <QFile>

namespace {
constexpr qint64 kLeastSecs = 60;

qint64 readCentisecs(const char* pPath)
{
    QFile file(QString::fromLatin1(pPath));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool bOk = false;
    const qint64 iValue = file.read(32).trimmed().toLongLong(&bOk);
    return bOk ? iValue : -1;
}
} // namespace

qint64 CWriteback::windowSecs(qint64 iExpireCentisecs, qint64 iIntervalCentisecs)
{
    // Rounds up: 9000 and 501 give 96. A value that could not be read (-1) counts as 0, and the
    // least of 60 then holds.
    const qint64 iSecs = (qMax<qint64>(0, iExpireCentisecs) + qMax<qint64>(0, iIntervalCentisecs) + 99) / 100;
    return qMax(kLeastSecs, iSecs);
}

qint64 CWriteback::windowSecs()
{
    // Read once: the values change only when an administrator changes them.
    static const qint64 s_iSecs = windowSecs(readCentisecs("/proc/sys/vm/dirty_expire_centisecs"),
                                             readCentisecs("/proc/sys/vm/dirty_writeback_centisecs"));
    return s_iSecs;
}
