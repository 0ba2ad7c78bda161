#pragma once

#include <QList>

class CCfg;
class CFileGroup;
class CFileInfo;

// Sort and cut: orders records by the key columns of the ticked criteria, exactly as the
// store's "ORDER BY" of those columns would (each ascending, sizes by value, texts in the
// store's UTF-8 byte order, equal keys in the order the rows were inserted), and cuts the
// order into groups of two or more with equal keys.
class CKeyGrouping
{
public:
    // Moves the records into groups; those without a partner are deleted. listRecords is
    // left empty.
    static void group(const CCfg& cfg, QList<CFileInfo*>& listRecords, CFileGroup& groups);
    // Texts in the store's order: code point order, which UTF-16 code units keep except that
    // surrogates (U+10000 and above) come after U+E000..U+FFFF.
    static int compareAsStored(QStringView a, QStringView b);
};
