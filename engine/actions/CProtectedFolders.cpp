/*
 * Answers by text and by identity: the cover and containment tests compare stored paths as plain
 * prefixes without touching the disk, while identities() looks the folders up anew at each call.
 * The prefix tests rely on the constructor making each path absolute.
 */
#include "actions/CProtectedFolders.h"

#include <algorithm>

#include "record/CFileInfo.h"
#include "record/CFileStat.h"

#include <QDir>

CProtectedFolders::CProtectedFolders(const QStringList& listFolders)
{
    for (const QString& strFolder : listFolders) {
        // QDir takes an empty path as the working directory, which would then become protected.
        if (!strFolder.isEmpty())
            m_listFolders.append(QDir(strFolder).absolutePath());
    }
}

bool CProtectedFolders::covers(const CFileInfo& record) const
{
    return coversFolder(record.strFilePath);
}

namespace {
// Whether strPath is strFolder or lies inside it: after the folder's name comes a separator
// (the root ends in one already).
bool isAtOrBelow(const QString& strPath, const QString& strFolder)
{
    // With folder "/a/b", "/a/bc" fails because 'c' sits at index 4, while "/a/b/c" passes. The
    // size test must precede at(), which would read past the end for equal paths.
    return strPath.startsWith(strFolder) &&
           (strPath.size() == strFolder.size() || strFolder.endsWith(QLatin1Char('/')) ||
            strPath.at(strFolder.size()) == QLatin1Char('/'));
}
} // namespace

bool CProtectedFolders::coversFolder(const QString& strFolder) const
{
    for (const QString& strProtected : m_listFolders) {
        if (isAtOrBelow(strFolder, strProtected))
            return true;
    }
    return false;
}

bool CProtectedFolders::liesIn(const QString& strFolder) const
{
    for (const QString& strProtected : m_listFolders) {
        // Arguments swapped against coversFolder(): "/a" matches when "/a/b" is protected.
        if (isAtOrBelow(strProtected, strFolder))
            return true;
    }
    return false;
}

QSet<CFileId> CProtectedFolders::identities() const
{
    QSet<CFileId> setIds;
    for (const QString& strFolder : m_listFolders) {
        const CFileStat st = CFileStat::of(strFolder, true);
        // A folder that is absent now is left out silently, so the set can be smaller than the
        // list.
        if (st.bExists && st.bFolder && st.id.isKnown())
            setIds.insert(st.id);
    }
    return setIds;
}

bool CProtectedFolders::coversAny(const QList<const CFileInfo*>& listRecords) const
{
    return std::any_of(listRecords.begin(), listRecords.end(),
                       [this](const CFileInfo* pRecord) { return covers(*pRecord); });
}
