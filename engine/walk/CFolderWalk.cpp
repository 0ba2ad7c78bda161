#include "walk/CFolderWalk.h"

#include "base/CFileOpResult.h"
#include "base/CPath.h"
#include "base/CSearchProgress.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "record/CPackedRecords.h"
#include "store/CRowWriter.h"
#include "walk/CDirLister.h"
#include "walk/CDirPrefetcher.h"

#include <QCoreApplication>
#include <QDir>

#if defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

#include <vector>

namespace {
QString text(const char* pText)
{
    return QCoreApplication::translate("CFolderWalk", pText);
}
} // namespace

CFolderWalk::CFolderWalk(CRowWriter& writer, CWorkerPool* pPool, QList<CFileInfo*>& listRecords,
                         CSearchProgress* pProgress)
    : m_writer(writer), m_pProgress(pProgress),
      m_pPrefetcher(std::make_unique<CDirPrefetcher>(pPool, pProgress)), m_listRecords(listRecords)
{
}

CFolderWalk::~CFolderWalk() = default;

void CFolderWalk::setOptions(const CWalkOptions& options)
{
    m_options = options;
    m_pPrefetcher->setOptions(&m_options);
}

bool CFolderWalk::walk(const QString& strPath)
{
    // An empty entry can only come from a hand-edited settings file; it names no folder.
    if (strPath.isEmpty())
        return false;
    const CFileStat folder = CFileStat::of(strPath);
    if (!folder.bFolder) {
        skip(strPath, folder.bExists ? text("不是目录") : CFileOpResult::fromErrno(folder.iError).text());
        return false;
    }
    return walkFolder(QDir(strPath).absolutePath(), folder.id);
}

void CFolderWalk::listAhead(const QStringList& listPaths)
{
    // Named as walk() will name them; the first is listed by the walk at once.
    QStringList listFolders;
    for (const QString& strPath : listPaths.mid(1)) {
        if (strPath.isEmpty())
            continue;
        const CFileStat folder = CFileStat::of(strPath);
        if (folder.bFolder && !isPseudoFileSystem(folder.id.iDevice, strPath))
            listFolders.append(QDir(strPath).absolutePath());
    }
    m_pPrefetcher->listLater(listFolders);
}

void CFolderWalk::skip(const QString& strPath, const QString& strReason)
{
    m_listSkipped.append({strPath, strReason});
}

bool CFolderWalk::isPseudoFileSystem(quint64 iDevice, const QString& strPath)
{
    const auto it = m_hashPseudo.find(iDevice);
    if (it != m_hashPseudo.end())
        return it->second;
    bool bPseudo = false;
#if defined(Q_OS_LINUX)
    // The kernel's views of itself, by their file-system magic numbers.
    static const unsigned long kMagics[] = {
        0x9fa0,     // proc
        0x62656572, // sysfs
        0x1cd1,     // devpts
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x27e0eb,   // cgroup
        0x63677270, // cgroup2
        0x6165676c, // pstore
        0xcafe4a11, // bpf
        0x62656570, // configfs
        0x65735543, // fusectl
        0x19800202, // mqueue
        0xde5e81e4, // efivarfs
        0x42494e4d, // binfmt_misc
        0x6e736673, // nsfs
    };
    struct statfs st;
    if (::statfs(CPath::native(strPath).constData(), &st) == 0) {
        for (unsigned long iMagic : kMagics)
            bPseudo = bPseudo || static_cast<unsigned long>(st.f_type) == iMagic;
    }
#else
    Q_UNUSED(strPath);
#endif
    m_hashPseudo.emplace(iDevice, bPseudo);
    return bPseudo;
}

bool CFolderWalk::walkFolder(const QString& strFolder, const CFileId& folderId)
{
    if (!m_setWalkedFolders.insert(folderId).second)
        return true;
    if (isPseudoFileSystem(folderId.iDevice, strFolder)) {
        skip(strFolder, text("系统的伪文件系统，不查找"));
        return false;
    }

    if (m_pProgress)
        m_pProgress->checkStop();
    std::vector<CDirEntry> entries;
    int iError = 0;
    if (!m_pPrefetcher->list(strFolder, entries, iError)) {
        skip(strFolder, CFileOpResult::fromErrno(iError).text());
        return false;
    }
    if (m_pProgress)
        m_pProgress->walked(++m_iFoldersListed, recorded());
    // Its place among the folder records: the vector grows while its subfolders are walked.
    const size_t iRecord = m_pFolders ? m_pFolders->size() : 0;
    if (m_pFolders)
        m_pFolders->push_back({strFolder, folderId, !m_bThroughLinks});
    int iEntry = 0;
    for (CDirEntry& entry : entries) {
        // A folder of a million files takes seconds to record: look for a stop now and then.
        if (m_pProgress && (++iEntry & 0xfff) == 0) {
            m_pProgress->checkStop();
            m_pProgress->walked(m_iFoldersListed, recorded());
        }
        if (entry.bLeftOut) {
            ++(entry.bFolder ? m_iLeftOutFolders : m_iLeftOutFiles);
            notWhole(iRecord);
            continue;
        }
        if (entry.bFolder) {
            const QString strPath = CPath::join(strFolder, entry.name());
            CFileId id = entry.pInfo->id;
            if (!id.isKnown()) {
                const CFileStat folder = CFileStat::of(strPath);
                id = folder.bFolder ? folder.id : CFileId();
            }
            if (entry.bLink || !id.isKnown() || m_setWalkedFolders.count(id) != 0)
                notWhole(iRecord);
            if (entry.bLink && id.isKnown()) {
                // Its files are shown by their real path where the walk reaches that too.
                m_listFolderLinks.emplace_back(strPath, id);
            } else if (id.isKnown()) {
                if (!walkFolder(strPath, id))
                    notWhole(iRecord);
            }
            continue;
        }
        if (entry.bLink || entry.bMountRoot) {
            notWhole(iRecord);
            // Where the file is reached by its own name too, that is the name shown: links and
            // mounted files wait until every listed folder is walked.
            if (entry.bLink &&
                isPseudoFileSystem(entry.pInfo->id.iDevice, CPath::join(strFolder, entry.name()))) {
                skip(CPath::join(strFolder, entry.name()), text("系统的伪文件系统，不查找"));
                continue;
            }
            m_listLinks.push_back({strFolder, folderId, std::move(entry)});
            continue;
        }
        record(strFolder, folderId, entry, false);
    }
    return true;
}

void CFolderWalk::notWhole(size_t iFolder)
{
    if (m_pFolders)
        (*m_pFolders)[iFolder].bWhole = false;
}

void CFolderWalk::finish()
{
    // Walking a linked folder may find more links: the list grows as it is gone through. What
    // lies behind a link is no folder to remove by the link's path.
    m_bThroughLinks = true;
    for (size_t i = 0; i < m_listFolderLinks.size(); ++i) {
        const std::pair<QString, CFileId> link = m_listFolderLinks[i];
        walkFolder(link.first, link.second);
    }
    m_listFolderLinks.clear();
    if (m_listLinks.empty())
        return;
    // The files recorded so far, by identity: only now, and only when some name waits, so
    // that a walk without links or mounts keeps no set of every file.
    std::unordered_set<CFileId, CQtHash> setRecorded;
    setRecorded.reserve(static_cast<size_t>(recorded()));
    if (m_pPacked) {
        for (size_t i = 0; i < m_pPacked->count(); ++i)
            setRecorded.insert(m_pPacked->id(i));
    }
    for (const CFileInfo* pFileInfo : std::as_const(m_listRecords))
        setRecorded.insert(pFileInfo->id);
    for (LinkEntry& link : m_listLinks) {
        if (m_pProgress)
            m_pProgress->checkStop();
        const CFileId id = link.entry.pInfo->id;
        if (id.isKnown() && !setRecorded.insert(id).second)
            continue; // recorded by its own name, or through an earlier link or mount
        record(link.strFolder, link.folderId, link.entry, link.entry.bLink);
    }
    m_listLinks.clear();
}

int CFolderWalk::recorded() const
{
    return m_pPacked ? int(m_pPacked->count()) : int(m_listRecords.size());
}

void CFolderWalk::record(const QString& strFolder, const CFileId& folderId, CDirEntry& entry, bool bLink)
{
    // The listing made the record; the folder's text is shared by its records.
    CFileInfo& record = *entry.pInfo;
    record.strFilePath = strFolder;
    record.folderId = folderId;
    record.bLink = bLink;
    record.iNames = quint16(qBound<quint32>(1, entry.iLinks, 0xffff));
    if (m_pPacked)
        m_pPacked->add(record);
    else
        m_listRecords.append(&record);
    m_writer.add(entry.pInfo.release());
}
