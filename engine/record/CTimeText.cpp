/*
 * Turns seconds since 1970 into local time texts and back. The static text() calls go through a
 * formatter kept per thread, so its table of offsets needs no lock. format() adds the local offset
 * from offsetInHour(), splits the sum into days and seconds of the day, and writes the digits
 * straight into the caller's buffer. parse() accepts both forms that format() writes.
 */
#include "record/CTimeText.h"

#include <QDateTime>

#include <cstring>
#include <ctime>
#include <type_traits>

namespace {
const qint64 kSecsPerHour = 3600;
const qint64 kSecsPerDay = 86400;
// Marks an hour whose offset changes; far larger than any real offset in seconds.
const int kOffsetVaries = 0x7fffffff;

// Rounds down where C++ rounds toward zero: -1 by 3600 gives -1, not 0, so times before 1970 fall
// in the right hour and day.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d)
{
    // Counts from 0000-03-01 instead: with years starting in March, the leap day comes last and
    // month lengths follow one formula. Day 0 becomes 719468: era 4, year 369 of it, day 306,
    // which comes out as 1970-01-01.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March as 0, so 10 and 11 are January and February, which belong to the next
    // civil year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

// Fills from the right with leading zeros: 7 in width 2 gives "07". The value must not be
// negative, and digits beyond the width are dropped.
template <typename Char> void putDigits(Char*& p, qint64 iValue, int iWidth)
{
    for (int i = iWidth - 1; i >= 0; --i) {
        p[i] = Char(u'0' + static_cast<char16_t>(iValue % 10));
        iValue /= 10;
    }
    p += iWidth;
}
} // namespace

namespace {
CTimeText& threadFormatter()
{
    static_assert(std::is_trivially_destructible<CTimeText>::value, "a thread's formatter registers nothing");
    thread_local CTimeText formatter;
    return formatter;
}
} // namespace

QString CTimeText::text(qint64 iSecs)
{
    return threadFormatter().format(iSecs);
}

size_t CTimeText::text(qint64 iSecs, char* pOut)
{
    return threadFormatter().format(iSecs, pOut);
}

bool CTimeText::parse(const QString& strText, qint64& iSecs)
{
    if (strText.startsWith(QLatin1Char('@'))) {
        bool bOk = false;
        // A failed conversion sets iSecs to 0; a failed date below leaves it untouched.
        iSecs = QStringView(strText).mid(1).toLongLong(&bOk);
        return bOk;
    }
    const QDateTime local = QDateTime::fromString(strText, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!local.isValid())
        return false;
    iSecs = local.toSecsSinceEpoch();
    return true;
}

// Seconds to add to UTC for local time, 0 if the system cannot convert the time.
int CTimeText::offsetAt(qint64 iSecs)
{
#if defined(Q_OS_UNIX)
    const time_t t = static_cast<time_t>(iSecs);
    struct tm tmLocal;
    if (localtime_r(&t, &tmLocal))
        return static_cast<int>(tmLocal.tm_gmtoff);
    return 0;
#else
    return QDateTime::fromSecsSinceEpoch(iSecs).offsetFromUtc();
#endif
}

int CTimeText::offsetInHour(qint64 iSecs)
{
    const qint64 iHour = floorDiv(iSecs, kSecsPerHour);
    // The unsigned cast keeps the index in range for hours before 1970. Hours 0 and 256 share a
    // slot, so the stored hour is checked, and bKnown tells an unused, zeroed slot from hour 0.
    Entry& entry = m_hours[static_cast<quint64>(iHour) % kHours];
    if (!entry.bKnown || entry.iHour != iHour) {
        // A change of offset (daylight saving) inside this hour: never cached.
        const int iStart = offsetAt(iHour * kSecsPerHour);
        const int iEnd = offsetAt(iHour * kSecsPerHour + kSecsPerHour - 1);
        entry = {iHour, iStart == iEnd ? iStart : kOffsetVaries, true};
    }
    // In an hour of change each time is looked up by itself.
    return entry.iOffset == kOffsetVaries ? offsetAt(iSecs) : entry.iOffset;
}

QString CTimeText::format(qint64 iSecs)
{
    char text[kMaxText];
    const size_t iLength = format(iSecs, text);
    return QString::fromLatin1(text, qsizetype(iLength));
}

size_t CTimeText::format(qint64 iSecs, char* pOut)
{
    // Times the four-digit form cannot hold (before year 0 or after 9999, a day of margin for the
    // offset) get a text of their own that no other time shares: "@" and the seconds since 1970.
    const qint64 kFirst = -62167219200LL + kSecsPerDay; // 0000-01-02 UTC
    const qint64 kLast = 253402300799LL - kSecsPerDay;  // 9999-12-30 23:59:59 UTC
    // The margin also keeps the local year within the four digits putDigits() writes.
    if (iSecs < kFirst || iSecs > kLast) {
        const QByteArray digits = QByteArray::number(iSecs);
        pOut[0] = '@';
        std::memcpy(pOut + 1, digits.constData(), size_t(digits.size()));
        return 1 + size_t(digits.size());
    }

    const qint64 iLocal = iSecs + offsetInHour(iSecs);
    // Rounding down keeps the second of the day from 0 to 86399: a local time of -1 is day -1,
    // second 86399, hence 1969-12-31 23:59:59.
    const qint64 iDays = floorDiv(iLocal, kSecsPerDay);
    const qint64 iSecOfDay = iLocal - iDays * kSecsPerDay;
    qint64 y;
    unsigned m, d;
    civilFromDays(iDays, y, m, d);

    char* p = pOut;
    putDigits(p, y, 4);
    *p++ = '-';
    putDigits(p, m, 2);
    *p++ = '-';
    putDigits(p, d, 2);
    *p++ = ' ';
    putDigits(p, iSecOfDay / 3600, 2);
    *p++ = ':';
    putDigits(p, iSecOfDay / 60 % 60, 2);
    *p++ = ':';
    putDigits(p, iSecOfDay % 60, 2);
    return size_t(p - pOut);
}
