#include "actions/CDataSharing.h"

#include "record/CFileStat.h"
#include "record/CFolderHandle.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace {
QString text(const char* pText)
{
    return QCoreApplication::translate("CDataSharing", pText);
}

// The same file, unchanged in what the checks compare (its status-change time aside, which
// adding or moving a name changes).
bool sameUnchanged(const CFileStat& now, const CFileStat& checked)
{
    return now.bExists && now.bRegular && now.id == checked.id && now.iSize == checked.iSize &&
           now.lastWrite == checked.lastWrite;
}

#if !defined(Q_OS_LINUX)
// What the systems without these calls say.
CFileOpResult unsupported()
{
    return CFileOpResult(CFileOpResult::Error, text("此系统上不支持"));
}
#else
// The kernel's answer to a share it would not make; a file system that cannot share says so.
CFileOpResult refusal(int iError)
{
    if (iError == EOPNOTSUPP || iError == ENOTTY || iError == EINVAL)
        return CFileOpResult(
            CFileOpResult::Error,
            text("文件系统不支持共享数据块（%1）").arg(QString::fromLocal8Bit(std::strerror(iError))));
    return CFileOpResult::fromErrno(iError);
}
#endif

CFileOpResult precheck(const CFileStat& kept, const CFileStat& checked)
{
    if (kept.id.iDevice != checked.id.iDevice)
        return CFileOpResult(CFileOpResult::OtherDevice);
    if (kept.id == checked.id)
        return CFileOpResult(CFileOpResult::SameFile);
    return CFileOpResult();
}

#if defined(Q_OS_LINUX)
// A descriptor closed when it goes.
struct Fd
{
    int iFd = -1;
    ~Fd()
    {
        if (iFd >= 0)
            ::close(iFd);
    }
};

// Opens an entry for reading as the file checked, or says why not.
CFileOpResult openChecked(const CFolderHandle& folder, const QByteArray& name, const CFileStat& checked,
                          Fd& fd)
{
    fd.iFd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd.iFd < 0)
        return errno == ELOOP ? CFileOpResult(CFileOpResult::Replaced) : CFileOpResult::fromErrno(errno);
    const CFileStat now = CFileStat::ofOpenFile(fd.iFd);
    if (!now.bExists || now.id != checked.id)
        return CFileOpResult(CFileOpResult::Replaced);
    if (!sameUnchanged(now, checked))
        return CFileOpResult(CFileOpResult::Changed);
    return CFileOpResult();
}
#endif
} // namespace

CFileOpResult CDataSharing::linkAt(const CFolderHandle& keptFolder, const QByteArray& keptName,
                                   const CFileStat& kept, const CFolderHandle& folder, const QByteArray& name,
                                   const CFileStat& checked)
{
    const CFileOpResult pre = precheck(kept, checked);
    if (!pre.isDone())
        return pre;
#if defined(Q_OS_UNIX)
    QByteArray temp;
    for (int i = 0;; ++i) {
        temp = QByteArrayLiteral(".twinsift-link-") +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // No flag: the kept copy's own entry is linked, never a link that took its name.
        if (::linkat(keptFolder.fd(), keptName.constData(), folder.fd(), temp.constData(), 0) == 0)
            break;
        if (errno == EEXIST && i < 8)
            continue;
        return errno == EXDEV ? CFileOpResult(CFileOpResult::OtherDevice) : CFileOpResult::fromErrno(errno);
    }
    const auto dropTemp = [&] { ::unlinkat(folder.fd(), temp.constData(), 0); };
    // The new name must be the kept copy as it was checked: its entry may have been replaced since.
    if (!sameUnchanged(folder.statAt(temp, false), kept)) {
        dropTemp();
        return CFileOpResult(CFileOpResult::Changed, text("本组保留的文件在检查后被改动"));
    }
#if defined(RENAME_EXCHANGE)
    if (::renameat2(folder.fd(), temp.constData(), folder.fd(), name.constData(), RENAME_EXCHANGE) == 0) {
        // The link has the name now, and what had it is at the temporary name: the file checked,
        // unless something took its place in between, which then goes back where it was.
        if (sameUnchanged(folder.statAt(temp, false), checked)) {
            dropTemp();
            return CFileOpResult();
        }
        if (::renameat2(folder.fd(), temp.constData(), folder.fd(), name.constData(), RENAME_EXCHANGE) != 0)
            return CFileOpResult(CFileOpResult::Error,
                                 text("文件在处理时被替换，原来的文件留在 %1").arg(folder.pathOf(temp)));
        dropTemp();
        return CFileOpResult(CFileOpResult::Changed);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        const int iError = errno;
        dropTemp();
        return CFileOpResult::fromErrno(iError);
    }
#endif
    // No swap on this file system: check once more, then rename over it.
    if (!sameUnchanged(folder.statAt(name, false), checked)) {
        dropTemp();
        return CFileOpResult(CFileOpResult::Changed);
    }
    if (::renameat(folder.fd(), temp.constData(), folder.fd(), name.constData()) != 0) {
        const int iError = errno;
        dropTemp();
        return CFileOpResult::fromErrno(iError);
    }
    return CFileOpResult();
#else
    Q_UNUSED(keptFolder);
    Q_UNUSED(keptName);
    Q_UNUSED(folder);
    Q_UNUSED(name);
    return unsupported();
#endif
}

qint64 CDataSharing::unsharedBytes(int iFd)
{
#if defined(Q_OS_LINUX)
    // FIEMAP in batches; FIEMAP_FLAG_SYNC first writes out what is still in memory, whose
    // blocks are not placed yet.
    constexpr int kExtents = 128;
    QByteArray buffer(int(sizeof(fiemap) + kExtents * sizeof(fiemap_extent)), '\0');
    auto* pMap = reinterpret_cast<fiemap*>(buffer.data());
    qint64 iUnshared = 0;
    __u64 iStart = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), '\0');
        pMap->fm_start = iStart;
        pMap->fm_length = FIEMAP_MAX_OFFSET - iStart;
        pMap->fm_flags = FIEMAP_FLAG_SYNC;
        pMap->fm_extent_count = kExtents;
        if (::ioctl(iFd, FS_IOC_FIEMAP, pMap) != 0)
            return -1;
        if (pMap->fm_mapped_extents == 0)
            return iUnshared;
        for (__u32 i = 0; i < pMap->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = pMap->fm_extents[i];
            if (!(extent.fe_flags & (FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_DATA_INLINE)))
                iUnshared += qint64(extent.fe_length);
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return iUnshared;
            iStart = extent.fe_logical + extent.fe_length;
        }
    }
#else
    Q_UNUSED(iFd);
    return -1;
#endif
}

CFileOpResult CDataSharing::shareAt(const CFolderHandle& keptFolder, const QByteArray& keptName,
                                    const CFileStat& kept, const CFolderHandle& folder,
                                    const QByteArray& name, const CFileStat& checked, qint64& iFreed)
{
    iFreed = 0;
    const CFileOpResult pre = precheck(kept, checked);
    if (!pre.isDone())
        return pre;
#if defined(Q_OS_LINUX)
    Fd source;
    Fd target;
    CFileOpResult opened = openChecked(keptFolder, keptName, kept, source);
    if (!opened.isDone())
        return opened.reason == CFileOpResult::Changed || opened.reason == CFileOpResult::Replaced
                   ? CFileOpResult(opened.reason, text("本组保留的文件在检查后被改动"))
                   : opened;
    // Read access is enough: the kernel lets the owner (or one who may write it) share a file's blocks.
    opened = openChecked(folder, name, checked, target);
    if (!opened.isDone())
        return opened;
    const qint64 iSize = checked.iSize;
    if (iSize == 0)
        return CFileOpResult(); // nothing to share
    const qint64 iUnsharedBefore = unsharedBytes(target.iFd);

    // The kernel takes a limited length per call (btrfs 16 MiB) and says how much it shared.
    constexpr qint64 kChunk = qint64(16) << 20;
    alignas(file_dedupe_range) char request[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)];
    auto* pRange = reinterpret_cast<file_dedupe_range*>(request);
    for (qint64 iOffset = 0; iOffset < iSize;) {
        std::fill(std::begin(request), std::end(request), '\0');
        pRange->src_offset = __u64(iOffset);
        pRange->src_length = __u64(qMin(kChunk, iSize - iOffset));
        pRange->dest_count = 1;
        pRange->info[0].dest_fd = target.iFd;
        pRange->info[0].dest_offset = __u64(iOffset);
        if (::ioctl(source.iFd, FIDEDUPERANGE, pRange) != 0)
            return refusal(errno);
        const file_dedupe_range_info& info = pRange->info[0];
        if (info.status == FILE_DEDUPE_RANGE_DIFFERS)
            return CFileOpResult(CFileOpResult::NotShared);
        if (info.status < 0)
            return refusal(-info.status);
        if (info.bytes_deduped == 0)
            return CFileOpResult(CFileOpResult::Error, text("内核没有共享任何数据"));
        iOffset += qint64(info.bytes_deduped);
    }
    const qint64 iUnsharedAfter = unsharedBytes(target.iFd);
    if (iUnsharedBefore >= 0 && iUnsharedAfter >= 0)
        iFreed = qMax<qint64>(0, iUnsharedBefore - iUnsharedAfter);
    return CFileOpResult();
#else
    Q_UNUSED(keptFolder);
    Q_UNUSED(keptName);
    Q_UNUSED(folder);
    Q_UNUSED(name);
    return unsupported();
#endif
}
