/*
 * Turns an ignored group into one line of text and back, and tells whether a later group matches
 * it. entryOf joins a form mark, a content key, the identities and a path with "|"; the
 * constructor splits such texts and files each entry's identities under its content key. hides
 * looks up that key first and compares identities only among the entries found there.
 */
#include "IgnoreList.h"

#include "ResultModel.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
const QLatin1String kForm("v1");
const QLatin1Char kField('|');

// "device:inode", or nothing for a text that is not one.
bool parseId(const QString& strText, CFileId& id)
{
    // Without a colon iColon is -1 and left(-1) gives the whole text, so both numbers may still
    // parse; the test iColon > 0 below refuses it.
    const int iColon = strText.indexOf(QLatin1Char(':'));
    bool bDevice = false;
    bool bInode = false;
    id.iDevice = strText.left(iColon).toULongLong(&bDevice);
    id.iInode = strText.mid(iColon + 1).toULongLong(&bInode);
    return iColon > 0 && bDevice && bInode && id.isKnown();
}
} // namespace

IgnoreList::IgnoreList(const QStringList& listEntries)
{
    for (const QString& strEntry : listEntries) {
        const QStringList listFields = strEntry.split(kField);
        if (listFields.size() < 4 || listFields.at(0) != kForm || listFields.at(1).isEmpty())
            continue;
        Entry entry;
        bool bGood = true;
        for (const QString& strId : listFields.at(2).split(QLatin1Char(','))) {
            CFileId id;
            bGood = bGood && parseId(strId, id);
            entry.ids.insert(id);
        }
        // Identities form a set, so "8:5,8:5" counts as one and the entry is passed over.
        if (!bGood || entry.ids.size() < 2)
            continue;
        // The size before the push is the index the new entry gets.
        m_byContent.emplace(listFields.at(1), m_entries.size());
        m_entries.push_back(std::move(entry));
    }
}

QString IgnoreList::contentOf(const CFileInfo& record)
{
    // The prefixes keep the two kinds of key apart: an entry made from a size is not found for a
    // group that has a digest.
    return record.strFullMD5.isEmpty() ? QStringLiteral("size:%1").arg(record.iFileSize)
                                       : QStringLiteral("md5:") + record.strFullMD5;
}

QString IgnoreList::entryOf(const ResultGroup& group)
{
    if (group.files.empty())
        return QString();
    QStringList listIds;
    for (const ResultFile& file : group.files) {
        for (const CFileInfo* pName : group.namesOf(file)) {
            if (pName->id.isKnown())
                listIds.append(QStringLiteral("%1:%2").arg(pName->id.iDevice).arg(pName->id.iInode));
        }
    }
    // Names that are links share an identity; listed once, they let labelOf count files, not
    // names.
    listIds.removeDuplicates();
    // The path last: it may hold the separator, and nothing after it is read.
    const CFileInfo& first = *group.files.front().pFileInfo;
    return QStringList{kForm, contentOf(first), listIds.join(QLatin1Char(',')), first.fullPath()}.join(
        kField);
}

QString IgnoreList::labelOf(const QString& strEntry)
{
    const QStringList listFields = strEntry.split(kField);
    if (listFields.size() < 4 || listFields.at(0) != kForm)
        return QString();
    const int iFiles = int(listFields.at(2).split(QLatin1Char(',')).size());
    // section() from field 3 on puts a path such as "/a|b" together again.
    return QCoreApplication::translate("IgnoreList", "%1 等 %2 个文件")
        .arg(strEntry.section(kField, 3), QString::number(iFiles));
}

bool IgnoreList::hides(const QList<CFileInfo*>& listFiles) const
{
    if (m_entries.empty() || listFiles.isEmpty())
        return false;
    const auto range = m_byContent.equal_range(contentOf(*listFiles.first()));
    for (auto it = range.first; it != range.second; ++it) {
        const Entry& entry = m_entries[it->second];
        const bool bAll =
            std::all_of(listFiles.begin(), listFiles.end(), [&entry](const CFileInfo* pFileInfo) {
                // With an entry of A, B and C, a group of A and B is hidden, one of A, B and D is
                // not.
                return pFileInfo->id.isKnown() && entry.ids.count(pFileInfo->id) > 0;
            });
        if (bAll)
            return true;
    }
    return false;
}
