/*
 * Walks the groups of a result model and rewrites their ticks by a rule: one copy kept by a
 * measure, files matched by a predicate, or a plain inversion. The rules for the whole model pass
 * over hidden groups, while setGroup works on the one group it is handed. Where files are set one
 * by one, the group's own tick is brought up to date only after its last file. The tick rules
 * return count(), which reads the whole model again, so their totals include ticks in groups the
 * rule left alone.
 */
#include "SelectionRules.h"

#include "ResultModel.h"
#include "actions/CProtectedFolders.h"
#include "record/CFileInfo.h"

namespace SelectionRules {

// Finds the file to keep in one pass and sets the ticks in a second, because whether the winner
// stays unticked depends on a protected file that may come last.
Ticks keepBest(ResultModel& model, const Better& better)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        if (group.bHidden)
            continue; // the filter hides it
        int iKeep = -1;
        bool bProtected = false;
        for (int i = 0; i < int(group.files.size()); ++i) {
            const ResultFile& file = group.files[size_t(i)];
            bProtected = bProtected || file.bProtected;
            // The test for -1 must come first, as it keeps the index from being used before a file
            // is chosen. better() gets the candidate first, so it has to return false on a tie for
            // the earlier row to stay.
            if (iKeep < 0 || better(*file.pFileInfo, *group.files[size_t(iKeep)].pFileInfo))
                iKeep = i;
        }
        // With a protected file in the group even the winner is set to ticked, since the protected
        // copy is the one that remains.
        for (int i = 0; i < int(group.files.size()); ++i)
            group.setFileCheck(i, i == iKeep && !bProtected ? Qt::Unchecked : Qt::Checked);
        group.updateCheck();
    }
    return count(model);
}

Ticks keepLargestPicture(ResultModel& model)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        if (group.bHidden || !group.pReference)
            continue; // hidden by the filter, or no group of pictures
        int iKeep = -1;
        bool bProtected = false;
        for (int i = 0; i < int(group.files.size()); ++i) {
            const ResultFile& file = group.files[size_t(i)];
            bProtected = bProtected || file.bProtected;
            if (iKeep < 0) {
                iKeep = i;
                continue;
            }
            const ResultFile& kept = group.files[size_t(iKeep)];
            // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int
            // holds.
            const qint64 iPixels = qint64(file.iWidth) * file.iHeight;
            const qint64 iKeptPixels = qint64(kept.iWidth) * kept.iHeight;
            // 4000 x 3000 (12,000,000) beats 3840 x 2160 (8,294,400) whatever the file sizes; size
            // counts only at equal pixels, and a full tie keeps the earlier row.
            if (iPixels > iKeptPixels ||
                (iPixels == iKeptPixels && file.pFileInfo->iFileSize > kept.pFileInfo->iFileSize))
                iKeep = i;
        }
        for (int i = 0; i < int(group.files.size()); ++i)
            group.setFileCheck(i, i == iKeep && !bProtected ? Qt::Unchecked : Qt::Checked);
        group.updateCheck();
    }
    return count(model);
}

Ticks tickByTime(ResultModel& model, qint64 CFileInfo::*pTime, bool bTickNewest, int* pTies)
{
    // One pass: the files of a group are set, then the group once.
    int iTies = 0;
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        // An empty group must be skipped too, because the search below starts from file 0.
        if (group.bHidden || group.files.empty())
            continue; // the filter hides it
        int iKeep = 0;
        for (int i = 1; i < int(group.files.size()); ++i) {
            const qint64 iValue = group.files[size_t(i)].pFileInfo->*pTime;
            const qint64 iBest = group.files[size_t(iKeep)].pFileInfo->*pTime;
            // The two comparisons differ on ties. For times 5, 5, 9, ticking the newest moves on
            // to the second 5 and keeps it; for 9, 9, 5, ticking the oldest stays at the first 9.
            if (bTickNewest ? iValue <= iBest : iBest < iValue)
                iKeep = i;
        }
        const qint64 iBest = group.files[size_t(iKeep)].pFileInfo->*pTime;
        int iBestCount = 0;
        for (int i = 0; i < int(group.files.size()); ++i) {
            group.setFileCheck(i, i == iKeep ? Qt::Unchecked : Qt::Checked);
            iBestCount += group.files[size_t(i)].pFileInfo->*pTime == iBest ? 1 : 0;
        }
        // Adds one per group, however many files share the kept time: 5, 5, 5 counts once.
        iTies += iBestCount > 1 ? 1 : 0;
        group.updateCheck();
    }
    if (pTies)
        *pTies = iTies;
    return count(model);
}

Ticks setAll(ResultModel& model, bool bTicked)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        if (!model.group(g).bHidden)
            model.group(g).setChecked(bTicked);
    }
    return count(model);
}

Ticks tickWhere(ResultModel& model, const Where& where, bool bTick)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        if (group.bHidden)
            continue; // the filter hides it
        QList<int> listHit;
        bool bOtherStays = false; // a file of the group stays unticked whatever this does
        for (int i = 0; i < int(group.files.size()); ++i) {
            const ResultFile& file = group.files[size_t(i)];
            // A protected file never becomes a hit, so it falls to the other branch and, while
            // unticked, counts as the copy that stays.
            if (where(*file.pFileInfo) && !file.bProtected)
                listHit.append(i);
            else if (file.eCheck != Qt::Checked)
                bOtherStays = true;
        }
        if (listHit.isEmpty())
            continue;
        for (int h = 0; h < listHit.size(); ++h) {
            // With three hits and no other unticked file, the first is left unticked and the other
            // two are ticked. That first hit is unticked even if it was ticked before. When
            // unticking, this is always false.
            const bool bLastCopy = bTick && !bOtherStays && h == 0;
            group.setFileCheck(listHit[h], bTick && !bLastCopy ? Qt::Checked : Qt::Unchecked);
        }
        group.updateCheck();
    }
    return count(model);
}

Ticks keepWhere(ResultModel& model, const Where& where)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        if (group.bHidden)
            continue; // the filter hides it
        // Checked before anything is set: without a match the loop below would tick the whole
        // group.
        const bool bHit = std::any_of(group.files.begin(), group.files.end(),
                                      [&where](const ResultFile& file) { return where(*file.pFileInfo); });
        if (!bHit)
            continue;
        // Every matching file is unticked, so a group may keep several copies.
        for (int i = 0; i < int(group.files.size()); ++i)
            group.setFileCheck(i, where(*group.files[size_t(i)].pFileInfo) ? Qt::Unchecked : Qt::Checked);
        group.updateCheck();
    }
    return count(model);
}

Ticks invert(ResultModel& model)
{
    for (int g = 0; g < model.groupCount(); ++g) {
        ResultGroup& group = model.group(g);
        if (group.bHidden)
            continue; // the filter hides it
        for (int i = 0; i < int(group.files.size()); ++i)
            group.setFileCheck(i, group.files[size_t(i)].eCheck == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        group.updateCheck();
    }
    return count(model);
}

// Asks ticked() for each index in list order and does not look at bHidden; the returned totals are
// for the whole model, not this group.
Ticks setGroup(ResultModel& model, ResultGroup& group, const std::function<bool(int)>& ticked)
{
    for (int i = 0; i < int(group.files.size()); ++i)
        group.setFileCheck(i, ticked(i) ? Qt::Checked : Qt::Unchecked);
    group.updateCheck();
    return count(model);
}

// Counts hidden groups as well, and a group adds to iGroups only if it has a ticked file: 2, 0 and
// 3 ticks give 5 files in 2 groups.
Ticks count(const ResultModel& model)
{
    Ticks ticks;
    for (int g = 0; g < model.groupCount(); ++g) {
        const int iTicked = model.group(g).tickedFiles();
        ticks.iFiles += iTicked;
        ticks.iGroups += iTicked > 0 ? 1 : 0;
    }
    return ticks;
}

int folderRank(const QList<CProtectedFolders>& listFolders, const CFileInfo& record)
{
    for (int i = 0; i < listFolders.size(); ++i) {
        if (listFolders[i].covers(record))
            return i;
    }
    // One past the last index, so a file outside the folders ranks behind those inside: with three
    // folders the ranks are 0 to 2, and 3 for none.
    return int(listFolders.size());
}

} // namespace SelectionRules
