#pragma once

#include <QString>

// Sizes as people read them, in every text the program shows: bytes below one KB, then KB,
// MB, GB, TB and PB (of 1024) with one decimal. Tooltips and exported lists give the exact
// count.
class CSizeText
{
public:
    static QString text(qint64 iBytes);
    // "1,234,567 字节": the exact count, grouped for reading.
    static QString exact(qint64 iBytes);
};
