/*
 * Narrows a group of file records down to those whose content another record shares, and gives
 * these the MD5 of the whole content. compute() copies the records into files and from then on
 * handles them as indexes into that list. It splits them by recorded size, then works through a
 * stack of classes: compareClass() reads one block of each member and pushes back the classes that
 * still agree, until their files end. hashClass() then reads one member of each finished class for
 * the digest. Copies left without a digest are deleted.
 */
#include "CFileHash.h"

#include "CFileInfo.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {
const qint64 kHashBlockSize = 1024 * 1024;
}

// A class of files that agree on their first iOffset bytes. Its members' files are
// open exactly when the class is small enough to keep them open.
struct CFileHash::Pending
{
    // Indexes into CFileHash::files; they stay valid because compute() changes that list only
    // before and after the comparing.
    QList<int> members;
    qint64 iOffset = 0;
    std::vector<std::unique_ptr<QFile>> devices; // parallel to members; null when closed
};

CFileHash::CFileHash() : m_iMaxOpen(maxOpenFiles()) {}

int CFileHash::maxOpenFiles()
{
#if defined(Q_OS_UNIX)
    // Leave most of the process's limit to everything else it has open.
    struct rlimit limit;
    // A quarter of the soft limit, held between 4 and 128: a limit of 256 gives 64, while 1024
    // would give 256 and is cut to 128.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<int>(qBound<rlim_t>(4, limit.rlim_cur / 4, kMaxOpenFiles));
#endif
    return kMaxOpenFiles;
}

CFileHash::~CFileHash()
{
    qDeleteAll(files);
}

int CFileHash::compute(const QList<CFileInfo*>& group)
{
    // Null entries are skipped, so an index into files need not be the position in group.
    for (CFileInfo* pFileInfo : group) {
        if (pFileInfo)
            files.append(new CFileInfo(*pFileInfo));
    }

    // Files of different recorded sizes can never be equal: start with one class per size,
    // which keeps classes small when size is not among the criteria.
    std::vector<Pending> stack;
    {
        QList<int> order(files.size());
        for (int i = 0; i < files.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return files[a]->iFileSize < files[b]->iFileSize; });
        for (int i = 0; i < order.size();) {
            int j = i;
            Pending cls;
            while (j < order.size() && files[order[j]]->iFileSize == files[order[i]]->iFileSize)
                cls.members.append(order[j++]);
            // A size that occurs only once has no possible partner, so that file is never opened.
            if (cls.members.size() > 1) {
                cls.devices.resize(cls.members.size());
                stack.push_back(std::move(cls));
            }
            i = j;
        }
    }

    QList<QList<int>> finished;
    while (!stack.empty()) {
        Pending cls = std::move(stack.back());
        stack.pop_back();
        compareClass(cls, stack, finished);
    }

    std::vector<bool> survives(files.size(), false);
    for (QList<int>& members : finished) {
        // Splitting reorders members; sorting restores group order, so the digest comes from the
        // earliest member that can be read.
        std::sort(members.begin(), members.end());
        QString strDigest;
        QList<int> unreadable;
        if (!hashClass(members, strDigest, unreadable))
            continue;
        for (int i : members) {
            if (!unreadable.contains(i)) {
                files[i]->strFullMD5 = strDigest;
                survives[i] = true;
            }
        }
    }

    QList<CFileInfo*> kept;
    // Each copy is either kept or deleted, once, so files can be replaced without losing any.
    for (int i = 0; i < files.size(); ++i) {
        if (survives[i])
            kept.append(files[i]);
        else
            delete files[i];
    }
    files = kept;
    return 0;
}

void CFileHash::compareClass(Pending& cls, std::vector<Pending>& stack, QList<QList<int>>& finished)
{
    const int n = cls.members.size();
    const bool bKeepOpen = n <= m_iMaxOpen;
    qint64 iBlock = kBlockSize;
    // Shares the pass memory among the members, in whole multiples of 256: 1000 members get
    // 33554432 / 1000 = 33554 bytes each, rounded down to 131 * 256 = 33536.
    if (!bKeepOpen)
        iBlock = qBound(kMinBlockSize, kClosedPassBytes / n / kMinBlockSize * kMinBlockSize, kBlockSize);

    std::vector<char> arena(static_cast<size_t>(n) * static_cast<size_t>(iBlock));
    std::vector<qint64> counts(n, -1);
    for (int k = 0; k < n; ++k) {
        std::unique_ptr<QFile>& device = cls.devices[k];
        if (!device) {
            device = std::make_unique<QFile>(files[cls.members[k]]->fullPath());
            if (!device->open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
                (cls.iOffset > 0 && !device->seek(cls.iOffset))) {
                device.reset();
                continue; // count stays negative: the file drops out
            }
        }
        counts[k] = device->read(arena.data() + static_cast<size_t>(k) * iBlock, iBlock);
        // A closed file is reopened in the next pass and moved to iOffset, since its own position
        // is lost.
        if (!bKeepOpen || counts[k] < 0)
            device.reset();
    }

    // Order the members by what they read; equal neighbours form the next classes.
    auto bytesOf = [&](int k) { return arena.data() + static_cast<size_t>(k) * iBlock; };
    auto less = [&](int a, int b) {
        // With counts compared first, memcmp only sees slots filled to the same length.
        if (counts[a] != counts[b])
            return counts[a] < counts[b];
        return std::memcmp(bytesOf(a), bytesOf(b), static_cast<size_t>(counts[a])) < 0;
    };
    auto same = [&](int a, int b) {
        return counts[a] == counts[b] && std::memcmp(bytesOf(a), bytesOf(b), static_cast<size_t>(counts[a])) == 0;
    };
    std::vector<int> order;
    for (int k = 0; k < n; ++k) {
        if (counts[k] >= 0)
            order.push_back(k);
    }
    std::stable_sort(order.begin(), order.end(), less);

    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && same(order[i], order[j]))
            ++j;
        if (j - i > 1) {
            const qint64 iCount = counts[order[i]];
            Pending next;
            for (size_t x = i; x < j; ++x) {
                next.members.append(cls.members[order[x]]);
                // The open file moves along with its position, which already stands at the new
                // offset, so the next pass needs no seek.
                next.devices.push_back(std::move(cls.devices[order[x]]));
            }
            if (iCount == 0) {
                finished.append(next.members); // all at their end: identical files
            } else {
                // A short last block goes round once more: the next read gives 0 for the members
                // and finishes the class.
                next.iOffset = cls.iOffset + iCount;
                stack.push_back(std::move(next));
            }
        }
        i = j;
    }
    // Whatever is still in cls.devices belongs to dropped files and closes here.
}

bool CFileHash::hashClass(const QList<int>& members, QString& strDigest, QList<int>& unreadable)
{
    std::vector<char> buffer(kHashBlockSize);
    for (int i : members) {
        // A digest needs two members that may still be equal: of two, one unreadable leaves 2 - 1
        // = 1 and the class is given up.
        if (members.size() - unreadable.size() < 2)
            return false;
        QFile file(files[i]->fullPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            unreadable.append(i);
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Md5);
        qint64 iRead;
        while ((iRead = file.read(buffer.data(), kHashBlockSize)) > 0)
            hash.addData(QByteArrayView(buffer.data(), iRead));
        if (iRead < 0) {
            unreadable.append(i);
            continue;
        }
        // One member speaks for the class. Those after it are not opened here, so unreadable lists
        // only failures met before it.
        strDigest = QString::fromLatin1(hash.result().toHex());
        return members.size() - unreadable.size() >= 2;
    }
    return false;
}
