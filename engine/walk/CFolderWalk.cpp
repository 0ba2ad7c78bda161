#include "CFolderWalk.h"

#include "CDirLister.h"
#include "CDirPrefetcher.h"
#include "CFileInfo.h"
#include "CFileStat.h"
#include "CPath.h"
#include "CRowWriter.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

CFolderWalk::CFolderWalk(CRowWriter& writer, CWorkerPool* pPool, QList<CFileInfo*>& listRecords)
    : m_writer(writer), m_pPrefetcher(std::make_unique<CDirPrefetcher>(pPool)), m_listRecords(listRecords)
{
}

CFolderWalk::~CFolderWalk() = default;

void CFolderWalk::walk(const QString& strPath)
{
    // An empty entry can only come from a hand-edited settings file; it names no folder.
    if (strPath.isEmpty())
        return;
    const CFileStat folder = CFileStat::of(strPath);
    if (!folder.bFolder)
        return;
    walkFolder(QDir(strPath).absolutePath(), FolderKey(folder.iDevice, folder.iInode));
}

int CFolderWalk::folderId(const FolderKey& key)
{
    const auto it = m_hashFolderIds.constFind(key);
    if (it != m_hashFolderIds.constEnd())
        return *it;
    const int iId = int(m_hashFolderIds.size());
    m_hashFolderIds.insert(key, iId);
    return iId;
}

void CFolderWalk::walkFolder(const QString& strFolder, const FolderKey& key)
{
    if (m_setWalkedFolders.contains(key))
        return;
    m_setWalkedFolders.insert(key);

    std::vector<CDirEntry> entries;
    if (!m_pPrefetcher->list(strFolder, entries))
        return;
    const int iFolderId = folderId(key);
    for (const CDirEntry& entry : entries) {
        // A file is one directory entry: the folder it is in and its name there. Only a link
        // needs resolving to find that entry.
        QPair<int, QString> fileKey(iFolderId, entry.strName);
        if (entry.bFolder) {
            const QString strPath = CPath::join(strFolder, entry.strName);
            if (entry.iInode != 0) {
                walkFolder(strPath, FolderKey(entry.iDevice, entry.iInode));
            } else {
                const CFileStat folder = CFileStat::of(strPath);
                if (folder.bFolder)
                    walkFolder(strPath, FolderKey(folder.iDevice, folder.iInode));
            }
            continue;
        }
        if (entry.bLink) {
            const QString strTarget = CDirLister::canonicalPath(CPath::join(strFolder, entry.strName));
            if (strTarget.isEmpty())
                continue;
            const QFileInfo target(strTarget);
            const CFileStat targetFolder = CFileStat::of(target.path());
            if (!targetFolder.bFolder)
                continue;
            fileKey =
                qMakePair(folderId(FolderKey(targetFolder.iDevice, targetFolder.iInode)), target.fileName());
        }
        if (m_setRecordedFiles.contains(fileKey))
            continue;
        m_setRecordedFiles.insert(fileKey);

        // The folder and name texts are shared with the listing, and equal types with each other.
        CFileInfo* pFileInfo = new CFileInfo;
        m_listRecords.append(pFileInfo);
        pFileInfo->strFilePath = strFolder;
        pFileInfo->strFileName = entry.strName;
        pFileInfo->iFileSize = entry.iSize;
        const int iDot = entry.strName.lastIndexOf(QLatin1Char('.'));
        const QStringView type = iDot < 0 ? QStringView() : QStringView(entry.strName).mid(iDot + 1);
        if (type != m_strLastType)
            m_strLastType = type.toString();
        pFileInfo->strFileType = m_strLastType;
        pFileInfo->strCreationTime = m_timeText.format(entry.iCreationTime);
        pFileInfo->strLastAccessTime = m_timeText.format(entry.iLastAccessTime);
        pFileInfo->strLastWriteTime = m_timeText.format(entry.iLastWriteTime);
        pFileInfo->iDevice = entry.iDevice;
        pFileInfo->iInode = entry.iInode;
        pFileInfo->iLastWriteNs = entry.iLastWriteNs;
        m_writer.add(pFileInfo);
    }
}
