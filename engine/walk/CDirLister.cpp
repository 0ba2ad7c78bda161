#include "walk/CDirLister.h"

#include "walk/CWalkOptions.h"

#include "base/CPath.h"
#include "base/CSearchProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {
// QString::compare(Qt::CaseInsensitive), sped up for names of ASCII letters, which are most:
// Qt folds the case of each character through its Unicode tables, which is most of the time a
// folder of a million names takes to sort. A name with any other character is compared by Qt.
int compareNames(const QString& strA, const QString& strB)
{
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    const QChar* a = strA.constData();
    const QChar* b = strB.constData();
    const qsizetype n = qMin(strA.size(), strB.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return strA.compare(strB, Qt::CaseInsensitive);
        const int iDiff = int(fold(x)) - int(fold(y));
        if (iDiff != 0)
            return iDiff;
    }
    // Equal up to the end of the shorter one, which comes first, as in Qt.
    return strA.size() == strB.size() ? 0 : (strA.size() < strB.size() ? -1 : 1);
}

void sortByName(std::vector<CDirEntry>& entries, const CSearchProgress* pProgress)
{
    // Stable, so names that differ only in letter case keep the order the folder gave. A
    // million names take seconds to sort, so a stop is looked for meanwhile: the entries stay
    // whole (only their order is left unfinished), and the stopped walk drops them.
    size_t iCompared = 0;
    std::stable_sort(entries.begin(), entries.end(), [&](const CDirEntry& a, const CDirEntry& b) {
        if (pProgress && (++iCompared & 0xffff) == 0)
            pProgress->checkStop();
        return compareNames(a.name(), b.name()) < 0;
    });
}

#if defined(Q_OS_UNIX)
#if defined(STATX_BTIME)
bool statEntry(int iDirFd, const char* pName, CDirEntry& entry, mode_t& mode)
{
    struct statx st;
    if (statx(iDirFd, pName, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    CFileInfo& info = *entry.pInfo;
    mode = st.stx_mode;
    info.iFileSize = static_cast<qint64>(st.stx_size);
    info.iLastAccessTime = st.stx_atime.tv_sec;
    info.iLastWriteTime = st.stx_mtime.tv_sec;
    info.lastWrite = {st.stx_mtime.tv_sec, static_cast<qint32>(st.stx_mtime.tv_nsec)};
    info.statusChange = {st.stx_ctime.tv_sec, static_cast<qint32>(st.stx_ctime.tv_nsec)};
    info.id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    entry.iLinks = st.stx_nlink;
#if defined(STATX_ATTR_MOUNT_ROOT)
    entry.bMountRoot =
        (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    // Where the file system keeps no creation time, the last status change stands in for it.
    info.iCreationTime = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
    return true;
}
#else
bool statEntry(int iDirFd, const char* pName, CDirEntry& entry, mode_t& mode)
{
    struct stat st;
    if (fstatat(iDirFd, pName, &st, 0) != 0)
        return false;
    CFileInfo& info = *entry.pInfo;
    mode = st.st_mode;
    info.iFileSize = static_cast<qint64>(st.st_size);
    info.iLastAccessTime = st.st_atime;
    info.iLastWriteTime = st.st_mtime;
    info.lastWrite = {static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint32>(st.st_mtim.tv_nsec)};
    info.statusChange = {static_cast<qint64>(st.st_ctim.tv_sec), static_cast<qint32>(st.st_ctim.tv_nsec)};
    info.id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    entry.iLinks = static_cast<quint32>(st.st_nlink);
    // No creation time available here: the last status change stands in for it.
    info.iCreationTime = st.st_ctime;
    return true;
}
#endif

bool listPosix(const QString& strFolder, std::vector<CDirEntry>& entries, const CSearchProgress* pProgress,
               const CWalkOptions* pOptions)
{
    // Closed however the listing ends, an exception (no memory) included.
    const std::unique_ptr<DIR, int (*)(DIR*)> pDir(opendir(CPath::native(strFolder).constData()), closedir);
    if (!pDir)
        return false;
    const int iDirFd = dirfd(pDir.get());
    size_t iRead = 0;
    while (const dirent* pEnt = readdir(pDir.get())) {
        // Listing a folder of a million files takes seconds: a stop is looked for meanwhile.
        if (pProgress && (++iRead & 0xfff) == 0)
            pProgress->checkStop();
        const char* pName = pEnt->d_name;
        if (pName[0] == '.' && (pName[1] == 0 || (pName[1] == '.' && pName[2] == 0)))
            continue;
        if (pName[0] == '.' && !pOptions) // hidden entries, unless options say what to do
            continue;
        CDirEntry entry;
        if (pOptions) {
            entry.pInfo->strFileName = CPath::fromNative(pName, qsizetype(std::strlen(pName)));
            // Left out by its name: what it is comes from the folder's listing where it says.
            if (pOptions->leavesOutName(entry.name()) && (pEnt->d_type == DT_DIR || pEnt->d_type == DT_REG)) {
                entry.bFolder = pEnt->d_type == DT_DIR;
                entry.bLeftOut = true;
                entries.push_back(std::move(entry));
                continue;
            }
        }
        mode_t mode = 0;
        if (!statEntry(iDirFd, pName, entry, mode)) // broken link, or gone meanwhile
            continue;
        if (S_ISDIR(mode))
            entry.bFolder = true;
        else if (!S_ISREG(mode))
            continue;
        if (pEnt->d_type == DT_LNK) {
            entry.bLink = true;
        } else if (pEnt->d_type == DT_UNKNOWN) {
            struct stat lst;
            entry.bLink = fstatat(iDirFd, pName, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
        }
        if (!pOptions) {
            entry.pInfo->strFileName = CPath::fromNative(pName, qsizetype(std::strlen(pName)));
        } else {
            entry.bLeftOut = pOptions->leavesOutName(entry.name()) ||
                             (!entry.bFolder && pOptions->leavesOutSize(entry.pInfo->iFileSize));
        }
        entries.push_back(std::move(entry));
    }
    return true;
}
#else
// Through QDir and QFileInfo, where there is no POSIX folder reading.
bool listWithQt(const QString& strFolder, std::vector<CDirEntry>& entries, const CWalkOptions* pOptions)
{
    entries.clear();
    QDir dir(strFolder);
    if (!dir.exists())
        return false;
    const QFileInfoList listInfo = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot |
                                                     (pOptions ? QDir::Hidden : QDir::Filters()));
    for (const QFileInfo& info : listInfo) {
        CDirEntry entry;
        CFileInfo& record = *entry.pInfo;
        record.strFileName = info.fileName();
        entry.bFolder = info.isDir();
        entry.bLink = info.isSymLink();
        record.iFileSize = entry.bFolder ? 0 : info.size();
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();
        record.iCreationTime = created.toSecsSinceEpoch();
        record.iLastAccessTime = info.lastRead().toSecsSinceEpoch();
        record.iLastWriteTime = info.lastModified().toSecsSinceEpoch();
        // As CFileStat gives them here.
        record.lastWrite = CFileTime::fromMSecs(info.lastModified().toMSecsSinceEpoch());
        record.statusChange = CFileTime::fromMSecs(info.metadataChangeTime().toMSecsSinceEpoch());
        if (pOptions)
            entry.bLeftOut = pOptions->leavesOutName(record.strFileName) ||
                             (!entry.bFolder && pOptions->leavesOutSize(record.iFileSize));
        entries.push_back(std::move(entry));
    }
    return true;
}
#endif

} // namespace

bool CDirLister::list(const QString& strFolder, std::vector<CDirEntry>& entries,
                      const CSearchProgress* pProgress, const CWalkOptions* pOptions)
{
    entries.clear();
#if defined(Q_OS_UNIX)
    if (!listPosix(strFolder, entries, pProgress, pOptions))
        return false;
#else
    if (!listWithQt(strFolder, entries, pOptions))
        return false;
#endif
    sortByName(entries, pProgress);
    return true;
}
