#include "CKeyGrouping.h"

#include "CFileColumns.h"
#include "CFileGroup.h"
#include "CFileInfo.h"

#include <algorithm>

int CKeyGrouping::compareAsStored(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void CKeyGrouping::group(const CCfg& cfg, QList<CFileInfo*>& listRecords, CFileGroup& groups)
{
    const QList<const CFileColumn*> keys = CFileColumns::keysOf(cfg);
    auto compare = [&keys](const CFileInfo* a, const CFileInfo* b) {
        for (const CFileColumn* pKey : keys) {
            int iOrder = 0;
            if (!pKey->pText)
                iOrder = a->iFileSize < b->iFileSize ? -1 : (a->iFileSize > b->iFileSize ? 1 : 0);
            else
                iOrder = compareAsStored(a->*pKey->pText, b->*pKey->pText);
            if (iOrder != 0)
                return iOrder;
        }
        return 0;
    };
    // Stable: records of equal keys stay in the order they were inserted, as in the store.
    std::stable_sort(listRecords.begin(), listRecords.end(),
                     [&compare](const CFileInfo* a, const CFileInfo* b) { return compare(a, b) < 0; });
    for (int i = 0; i < listRecords.size(); ++i)
        groups.add(listRecords[i], i > 0 && compare(listRecords[i - 1], listRecords[i]) == 0);
    groups.closeGroup();
    listRecords.clear();
}
