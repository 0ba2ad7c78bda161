#pragma once

#include <QtGlobal>

// How long a file written through a shared mapping can change without its times moving: the
// kernel stamps the times when a clean page is first written, and a page stays dirty (and
// writable unstamped) until writeback takes it. A file whose times lie within this window of
// when its bytes were read may hold other bytes now than those read, with the same times.
class CWriteback
{
public:
    // Seconds: the system's expiry of dirty pages plus its flusher's interval, never less than
    // a minute (a flusher held up by a busy disk takes longer than its interval).
    static qint64 windowSecs();
    // The same from the two values as /proc/sys/vm gives them (centiseconds; <= 0 when unknown).
    static qint64 windowSecs(qint64 iExpireCentisecs, qint64 iIntervalCentisecs);
};
