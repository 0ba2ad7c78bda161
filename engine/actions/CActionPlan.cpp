/*
 * Decides which files an action will touch before any of them is touched. Groups of files are
 * stored as given, and build() sorts their ticked files into steps, kept files and refused files,
 * using the protected folders and the alike flag set by then, so those setters must come first.
 * The counts and sizes of the steps are zero until build() has run, while fullyTickedGroups() and
 * hasTicked() read the groups directly. Apart from that, setStructureRoots() prepares the names
 * from which targetFolderOf() derives a file's place under the target.
 */
#include "actions/CActionPlan.h"

#include "record/CFileInfo.h"
#include "record/CFileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

CActionPlan::CActionPlan(CFileAction::Kind kind, const QString& strTarget)
    : m_kind(kind), m_strTarget(strTarget)
{
}

CActionPlan::~CActionPlan() = default;

void CActionPlan::addGroup(const QList<Member>& listMembers)
{
    // The two lists run in parallel, one flag for each group; the flag stays false until build()
    // decides it.
    m_listGroups.append(listMembers);
    m_listRemoveAll.append(false);
}

void CActionPlan::setProtectedFolders(const CProtectedFolders& protectedFolders)
{
    m_protected = protectedFolders;
}

void CActionPlan::setStructureRoots(const QStringList& listRoots)
{
    m_listRoots.clear();
    m_listRootFolders.clear();
    m_listRootNames.clear();
    for (const QString& strRoot : listRoots) {
        const QString strClean = QDir(strRoot).absolutePath();
        QString strName = QFileInfo(strClean).fileName();
        if (strName.isEmpty())
            strName = QStringLiteral("root"); // the root of the file system has no name
        // Two searched folders of one name (a/photos, b/photos) stay apart: photos, photos (2).
        const QString strBase = strName;
        // Case is ignored, so Photos and photos also get different names and cannot merge on a
        // file system that treats them as one. Numbering starts from strBase each time, which
        // gives "photos (3)" and not "photos (2) (3)".
        for (int i = 2; m_listRootNames.contains(strName, Qt::CaseInsensitive); ++i)
            strName = QStringLiteral("%1 (%2)").arg(strBase).arg(i);
        // The three lists share one index and must grow together.
        m_listRoots.append(strClean);
        m_listRootFolders.append(CProtectedFolders({strClean}));
        m_listRootNames.append(strName);
    }
}

QString CActionPlan::targetFolderOf(const CFileInfo& record) const
{
    for (int i = 0; i < m_listRoots.size(); ++i) {
        if (!m_listRootFolders[i].covers(record))
            continue;
        const QString strBelow = record.strFilePath.mid(m_listRoots[i].size());
        // strBelow is "" or starts with '/' (the root "/" ends in it itself).
        QString strFolder = m_listRootNames[i];
        // With the root /data/photos, a file in /data/photos/2020 leaves "/2020" and goes to
        // photos/2020. With the root "/", a file in /home leaves "home", so the slash is put in
        // here: root/home.
        if (!strBelow.isEmpty())
            strFolder += strBelow.startsWith(QLatin1Char('/')) ? strBelow : QLatin1Char('/') + strBelow;
        return strFolder;
    }
    return QString();
}

bool CActionPlan::isTicked(const Member& member) const
{
    // A protected file counts as unticked. A group that holds one is therefore not fully ticked,
    // and build() picks no other file of it to keep.
    return member.bTicked && !m_protected.covers(*member.pFileInfo);
}

bool CActionPlan::allTicked(const QList<Member>& listMembers) const
{
    for (const Member& member : listMembers) {
        if (!isTicked(member))
            return false;
    }
    // An empty group is not fully ticked; otherwise build() would append a null pointer to the
    // kept files.
    return !listMembers.isEmpty();
}

int CActionPlan::fullyTickedGroups() const
{
    int iCount = 0;
    for (const QList<Member>& listMembers : m_listGroups)
        iCount += allTicked(listMembers) ? 1 : 0;
    return iCount;
}

bool CActionPlan::hasTicked() const
{
    for (const QList<Member>& listMembers : m_listGroups) {
        for (const Member& member : listMembers) {
            if (isTicked(member))
                return true;
        }
    }
    return false;
}

void CActionPlan::build(AllTicked allTickedChoice)
{
    // Emptied first, so that a second call with the other choice starts afresh.
    m_listSteps.clear();
    m_listKept.clear();
    m_listRefused.clear();
    // Files alike but not the same share no data: linking or sharing them would lose one.
    if (m_bAlike && CFileAction::sharesData(m_kind))
        return;
    for (int g = 0; g < m_listGroups.size(); ++g) {
        const QList<Member>& listMembers = m_listGroups[g];
        const bool bAll = allTicked(listMembers);
        // Set only for a fully ticked group. In other groups the runner still has a kept copy
        // proven before it removes a file.
        m_listRemoveAll[g] = bAll && allTickedChoice == RemoveAll && CFileAction::removesCopy(m_kind);
        CFileInfo* pKeep = nullptr;
        // Links and shared copies always keep one: the others are made to share its data.
        if (bAll && CFileAction::needsKeptCopy(m_kind) &&
            (allTickedChoice == KeepOne || CFileAction::sharesData(m_kind))) {
            // Pictures alike keep their reference, which the caller lists first.
            for (const Member& member : listMembers) {
                // The strict comparison keeps the first of equal times: with times 5, 3, 3 the
                // second file is kept. For files alike only the null test can pass, so the first
                // one stays.
                if (!pKeep || (!m_bAlike && member.pFileInfo->lastWrite < pKeep->lastWrite))
                    pKeep = member.pFileInfo;
            }
            m_listKept.append(pKeep);
        }
        for (const Member& member : listMembers) {
            // pKeep is null unless a copy had to be chosen, and then each ticked file outside the
            // protected folders becomes a step.
            if (member.bTicked && !isTicked(member))
                m_listRefused.append(member.pFileInfo);
            else if (member.bTicked && member.pFileInfo != pKeep)
                m_listSteps.append({member.pFileInfo, g});
        }
    }
}

QList<const CFileInfo*> CActionPlan::eachFile() const
{
    QSet<CFileId> setSeen;
    QList<const CFileInfo*> listFiles;
    for (const Step& step : m_listSteps) {
        const CFileId id = step.pFileInfo->id;
        // Files of unknown identity cannot be told to be the same, so each one is listed.
        if (!id.isKnown() || !setSeen.contains(id))
            listFiles.append(step.pFileInfo);
        setSeen.insert(id);
    }
    return listFiles;
}

int CActionPlan::fileCount() const
{
    return int(eachFile().size());
}

qint64 CActionPlan::totalBytes() const
{
    qint64 iBytes = 0;
    for (const CFileInfo* pFileInfo : eachFile())
        iBytes += pFileInfo->iFileSize;
    return iBytes;
}

int CActionPlan::linkCount() const
{
    int iCount = 0;
    for (const Step& step : m_listSteps)
        iCount += step.pFileInfo->bLink ? 1 : 0;
    return iCount;
}

qint64 CActionPlan::freedBytes() const
{
    QSet<const CFileInfo*> setRemoved;
    for (const Step& step : m_listSteps)
        setRemoved.insert(step.pFileInfo);
    // Identities that keep a name in some group of the plan, not only in the group of the step:
    // removing their other names frees nothing.
    QSet<CFileId> setStaying;
    for (const QList<Member>& listMembers : m_listGroups) {
        for (const Member& member : listMembers) {
            if (!setRemoved.contains(member.pFileInfo))
                setStaying.insert(member.pFileInfo->id);
        }
    }
    // The removed names of each file: its data goes with the last of all the names it has.
    QHash<CFileId, QList<const CFileInfo*>> hashNames;
    qint64 iBytes = 0;
    for (const Step& step : m_listSteps) {
        const CFileId id = step.pFileInfo->id;
        // Without an identity the file cannot be matched with other names and is judged alone.
        if (!id.isKnown()) {
            iBytes += CFileNames::freesData(*step.pFileInfo) ? step.pFileInfo->iFileSize : 0;
            continue;
        }
        if (!setStaying.contains(id))
            hashNames[id].append(step.pFileInfo);
    }
    // The names in one list share their data, so the size of the first stands for all: two removed
    // names of a 10 MB file add 10 MB at most, not 20.
    for (const QList<const CFileInfo*>& listNames : std::as_const(hashNames))
        iBytes += CFileNames::freesData(listNames) ? listNames.first()->iFileSize : 0;
    return iBytes;
}
