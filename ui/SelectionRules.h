#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>

class CFileInfo;
class CProtectedFolders;
class ResultModel;
struct ResultGroup;

// The rules of "选择重复文件" that keep one file of each group by a measure and tick the
// others, and the inversion of the ticks. They set the files' ticks and each group's own; the
// caller holds the model's announcements (ResultModel::Hold). A protected file refuses a tick
// by itself; a group that holds one keeps that copy, and every other file of it is ticked.
// Groups the filter hides are left as they are.
namespace SelectionRules {

// Files ticked in the whole tree after a rule, and the groups they are in.
struct Ticks
{
    int iFiles = 0;
    int iGroups = 0;
};

// Whether the first file is the one to keep rather than the second; ties keep the earlier row.
using Better = std::function<bool(const CFileInfo&, const CFileInfo&)>;

// Which files a rule is about.
using Where = std::function<bool(const CFileInfo&)>;

Ticks keepBest(ResultModel& model, const Better& better);
// Ticks every file of each group but one kept by its time, compared by value (a year outside
// 0 to 9999 falls where it belongs): ticking the newest keeps the oldest (of equal times the
// last in the list), ticking the oldest keeps the newest (the first). *pTies: the groups whose
// kept time another file has too, where the list's order chose.
Ticks tickByTime(ResultModel& model, qint64 CFileInfo::*pTime, bool bTickNewest, int* pTies = nullptr);
// Ticks or unticks every file that may take it.
Ticks setAll(ResultModel& model, bool bTicked);
// Ticks (or unticks) the files where() holds for. Ticking leaves the last copy of a group
// alone: where every file of a group would end up ticked, its first such file stays unticked.
Ticks tickWhere(ResultModel& model, const Where& where, bool bTick);
// In each group with a file where() holds for: those unticked, the others ticked. Other
// groups are left as they are.
Ticks keepWhere(ResultModel& model, const Where& where);
Ticks invert(ResultModel& model);
// "保留分辨率最高的图片": in each group of the picture search, the picture of the most pixels is
// kept (then the larger file, then the first), the others ticked.
Ticks keepLargestPicture(ResultModel& model);
// Sets one group's files: ticked(index) for each.
Ticks setGroup(ResultModel& model, ResultGroup& group, const std::function<bool(int)>& ticked);
Ticks count(const ResultModel& model);

// The place of the first of the folders (each a CProtectedFolders of one folder, in the list's
// order) that holds the file, or the number of folders when none does.
int folderRank(const QList<CProtectedFolders>& listFolders, const CFileInfo& record);

} // namespace SelectionRules
