/*
 * Turns file records into groups of pictures that look alike. find() filters the records, fills
 * one slot per file with a fingerprint and size on several threads, from the cache or by reading,
 * and passes the slots that succeeded to group(). That sorts the pictures, indexes their
 * fingerprints by position in the sorted order, and lets each picture not yet taken claim those
 * alike to it. The positions tie the index, the taken flags and the pictures together, so the
 * order must not change after the sort.
 */
#include "images/CPictureGroups.h"

#include "base/CSearchProgress.h"
#include "base/CSizeText.h"
#include "base/CWorkerPool.h"
#include "images/CPictureCache.h"
#include "images/CPictureHash.h"
#include "images/CPictureIndex.h"
#include "images/CPictureReader.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>

int CPictureGroup::largestDistance() const
{
    int iLargest = 0;
    for (const Member& member : listMembers)
        iLargest = std::max(iLargest, member.iDistance);
    return iLargest;
}

qint64 CPictureGroup::freedBytes() const
{
    qint64 iBytes = 0;
    // Starts at 1 because the reference, member 0, is kept; an empty group gives 0.
    for (int i = 1; i < listMembers.size(); ++i)
        iBytes += listMembers[i].pFileInfo->iFileSize;
    return iBytes;
}

QString CPictureGroup::title() const
{
    return QCoreApplication::translate("CPictureGroup", "%1 张相似的图片，差异 %2，可释放 %3")
        .arg(listMembers.size())
        .arg(largestDistance() == 0 ? QStringLiteral("0") : QStringLiteral("0–%1").arg(largestDistance()))
        .arg(CSizeText::text(freedBytes()));
}

CPictureGroups::Settings CPictureGroups::settingsOf(int iLevel, bool bTurns)
{
    // Measured on variants of photographs and on other pictures of like scenes
    // (bench/pictures_bench.py, docs/benchmarks.md).
    static const Settings kSettings[kLevels] = {
        {8, 0.97, 6, false}, {12, 0.93, 10, false}, {16, 0.88, 16, false}, {20, 0.80, 24, false}};
    // A level outside the table takes the nearest end: -1 gives the first row, 7 the last. The row
    // is copied, so setting bTurns leaves the shared table alone.
    Settings settings = kSettings[std::clamp(iLevel, 0, kLevels - 1)];
    settings.bTurns = bTurns;
    return settings;
}

QList<CPictureGroup> CPictureGroups::group(std::vector<Picture> pictures, const Settings& settings)
{
    // References first: the most pixels, then the largest file, then by path (repeatable).
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        // Multiplied in 64 bits: 50000 by 50000 pixels is 2,500,000,000, more than a 32-bit int
        // holds.
        const qint64 iA = qint64(a.iWidth) * a.iHeight;
        const qint64 iB = qint64(b.iWidth) * b.iHeight;
        if (iA != iB)
            return iA > iB;
        if (a.pFileInfo->iFileSize != b.pFileInfo->iFileSize)
            return a.pFileInfo->iFileSize > b.pFileInfo->iFileSize;
        return a.pFileInfo->fullPath() < b.pFileInfo->fullPath();
    });
    CPictureIndex index;
    for (int i = 0; i < int(pictures.size()); ++i)
        index.add(pictures[size_t(i)].hash.iBits, i);
    std::vector<bool> taken(pictures.size(), false);
    QList<CPictureGroup> listGroups;
    std::vector<int> near;
    for (int i = 0; i < int(pictures.size()); ++i) {
        if (taken[size_t(i)])
            continue;
        const Picture& reference = pictures[size_t(i)];
        CPictureGroup group;
        group.listMembers.append({reference.pFileInfo, reference.iWidth, reference.iHeight, 0});
        // Each turn of the reference in turn: a picture alike to one of them joins, by the
        // closest of them.
        QHash<int, int> hashDistance; // picture, its distance to the closest turn alike
        for (int t = 0; t < (settings.bTurns ? 8 : 1); ++t) {
            const CPictureHash turn = reference.hash.turned(t);
            // within() appends, so what the turn before found has to go first.
            near.clear();
            index.within(turn.iBits, settings.iMaxBits, near);
            for (int j : near) {
                if (j == i || taken[size_t(j)])
                    continue;
                const CPictureHash& other = pictures[size_t(j)].hash;
                // The index compared signs alone; colour and cosine must agree as well. The limits
                // themselves pass: a colour distance of exactly iMaxColour is still alike.
                if (CPictureHash::colourDistance(turn, other) > settings.iMaxColour ||
                    CPictureHash::likeness(turn, other) < settings.fMinLikeness)
                    continue;
                const int iDistance = CPictureHash::distance(turn.iBits, other.iBits);
                // With turns, one picture can match more than once: 9 bits away at one turn and 4
                // at another, it is kept once, with 4.
                const auto it = hashDistance.find(j);
                if (it == hashDistance.end())
                    hashDistance.insert(j, iDistance);
                else
                    *it = std::min(*it, iDistance);
            }
        }
        if (hashDistance.isEmpty())
            continue;
        // Marked only after all the turns are tried; from here neither the reference nor its
        // members can start or join another group.
        taken[size_t(i)] = true;
        for (auto it = hashDistance.constBegin(); it != hashDistance.constEnd(); ++it) {
            const Picture& other = pictures[size_t(it.key())];
            taken[size_t(it.key())] = true;
            group.listMembers.append({other.pFileInfo, other.iWidth, other.iHeight, it.value()});
        }
        // The closest after the reference, then in the order of references.
        std::sort(group.listMembers.begin() + 1, group.listMembers.end(),
                  [](const CPictureGroup::Member& a, const CPictureGroup::Member& b) {
                      if (a.iDistance != b.iDistance)
                          return a.iDistance < b.iDistance;
                      // QHash gives its entries in no fixed order, so the path settles equal
                      // distances and keeps the result repeatable.
                      return a.pFileInfo->fullPath() < b.pFileInfo->fullPath();
                  });
        listGroups.append(group);
    }
    return listGroups;
}

QList<CPictureGroup> CPictureGroups::find(const QList<CFileInfo*>& listRecords, const Settings& settings,
                                          CWorkerPool& pool, CSearchProgress* pProgress,
                                          CPictureCache* pCache, QList<CSkippedPath>& listSkipped,
                                          int* pPictures)
{
    // One record a file: the first name of each.
    std::vector<CFileInfo*> listFiles;
    QSet<CFileId> setSeen;
    for (CFileInfo* pRecord : listRecords) {
        if (CPictureReader::kindOf(pRecord->fileType()) == CPictureReader::NotPicture ||
            pRecord->iFileSize == 0)
            continue;
        // Records with an unknown id are all kept, since the id cannot show that two of them are
        // one file.
        if (pRecord->id.isKnown() && setSeen.contains(pRecord->id))
            continue;
        setSeen.insert(pRecord->id);
        listFiles.push_back(pRecord);
    }
    // The plug-in loaded here, on one thread, before the pool's threads decode side by side.
    QString strUnavailable;
    if (!listFiles.empty() && !CPictureReader::available(&strUnavailable)) {
        for (CFileInfo* pRecord : listFiles)
            listSkipped.append({pRecord->fullPath(), strUnavailable});
        if (pPictures)
            *pPictures = 0;
        return {};
    }
    std::vector<Picture> pictures(listFiles.size());
    std::vector<QString> errors(listFiles.size());
    // Hands each index to one thread, so the slots need no lock; both vectors have their full size
    // before the tasks start.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < listFiles.size(); i = next++) {
            if (pProgress && pProgress->stopRequested())
                return;
            CFileInfo* pRecord = listFiles[i];
            Picture& picture = pictures[i];
            picture.pFileInfo = pRecord;
            CPictureCache::Entry entry;
            if (pCache && pCache->find(*pRecord, entry)) {
                picture.hash = entry.hash;
                picture.iWidth = entry.iWidth;
                picture.iHeight = entry.iHeight;
                continue;
            }
            CPictureReader::Picture read;
            if (!CPictureReader::read(*pRecord, read, &errors[i])) {
                // A null record marks the failed read for the collecting loop below; the reason is
                // in errors[i].
                picture.pFileInfo = nullptr;
                continue;
            }
            picture.hash = CPictureHash::of(read.pixels);
            picture.iWidth = read.iWidth;
            picture.iHeight = read.iHeight;
            if (pCache)
                pCache->add(*pRecord, {picture.hash, picture.iWidth, picture.iHeight});
        }
    };
    {
        // The calling thread works too: with a thread count of 4, 3 tasks are queued and one share
        // runs here. The wait is needed because the tasks use this function's locals by reference.
        CTaskGroup tasks(pool);
        for (int t = 1; t < pool.threadCount(); ++t)
            tasks.run(work);
        work();
        tasks.wait();
    }
    // Comes before the slots are sorted out: after a stop, those not reached hold a null record
    // and would look like failed reads with an empty reason.
    if (pProgress)
        pProgress->checkStop();
    std::vector<Picture> read;
    read.reserve(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].pFileInfo)
            read.push_back(pictures[i]);
        else
            listSkipped.append({listFiles[i]->fullPath(), errors[i]});
    }
    if (pPictures)
        *pPictures = int(read.size());
    return group(std::move(read), settings);
}
