#pragma once

#include "base/CQtHash.h"
#include "record/CFileId.h"
#include "record/CFolderRecord.h"
#include "record/CSkippedPath.h"
#include "walk/CDirLister.h"
#include "walk/CWalkOptions.h"

#include <QList>
#include <QString>

#include <memory>
#include <unordered_map>
#include <unordered_set>

class CDirPrefetcher;
class CFileInfo;
class CPackedRecords;
class CRowWriter;
class CSearchProgress;
class CWorkerPool;

// The walk: lists the searched folders depth first, in name order, and makes a record of
// every file, each handed to the row writer as it is made. One file is recorded once, however
// often it is reached: folders are known by device and inode, so one folder reached at two
// places (a link, a bind mount, a disk mounted twice) is walked once, and a link to a file
// is no second file: a file reached directly is recorded by its real path, and one reached only
// through links is recorded once, under the first link's name, marked as a link. So is a folder:
// one reached through a link is walked at the link's path only after every listed folder, where
// it was not reached by its own. Two names of
// one file (hard links) stay two records; a file bind-mounted over another name is one file
// seen twice, recorded once.
// Pseudo file systems (proc, sysfs and the like) are neither walked nor read: their files
// are views of the system, and reading some of them changes it. Whatever is not taken in
// (a folder that cannot be listed, a pseudo file system) is kept with its reason.
class CFolderWalk
{
public:
    // Folders are listed ahead on the pool's threads, when given one. Records are appended
    // to listRecords, in the order they are made; its owner frees them. With pProgress, the
    // counts go there as the walk goes, and a stop asked for there ends the walk at once
    // (CSearchStopped).
    CFolderWalk(CRowWriter& writer, CWorkerPool* pPool, QList<CFileInfo*>& listRecords,
                CSearchProgress* pProgress = nullptr);
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;
    ~CFolderWalk();

    // Leaves out what the search options say (before the first walk); without it, hidden
    // entries are left out uncounted.
    void setOptions(const CWalkOptions& options);
    // The files and folders the options left out so far (a folder's content is not counted).
    int leftOutFiles() const { return m_iLeftOutFiles; }
    int leftOutFolders() const { return m_iLeftOutFolders; }
    // Packs each record into pPacked instead of appending it to listRecords (before the first
    // walk): the writer, which must free what it is given then, has the record alone.
    void setPacked(CPackedRecords* pPacked) { m_pPacked = pPacked; }
    // Keeps a record of each folder walked in pFolders (the folder search), none by default.
    void setFolderRecords(std::vector<CFolderRecord>* pFolders) { m_pFolders = pFolders; }
    // Walks one listed folder; false when it could not be walked at all (the reason is
    // among the skipped ones; an empty entry is passed over).
    bool walk(const QString& strPath);
    // The listed folders to be walked, in order: listed ahead on the pool's threads, but for
    // those that are no folder or lie on a pseudo file system.
    void listAhead(const QStringList& listPaths);
    // After the last listed folder: records the files reached only through links or mounts.
    void finish();
    const QList<CSkippedPath>& skipped() const { return m_listSkipped; }

private:
    // A name that may stand for a file recorded under another name: a link to a file, or a
    // file mounted over the name. Recorded at the end, only when its file was not.
    struct LinkEntry
    {
        QString strFolder;
        CFileId folderId;
        CDirEntry entry; // as the link leads to it
    };
    // False when the folder was skipped.
    bool walkFolder(const QString& strFolder, const CFileId& folderId);
    // The folder being walked holds something not recorded (CFolderRecord::bWhole).
    void notWhole(size_t iFolder);
    void record(const QString& strFolder, const CFileId& folderId, CDirEntry& entry, bool bLink);
    bool isPseudoFileSystem(quint64 iDevice, const QString& strPath);
    int recorded() const;
    void skip(const QString& strPath, const QString& strReason);

    CRowWriter& m_writer;
    CSearchProgress* m_pProgress;
    int m_iFoldersListed = 0;
    std::unique_ptr<CDirPrefetcher> m_pPrefetcher;
    QList<CFileInfo*>& m_listRecords;
    CPackedRecords* m_pPacked = nullptr;
    std::unordered_set<CFileId, CQtHash> m_setWalkedFolders;
    std::vector<LinkEntry> m_listLinks; // recorded by finish() where still needed
    // Links to folders, walked by finish() where the folder was not reached by its own path.
    std::vector<std::pair<QString, CFileId>> m_listFolderLinks;
    QList<CSkippedPath> m_listSkipped;
    std::unordered_map<quint64, bool> m_hashPseudo; // by device
    CWalkOptions m_options;
    int m_iLeftOutFiles = 0;
    int m_iLeftOutFolders = 0;
    std::vector<CFolderRecord>* m_pFolders = nullptr;
    bool m_bThroughLinks = false; // finish() walks folders reached through links
};
