#pragma once

#include <QString>

#include <cstddef>

// Formats file times as local "yyyy-MM-dd hh:mm:ss" texts, much faster than going
// through QDateTime for every file: the local UTC offset is looked up once per hour
// of time and reused for every time in that hour (while no other hour takes its place).
// A time outside years 0 to 9999 reads "@" and its seconds since 1970, so that no two
// times ever share a text.
class CTimeText
{
public:
    QString format(qint64 iSecsSinceEpoch);
    // The same text in pOut (ASCII, at most kMaxText bytes, no terminator); returns its length.
    size_t format(qint64 iSecsSinceEpoch, char* pOut);
    static constexpr size_t kMaxText = 24; // "@" and a 64-bit number's 20 characters
    // The same through a formatter of the calling thread: records keep their times as numbers
    // and make the texts when they are shown or stored.
    static QString text(qint64 iSecsSinceEpoch);
    static size_t text(qint64 iSecsSinceEpoch, char* pOut);
    // The time a text of format() stands for; false for any other text. A local time that
    // occurs twice (the hour repeated when daylight saving ends) gives one of the two, which
    // has the same text.
    static bool parse(const QString& strText, qint64& iSecsSinceEpoch);

private:
    int offsetInHour(qint64 iSecsSinceEpoch);
    static int offsetAt(qint64 iSecsSinceEpoch);

    // Offsets of recent hours, by hour in a table of fixed size: plain data, nothing
    // allocated, so that a thread's formatter needs no destructor (the C library ends the
    // process when it has no memory to register one).
    static constexpr int kHours = 256;
    struct Entry
    {
        qint64 iHour;
        int iOffset;
        bool bKnown;
    };
    Entry m_hours[kHours] = {};
};
