#pragma once

#include "images/CPictureGroup.h"
#include "images/CPictureHash.h"
#include "record/CSkippedPath.h"

#include <QList>

#include <vector>

class CFileInfo;
class CPictureCache;
class CSearchProgress;
class CWorkerPool;

// The picture search: a fingerprint of each picture among the records (CPictureReader,
// CPictureHash; on the pool's threads, the cache's where it knows the file), then groups made
// around references, so that every member is within the distance of its group's reference and
// no chain of near pictures joins two unlike ones:
//
//   pictures, the most pixels first ──> the first not yet taken is a reference; the index
//   (CPictureIndex, a BK-tree) gives the pictures within the distance of it (of any of its turns
//   and mirrors, with bTurns); those not yet taken join its group
//
// Names of one file (hard links) are one picture: the first name stands for it.
class CPictureGroups
{
public:
    // The similarity levels, closest first: "几乎相同", "非常相似", "相似", "有些相似".
    static constexpr int kLevels = 4;

    // What makes two pictures alike at a level: their signs within iMaxBits (the index's
    // search), their coefficients' cosine at least fMinLikeness, their colours within iMaxColour.
    struct Settings
    {
        int iMaxBits = 0;
        double fMinLikeness = 1.0;
        int iMaxColour = 0;
        bool bTurns = false;
    };
    static Settings settingsOf(int iLevel, bool bTurns);
    // A picture read: its fingerprint and size.
    struct Picture
    {
        CFileInfo* pFileInfo = nullptr;
        CPictureHash hash;
        int iWidth = 0;
        int iHeight = 0;
    };

    // Reads the pictures among the records and groups them; the pictures that could not be read
    // go to listSkipped with the reason. pCache may be null.
    static QList<CPictureGroup> find(const QList<CFileInfo*>& listRecords, const Settings& settings,
                                     CWorkerPool& pool, CSearchProgress* pProgress, CPictureCache* pCache,
                                     QList<CSkippedPath>& listSkipped, int* pPictures = nullptr);
    // The grouping alone, of pictures read.
    static QList<CPictureGroup> group(std::vector<Picture> pictures, const Settings& settings);
};
