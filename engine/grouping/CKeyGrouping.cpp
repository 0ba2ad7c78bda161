#include "grouping/CKeyGrouping.h"

#include "grouping/CFileGroup.h"
#include "record/CFileColumns.h"
#include "record/CFileInfo.h"

#include <QStringList>

#include <algorithm>
#include <vector>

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

namespace {
// Sorts the items by compare(a, b) < 0, stably (records of equal keys stay in the order they
// were inserted, as in the store), and cuts the order into groups of equal keys.
template <typename Item, typename Compare, typename Record>
void sortAndCut(std::vector<Item>& items, Compare compare, Record record, CFileGroup& groups)
{
    std::stable_sort(items.begin(), items.end(),
                     [&compare](const Item& a, const Item& b) { return compare(a, b) < 0; });
    for (size_t i = 0; i < items.size(); ++i)
        groups.add(record(items[i]), i > 0 && compare(items[i - 1], items[i]) == 0);
    groups.closeGroup();
}
} // namespace

void CKeyGrouping::group(const CCfg& cfg, QList<CFileInfo*>& listRecords, CFileGroup& groups)
{
    const QList<const CFileColumn*> keys = CFileColumns::keysOf(cfg);
    // Files of one MD5 whose bytes differ stay apart: after the keys, their digest class, where
    // the digest orders (not before content is compared: the sort of a million candidates would
    // visit every record for it).
    auto isDigest = [](const CFileColumn* pKey) {
        return pKey->kind == CFileColumn::Text && pKey->pText == &CFileInfo::strFullMD5;
    };
    auto compareDigestClass = [](const CFileInfo* a, const CFileInfo* b) {
        return a->iDigestClass == b->iDigestClass ? 0 : (a->iDigestClass < b->iDigestClass ? -1 : 1);
    };
    // Times order as their texts do in the store, which is not always as their values (a
    // year past 9999 reads "@..."; an hour repeats when daylight saving ends): the texts of
    // the time keys are made once per record, for the sort alone, and only when a time is a key.
    QList<const CFileColumn*> timeKeys;
    for (const CFileColumn* pKey : keys) {
        if (pKey->kind == CFileColumn::Time)
            timeKeys.append(pKey);
    }
    // The order of two records on a key that is not a time.
    auto compareKey = [](const CFileColumn* pKey, const CFileInfo* a, const CFileInfo* b) {
        switch (pKey->kind) {
        case CFileColumn::Size:
            return a->iFileSize < b->iFileSize ? -1 : (a->iFileSize > b->iFileSize ? 1 : 0);
        case CFileColumn::Text:
            return compareAsStored(a->*pKey->pText, b->*pKey->pText);
        case CFileColumn::Type:
            return compareAsStored(a->fileType(), b->fileType());
        case CFileColumn::Time:
        case CFileColumn::Empty:
            break;
        }
        return 0;
    };

    if (timeKeys.isEmpty()) {
        // A text no record has (the digest, before content is compared) orders nothing.
        QList<const CFileColumn*> ordering;
        for (const CFileColumn* pKey : keys) {
            if (pKey->kind != CFileColumn::Text ||
                std::any_of(listRecords.cbegin(), listRecords.cend(),
                            [pKey](const CFileInfo* p) { return !(p->*pKey->pText).isEmpty(); }))
                ordering.append(pKey);
        }
        const bool bDigestClasses = std::any_of(ordering.cbegin(), ordering.cend(), isDigest);
        // With the size as first key, it sits beside each record's address: most comparisons
        // end with it, without a visit to the record (a cache miss apiece, over a million).
        const bool bSizeFirst = !ordering.isEmpty() && ordering.first()->kind == CFileColumn::Size;
        if (bSizeFirst)
            ordering.removeFirst();
        struct Sized
        {
            qint64 iSize; // 0 when the size is not the first key
            CFileInfo* pFileInfo;
        };
        std::vector<Sized> records;
        records.reserve(static_cast<size_t>(listRecords.size()));
        for (CFileInfo* pFileInfo : std::as_const(listRecords))
            records.push_back({bSizeFirst ? pFileInfo->iFileSize : 0, pFileInfo});
        // Its memory too (clear() keeps it): 8 MB at a million files, through the sort and cut.
        listRecords = QList<CFileInfo*>();
        auto compare = [&ordering, &compareKey, &compareDigestClass, bDigestClasses](const Sized& a,
                                                                                     const Sized& b) {
            if (a.iSize != b.iSize)
                return a.iSize < b.iSize ? -1 : 1;
            for (const CFileColumn* pKey : ordering) {
                if (const int iOrder = compareKey(pKey, a.pFileInfo, b.pFileInfo))
                    return iOrder;
            }
            return bDigestClasses ? compareDigestClass(a.pFileInfo, b.pFileInfo) : 0;
        };
        sortAndCut(
            records, compare, [](const Sized& sized) { return sized.pFileInfo; }, groups);
        return;
    }

    struct Keyed
    {
        CFileInfo* pFileInfo;
        QStringList listTimes; // one per time key
    };
    std::vector<Keyed> records;
    records.reserve(static_cast<size_t>(listRecords.size()));
    for (CFileInfo* pFileInfo : std::as_const(listRecords)) {
        Keyed keyed{pFileInfo, {}};
        for (const CFileColumn* pKey : std::as_const(timeKeys))
            keyed.listTimes.append(CFileColumns::text(*pFileInfo, *pKey));
        records.push_back(std::move(keyed));
    }
    listRecords = QList<CFileInfo*>();
    const bool bDigestClasses = std::any_of(keys.cbegin(), keys.cend(), isDigest);
    auto compare = [&keys, &compareKey, &compareDigestClass, bDigestClasses](const Keyed& a, const Keyed& b) {
        int iTime = 0;
        for (const CFileColumn* pKey : keys) {
            const int iOrder = pKey->kind == CFileColumn::Time
                                   ? compareAsStored(a.listTimes[iTime], b.listTimes[iTime])
                                   : compareKey(pKey, a.pFileInfo, b.pFileInfo);
            if (pKey->kind == CFileColumn::Time)
                ++iTime;
            if (iOrder != 0)
                return iOrder;
        }
        return bDigestClasses ? compareDigestClass(a.pFileInfo, b.pFileInfo) : 0;
    };
    sortAndCut(
        records, compare, [](const Keyed& keyed) { return keyed.pFileInfo; }, groups);
}
