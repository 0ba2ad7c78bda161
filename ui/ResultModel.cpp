/*
 * Serves groups and their files to a Qt view as a tree of two levels. An index of a file row
 * carries a pointer to its group and an index of a group row carries null, which is how the
 * lookups tell the levels apart. A file's parent is found through its group's iRow, so a change to
 * the order of m_groups must renew those numbers. The groups keep sums and a tick of their own,
 * worked out again when their files change. Sorting and removing note the view's persistent
 * indexes as places first and turn them back into indexes afterwards.
 */
#include "ResultModel.h"

#include "base/CQtHash.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"
#include "record/CFileNames.h"
#include "record/CTimeText.h"
#include "search/CFileCache.h"

#include <QBrush>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {
int compareValues(qint64 a, qint64 b)
{
    // Compared and not subtracted: the difference of two 64-bit values can overflow and need not
    // fit an int.
    return a < b ? -1 : (a > b ? 1 : 0);
}

qint64 earliest(const ResultGroup& group, qint64 CFileInfo::*pTime)
{
    // A group without files keeps this start value and so counts as the latest.
    qint64 iEarliest = std::numeric_limits<qint64>::max();
    for (const ResultFile& file : group.files)
        iEarliest = qMin(iEarliest, file.pFileInfo->*pTime);
    return iEarliest;
}

const CFileInfo* firstFile(const ResultGroup& group)
{
    return group.files.empty() ? nullptr : group.files.front().pFileInfo;
}
} // namespace

// ---- A group ----

void ResultGroup::refresh()
{
    // The sums go over rows, so names gathered in pOtherNames add neither to the count nor to the
    // bytes.
    iFiles = int(files.size());
    iBytes = 0;
    iLargest = 0;
    // Every row's data but the one kept: the largest, and of those the one freeing least.
    qint64 iHeld = 0;
    qint64 iKeptFrees = 0;
    for (const ResultFile& file : files) {
        const qint64 iSize = file.pFileInfo->iFileSize;
        const qint64 iFrees = freedBy(file);
        iBytes += iSize;
        iHeld += iFrees;
        // Example: rows of 10, 10 and 8 bytes, of which the first frees nothing and the others
        // their size. iHeld is 18; the first row is the one kept, at a cost of 0, so iFreeable is
        // 18. Had each row freed its size, it would be 28 - 10 = 18 as well.
        if (iSize > iLargest || (iSize == iLargest && iFrees < iKeptFrees))
            iKeptFrees = iFrees;
        iLargest = qMax(iLargest, iSize);
    }
    iFreeable = qMax<qint64>(0, iHeld - iKeptFrees);
}

// Adds one row for each file: a record whose known identity already has a row becomes a further
// name in pOtherNames. A record of unknown identity cannot be matched and gets its own row. The
// sums and the group's tick stay as they were until refresh() and updateCheck() run, which
// appendGroups sees to.
void ResultGroup::addFiles(const QList<CFileInfo*>& listFiles)
{
    files.reserve(files.size() + size_t(listFiles.size()));
    // In this case each record gets a row, without a look at identities and with nothing put in
    // pOtherNames.
    if (CFileNames::oneFile(listFiles)) {
        for (CFileInfo* pFileInfo : listFiles)
            files.push_back({pFileInfo});
        return;
    }
    // The rows so far by identity: most groups have no second name, and a small group is
    // looked through.
    std::unordered_map<CFileId, size_t, CQtHash> rowOf;
    // Looking through the rows for each record costs the square of the count, so longer lists pay
    // for a hash instead.
    const bool bHash = listFiles.size() > 16;
    for (CFileInfo* pFileInfo : listFiles) {
        const CFileId id = pFileInfo->id;
        bool bName = false;
        if (id.isKnown() && bHash) {
            // emplace reports false when the identity is there already, which marks the record as
            // a further name. The row number stored with it is not read.
            bName = !rowOf.emplace(id, files.size()).second;
        } else if (id.isKnown()) {
            bName = std::any_of(files.begin(), files.end(),
                                [&id](const ResultFile& file) { return file.pFileInfo->id == id; });
        }
        if (!bName) {
            files.push_back({pFileInfo});
            continue;
        }
        // Made with the first further name only, so a null pOtherNames tells namesOf, freedBy and
        // removeFiles that there is none to look for.
        if (!pOtherNames)
            pOtherNames = std::make_unique<std::vector<CFileInfo*>>();
        pOtherNames->push_back(pFileInfo);
    }
}

// Takes the names that are done out of the group; pOtherNames must not be null. It has to run
// before the rows themselves are erased: a row A with a remaining name B becomes row B here, and
// would otherwise be lost along with A.
void ResultGroup::dropNames(const std::function<bool(const CFileInfo*)>& done)
{
    // A row whose own name went and another stayed is the file still, under that name.
    std::vector<CFileInfo*>& names = *pOtherNames;
    for (ResultFile& file : files) {
        if (!done(file.pFileInfo) || !file.pFileInfo->id.isKnown())
            continue;
        const auto it = std::find_if(names.begin(), names.end(), [&](const CFileInfo* pName) {
            return pName->id == file.pFileInfo->id && !done(pName);
        });
        if (it == names.end())
            continue;
        file.pFileInfo = *it;
        // The name is the row's own record now; left in the list, it would be counted twice by
        // namesOf.
        names.erase(it);
    }
    // A row that found no other name still holds its done record, which is left for the caller to
    // erase.
    names.erase(std::remove_if(names.begin(), names.end(), done), names.end());
    if (names.empty())
        pOtherNames.reset();
}

// The row's own record comes first, then the further names of the same identity. With an unknown
// identity there is nothing to match by, and the row stands alone.
QList<const CFileInfo*> ResultGroup::namesOf(const ResultFile& file) const
{
    QList<const CFileInfo*> listNames{file.pFileInfo};
    if (!pOtherNames || !file.pFileInfo->id.isKnown())
        return listNames;
    for (const CFileInfo* pName : *pOtherNames) {
        if (pName->id == file.pFileInfo->id)
            listNames.append(pName);
    }
    return listNames;
}

int ResultGroup::otherNameCount(const ResultFile& file) const
{
    // One less, because namesOf counts the row's own name too.
    return pOtherNames ? int(namesOf(file).size()) - 1 : 0;
}

qint64 ResultGroup::freedBy(const ResultFile& file) const
{
    const CFileInfo& record = *file.pFileInfo;
    // Most rows are one name of a file of one name: no list to make for them.
    const bool bFrees = pOtherNames ? CFileNames::freesData(namesOf(file)) : CFileNames::freesData(record);
    // The answer is the whole size or nothing, never a part: data goes at once or stays.
    return bFrees ? record.iFileSize : 0;
}

// Works the group's tick out from its unprotected files and must follow each change to theirs. A
// group without files keeps the state it had.
void ResultGroup::updateCheck()
{
    if (files.empty())
        return;
    // Protected files never take a tick: the group counts the others.
    int iChecked = 0;
    int iUnchecked = 0;
    for (const ResultFile& file : files) {
        if (file.bProtected)
            continue;
        if (file.eCheck == Qt::Checked)
            ++iChecked;
        else
            ++iUnchecked;
        if (iChecked > 0 && iUnchecked > 0) {
            eCheck = Qt::PartiallyChecked;
            return;
        }
    }
    // When every file is protected both counts are 0, and the group shows unticked.
    eCheck = iUnchecked > 0 || iChecked == 0 ? Qt::Unchecked : Qt::Checked;
}

// Refuses a tick, without a word, for a protected file and for any file of a bFound group.
// Unticking always passes, so a tick set before a file became protected can still be cleared. The
// group's own state is not touched: updateCheck() has to follow.
void ResultGroup::setFileCheck(int i, Qt::CheckState eState)
{
    ResultFile& file = files[size_t(i)];
    if ((!file.bProtected && !bFound) || eState == Qt::Unchecked)
        file.eCheck = eState;
}

void ResultGroup::setChecked(bool bChecked)
{
    for (int i = 0; i < int(files.size()); ++i)
        setFileCheck(i, bChecked ? Qt::Checked : Qt::Unchecked);
    // Worked out and not simply set to what was asked: with one protected file among three,
    // ticking the group ticks two and the group reads ticked, but with all three protected it
    // stays unticked.
    updateCheck();
}

int ResultGroup::tickedFiles() const
{
    return int(std::count_if(files.begin(), files.end(),
                             [](const ResultFile& file) { return file.eCheck == Qt::Checked; }));
}

// ---- The model ----

ResultModel::ResultModel(QObject* pParent) : QAbstractItemModel(pParent) {}

ResultModel::~ResultModel() = default;

QModelIndex ResultModel::index(int iRow, int iColumn, const QModelIndex& parent) const
{
    if (iRow < 0 || iColumn < 0 || iColumn >= kColumns)
        return QModelIndex();
    if (!parent.isValid())
        return iRow < groupCount() ? createIndex(iRow, iColumn, nullptr) : QModelIndex();
    // A file row carries its group; a group row carries nothing.
    if (parent.internalPointer() || parent.row() >= groupCount())
        return QModelIndex();
    // The index holds the address of the group itself. Groups live behind unique_ptr, so sorting
    // m_groups moves the pointers and leaves this address good; it ends only when the group is
    // destroyed.
    ResultGroup* pGroup = m_groups[size_t(parent.row())].get();
    return iRow < int(pGroup->files.size()) ? createIndex(iRow, iColumn, pGroup) : QModelIndex();
}

QModelIndex ResultModel::parent(const QModelIndex& index) const
{
    const auto* pGroup = static_cast<const ResultGroup*>(index.internalPointer());
    // The row comes from iRow without a search, so a number out of date would show the files under
    // another group. Parents are in column 0, as Qt's tree views expect.
    return pGroup ? createIndex(pGroup->iRow, 0, nullptr) : QModelIndex();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return groupCount();
    // Only a group's cell in the path column has rows below it; file rows and the other columns
    // report none.
    if (parent.internalPointer() || parent.column() != PathColumn)
        return 0;
    return int(m_groups[size_t(parent.row())]->files.size());
}

int ResultModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

// The group of a row of either level, or null for an invalid index. The row is not checked against
// the number of groups, so the index must be a current one of this model.
ResultGroup* ResultModel::groupOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    if (auto* pGroup = static_cast<ResultGroup*>(index.internalPointer()))
        return pGroup;
    return m_groups[size_t(index.row())].get();
}

CFileInfo* ResultModel::fileOf(const QModelIndex& index)
{
    // An invalid index has a null internal pointer just as a group row has, so both give null;
    // placesOf uses that to tell groups from files.
    const auto* pGroup = static_cast<const ResultGroup*>(index.internalPointer());
    return pGroup ? pGroup->files[size_t(index.row())].pFileInfo : nullptr;
}

QModelIndex ResultModel::indexOf(const ResultGroup& group, int iColumn) const
{
    return createIndex(group.iRow, iColumn, nullptr);
}

QModelIndex ResultModel::indexOf(const ResultGroup& group, int iFile, int iColumn) const
{
    // Nothing is checked here: iFile must be a row of the group, and iColumn a column of the
    // model.
    return createIndex(iFile, iColumn, const_cast<ResultGroup*>(&group));
}

QVariant ResultModel::data(const QModelIndex& index, int iRole) const
{
    if (!index.isValid())
        return QVariant();
    if (const auto* pGroup = static_cast<const ResultGroup*>(index.internalPointer()))
        return fileData(*pGroup, pGroup->files[size_t(index.row())], index.column(), iRole);
    return groupData(*m_groups[size_t(index.row())], index.column(), iRole);
}

QString ResultModel::title(const ResultGroup& group, bool bSizeInUnits) const
{
    // A title is built on demand from pTitleFile while strTitle is null. The test is for null and
    // not for empty, so an empty title that was set is used as it stands.
    return group.pTitleFile && group.strTitle.isNull()
               ? CFileCache::titleOf(m_listTitleColumns, *group.pTitleFile, bSizeInUnits)
               : group.strTitle;
}

QString ResultModel::namesText(const ResultGroup& group, const ResultFile& file)
{
    const QList<const CFileInfo*> listNames = group.namesOf(file);
    const int iNames = file.pFileInfo->iNames;
    QString strText = tr("这个文件有 %1 个名称（硬链接），数据只存一份：删除部分名称不释放空间，"
                         "所有名称都删除才释放。")
                          .arg(iNames);
    for (const CFileInfo* pName : listNames)
        strText += QLatin1Char('\n') + pName->fullPath();
    // Example: with iNames at 3 and two of the names in this group, both paths are listed and the
    // last line speaks of 1 more.
    if (iNames > listNames.size())
        strText += tr("\n另有 %1 个名称不在此行中。").arg(iNames - listNames.size());
    return strText;
}

QVariant ResultModel::groupData(const ResultGroup& group, int iColumn, int iRole) const
{
    // The title stays as the search gave it; what the group holds reads beside it, in the
    // name column, which is in view at any window size.
    switch (iRole) {
    case Qt::DisplayRole:
        if (iColumn == PathColumn)
            return title(group, true);
        if (iColumn == NameColumn)
            return tr("%1 个文件，可释放 %2").arg(group.iFiles).arg(CSizeText::text(group.iFreeable));
        break;
    case Qt::ToolTipRole:
        if (iColumn == PathColumn || iColumn == NameColumn)
            return tr("%1\n%2 个文件，共 %3；只保留一个可释放 %4")
                .arg(title(group).trimmed())
                .arg(group.iFiles)
                .arg(CSizeText::exact(group.iBytes))
                .arg(CSizeText::exact(group.iFreeable));
        break;
    case Qt::CheckStateRole:
        // Without a value for this role the view draws no check box, which is how a bFound group
        // shows none. flags() and setFileCheck() go by the same member, and the three must agree.
        if (iColumn == PathColumn && !group.bFound)
            return int(group.eCheck);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant ResultModel::fileData(const ResultGroup& group, const ResultFile& file, int iColumn, int iRole) const
{
    const CFileInfo& record = *file.pFileInfo;
    switch (iRole) {
    case Qt::DisplayRole:
        switch (iColumn) {
        case PathColumn:
            return record.strFilePath;
        case NameColumn:
            // A name that is only a link to the file says so: removing it frees nothing. So
            // does a file of several names: it is one file, shown once.
            return record.strFileName + (record.bLink ? tr("（链接）") : QString()) +
                   (!record.bLink && record.iNames > 1 ? tr("（另有 %1 个名称）").arg(record.iNames - 1)
                                                       : QString()) +
                   (file.bProtected ? tr("（保护）") : QString()) +
                   (group.pReference == file.pFileInfo ? tr("（参照）") : QString());
        case SizeColumn:
            return CSizeText::text(record.iFileSize);
        case TypeColumn:
            return record.fileType().toString();
        case CreatedColumn:
            return CTimeText::text(record.iCreationTime);
        case ModifiedColumn:
            return CTimeText::text(record.iLastWriteTime);
        case DigestColumn:
            // The pending text belongs to the group, so it stands in for the digest of each of its
            // files, even one whose digest is already there.
            return group.bDigestPending ? tr("正在计算……") : record.strFullMD5;
        case ResolutionColumn:
            return file.iWidth > 0 ? QStringLiteral("%1 × %2").arg(file.iWidth).arg(file.iHeight) : QString();
        default:
            break;
        }
        break;
    case Qt::TextAlignmentRole:
        if (iColumn == SizeColumn || iColumn == ResolutionColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::ToolTipRole: {
        if (iColumn == SizeColumn)
            return CSizeText::exact(record.iFileSize);
        QString strNote;
        // The first case that holds gives the only note, so the order is a ranking: a protected
        // link is explained as protected, not as a link. A negative iDistance gives no note.
        if (file.bProtected)
            strNote = tr("此文件位于受保护的目录中：只显示，不会被选中，也不会被移动、复制或删除。");
        else if (record.bLink)
            strNote = tr("这是指向文件的链接，文件本身在别处：删除它或移到回收站只去掉链接，不释放空间。");
        else if (record.iNames > 1)
            strNote = namesText(group, file);
        else if (group.pReference == file.pFileInfo)
            strNote = tr("本组的参照图片：分辨率最高的一张，其他图片都与它相似。");
        else if (file.iDistance >= 0)
            strNote = tr("与本组参照图片的差异：%1（越小越相似）").arg(file.iDistance);
        // The folder column is cut in the middle where it is narrow: the whole path is here.
        if (iColumn == PathColumn)
            return strNote.isEmpty() ? record.fullPath() : record.fullPath() + QLatin1Char('\n') + strNote;
        // In the remaining columns the note stands alone; with no note there is no tooltip at all.
        if (!strNote.isEmpty())
            return strNote;
        break;
    }
    case Qt::ForegroundRole:
        if (iColumn == NameColumn && file.bProtected)
            return QBrush(Qt::darkGreen);
        break;
    case Qt::CheckStateRole:
        if (iColumn == PathColumn && !group.bFound)
            return int(file.eCheck);
        break;
    case FileInfoRole:
        if (iColumn == PathColumn)
            return QVariant::fromValue(file.pFileInfo);
        break;
    default:
        break;
    }
    return QVariant();
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags eFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const auto* pGroup = static_cast<const ResultGroup*>(index.internalPointer());
    // A file row never has rows below it: the view then keeps no expanded state for it (a
    // persistent index each, 4 MB at 30,000 files, when all is expanded).
    if (pGroup)
        eFlags |= Qt::ItemNeverHasChildren;
    const ResultGroup& group = pGroup ? *pGroup : *m_groups[size_t(index.row())];
    // A group row stays checkable even when some of its files are protected, because its tick goes
    // to the others.
    if (index.column() == PathColumn && !group.bFound &&
        !(pGroup && pGroup->files[size_t(index.row())].bProtected))
        eFlags |= Qt::ItemIsUserCheckable;
    return eFlags;
}

// Takes check states in the path column and nothing else. It returns false, and signals nothing,
// when a file has the state already or is protected and asked to take a tick.
bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int iRole)
{
    if (!index.isValid() || iRole != Qt::CheckStateRole || index.column() != PathColumn)
        return false;
    const auto eState = static_cast<Qt::CheckState>(value.toInt());
    ResultGroup* pGroup = groupOf(index);
    if (index.internalPointer()) {
        const ResultFile& file = pGroup->files[size_t(index.row())];
        if (file.eCheck == eState || (file.bProtected && eState != Qt::Unchecked))
            return false;
        pGroup->setFileCheck(index.row(), eState);
        // The file's change can turn the group from ticked to partly ticked or back, so its state
        // is worked out before anything is signalled.
        pGroup->updateCheck();
    } else {
        // A group's tick goes to its files; partly ticked is only ever worked out from them.
        if (eState == Qt::PartiallyChecked)
            return false;
        pGroup->setChecked(eState == Qt::Checked);
    }
    // While m_iHolds is above 0 the ticks change in silence and release() speaks for all of them
    // at the end. Without a hold, the group row and all its file rows are announced, since a
    // group's tick may have changed each of them.
    if (m_iHolds == 0) {
        const QModelIndex groupIndex = indexOf(*pGroup);
        emit dataChanged(groupIndex, groupIndex, {Qt::CheckStateRole});
        if (!pGroup->files.empty())
            emit dataChanged(indexOf(*pGroup, 0, 0), indexOf(*pGroup, int(pGroup->files.size()) - 1, 0),
                             {Qt::CheckStateRole});
        emit ticksChanged();
    }
    return true;
}

QVariant ResultModel::headerData(int iSection, Qt::Orientation orientation, int iRole) const
{
    if (orientation != Qt::Horizontal || iSection < 0 || iSection >= kColumns)
        return QVariant();
    if (iRole == Qt::DisplayRole) {
        // The captions stand in the order of the column numbers, so a new column needs its text at
        // the same position.
        static const char* const captions[kColumns] = {"文件路径", "文件名称", "文件大小", "文件类型",
                                                       "创建时间", "修改时间", "文件MD5",  "分辨率"};
        return tr(captions[iSection]);
    }
    if (iRole == Qt::ToolTipRole && iSection == PathColumn)
        return tr("按所选的分组顺序排列各组，组内按路径");
    return QVariant();
}

void ResultModel::release()
{
    // The count goes down first, even in an empty model, so that holds stay balanced. With two
    // holds nested, the first release takes m_iHolds from 2 to 1 and says nothing; the second
    // reaches 0 and signals. An empty model has no first and last row to name.
    if (--m_iHolds > 0 || m_groups.empty())
        return;
    // One change for the whole tree: the view repaints what it shows.
    emit dataChanged(index(0, 0), index(groupCount() - 1, kColumns - 1), {Qt::CheckStateRole});
    emit ticksChanged();
}

// Must run after groups are reordered or taken out, and before any index is made from them:
// parent() and indexOf() trust iRow.
void ResultModel::renumber()
{
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i]->iRow = int(i);
}

void ResultModel::appendGroups(std::vector<std::unique_ptr<ResultGroup>> groups)
{
    if (groups.empty())
        return;
    const int iFirst = groupCount();
    // Qt wants the range announced before the rows exist, with its last row included: three groups
    // added to five are rows 5 to 7.
    beginInsertRows(QModelIndex(), iFirst, iFirst + int(groups.size()) - 1);
    for (auto& pGroup : groups) {
        // The sums and the tick are ready before endInsertRows(), when the view may begin to ask
        // for them.
        pGroup->refresh();
        pGroup->updateCheck();
        // Read before the push_back, so the count so far is this group's own row.
        pGroup->iRow = groupCount();
        m_groups.push_back(std::move(pGroup));
    }
    endInsertRows();
}

void ResultModel::clear()
{
    // The reset makes Qt drop all persistent indexes, which would otherwise go on pointing at
    // groups destroyed here.
    beginResetModel();
    m_groups.clear();
    m_listTitleColumns.clear();
    endResetModel();
}

// Takes out the files for which done holds, then each group left with fewer than two rows. Done
// may be asked about the same record several times, so its answer must not change during the call.
void ResultModel::removeFiles(const std::function<bool(const CFileInfo*)>& done)
{
    // One change of layout for the view, which keeps what it had expanded, hidden and current
    // of the rows that stay; removing rows one by one made it lay out every row again for each.
    emit layoutAboutToBeChanged();
    // Read after the signal, because a view or proxy may make its persistent indexes in answer to
    // it, and before any row moves.
    const QModelIndexList listFrom = persistentIndexList();
    const std::vector<Place> places = placesOf(listFrom);
    std::vector<std::unique_ptr<ResultGroup>> kept;
    std::vector<std::unique_ptr<ResultGroup>> gone; // until no index points at them
    kept.reserve(m_groups.size());
    for (auto& pGroup : m_groups) {
        auto& files = pGroup->files;
        if (pGroup->pOtherNames)
            pGroup->dropNames(done);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&done](const ResultFile& file) { return done(file.pFileInfo); }),
                    files.end());
        // A group needs two files to compare: of three files with two done, the one left goes with
        // its group. The test falls on the groups done did not touch as well.
        if (files.size() < 2) {
            gone.push_back(std::move(pGroup));
            continue;
        }
        pGroup->refresh();
        pGroup->updateCheck();
        kept.push_back(std::move(pGroup));
    }
    m_groups = std::move(kept);
    // Before indexesOf, which makes the new indexes from iRow.
    renumber();
    std::unordered_set<const ResultGroup*> setGone;
    for (const auto& pGroup : gone)
        setGone.insert(pGroup.get());
    changePersistentIndexList(listFrom, indexesOf(places, setGone));
    emit layoutChanged();
}

// Notes each index by its group, record and column. Those stay the same through a sort, while row
// numbers do not.
std::vector<ResultModel::Place> ResultModel::placesOf(const QModelIndexList& listIndexes) const
{
    std::vector<Place> places;
    places.reserve(size_t(listIndexes.size()));
    for (const QModelIndex& index : listIndexes)
        places.push_back({groupOf(index), fileOf(index), index.column()});
    return places;
}

QModelIndexList ResultModel::indexesOf(const std::vector<Place>& places,
                                       const std::unordered_set<const ResultGroup*>& setGone) const
{
    QModelIndexList listTo;
    listTo.reserve(qsizetype(places.size()));
    for (const Place& place : places) {
        if (!place.pGroup || setGone.count(place.pGroup) > 0) {
            // A lost place still gets an entry, an invalid index: changePersistentIndexList pairs
            // the old and new lists by position, so leaving one out would shift all that follow.
            listTo.append(QModelIndex());
        } else if (!place.pFile) {
            listTo.append(indexOf(*place.pGroup, place.iColumn));
        } else {
            const auto& files = place.pGroup->files;
            const auto it = std::find_if(files.begin(), files.end(), [&place](const ResultFile& file) {
                return file.pFileInfo == place.pFile;
            });
            listTo.append(it == files.end() ? QModelIndex()
                                            : indexOf(*place.pGroup, int(it - files.begin()), place.iColumn));
        }
    }
    return listTo;
}

// Whether a comes before b in the chosen order. The numbers run largest first, and whatever is
// equal falls back to iFound, the order of the search. Example: of two groups freeing 40 and 10
// bytes, FreeSpace puts the 40 first; both freeing 40, the lower iFound leads.
bool ResultModel::groupBefore(const ResultGroup& a, const ResultGroup& b, Order eOrder)
{
    switch (eOrder) {
    case FreeSpace:
        if (a.iFreeable != b.iFreeable)
            return a.iFreeable > b.iFreeable;
        break;
    case Size:
        if (a.iLargest != b.iLargest)
            return a.iLargest > b.iLargest;
        break;
    case Files:
        if (a.iFiles != b.iFiles)
            return a.iFiles > b.iFiles;
        return groupBefore(a, b, FreeSpace); // of as many files, the larger first
    case Name: {
        const CFileInfo* pA = firstFile(a);
        const CFileInfo* pB = firstFile(b);
        // If either group has no files there is no name to compare, and iFound decides.
        if (pA && pB) {
            if (const int c = pA->strFileName.compare(pB->strFileName, Qt::CaseInsensitive))
                return c < 0;
        }
        break;
    }
    case Found:
        break;
    }
    return a.iFound < b.iFound;
}

// Orders groups by a clicked column. The path column stands for the order chosen in eOrder; for
// text columns a group is judged by its first file, and for times by the earliest among its files.
bool ResultModel::groupBefore(const ResultGroup& a, const ResultGroup& b, int iColumn, Order eOrder)
{
    const CFileInfo* pA = firstFile(a);
    const CFileInfo* pB = firstFile(b);
    int c = 0;
    switch (iColumn) {
    case PathColumn:
        return groupBefore(a, b, eOrder);
    case NameColumn:
        return groupBefore(a, b, Name);
    case SizeColumn:
        // Smaller first: the header's arrow reads as it does for the files.
        c = compareValues(a.iLargest, b.iLargest);
        break;
    case TypeColumn:
        if (pA && pB)
            c = pA->fileType().compare(pB->fileType(), Qt::CaseInsensitive);
        break;
    case CreatedColumn:
    case ModifiedColumn: {
        const auto pTime = iColumn == CreatedColumn ? &CFileInfo::iCreationTime : &CFileInfo::iLastWriteTime;
        c = compareValues(earliest(a, pTime), earliest(b, pTime));
        break;
    }
    case DigestColumn:
        if (pA && pB)
            c = pA->strFullMD5.compare(pB->strFullMD5);
        break;
    // The resolution column has no comparison of its own, so its groups fall back to iFound.
    default:
        break;
    }
    return c != 0 ? c < 0 : a.iFound < b.iFound;
}

bool ResultModel::fileBefore(const CFileInfo& a, const CFileInfo& b, int iColumn)
{
    int c = 0;
    switch (iColumn) {
    case NameColumn:
        c = a.strFileName.compare(b.strFileName, Qt::CaseInsensitive);
        break;
    case SizeColumn:
        c = compareValues(a.iFileSize, b.iFileSize);
        break;
    case TypeColumn:
        c = a.fileType().compare(b.fileType(), Qt::CaseInsensitive);
        break;
    case CreatedColumn:
        c = compareValues(a.iCreationTime, b.iCreationTime);
        break;
    case ModifiedColumn:
        c = compareValues(a.iLastWriteTime, b.iLastWriteTime);
        break;
    case DigestColumn:
        c = a.strFullMD5.compare(b.strFullMD5);
        break;
    // The path and resolution columns have no case above and are ordered by folder and name alone.
    default:
        break;
    }
    // Equal in the column: by folder, then name, as the search lists them.
    if (c == 0)
        c = a.strFilePath.compare(b.strFilePath, Qt::CaseInsensitive);
    if (c == 0)
        c = a.strFileName.compare(b.strFileName, Qt::CaseInsensitive);
    // Names that differ only in case count as equal; the stable sort then leaves them in the order
    // they had.
    return c < 0;
}

void ResultModel::sortGroups(int iColumn, Qt::SortOrder eSortOrder, Order eOrder)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Where each index the view holds on to (expanded, hidden, current) points, by group and record.
    const QModelIndexList listFrom = persistentIndexList();
    const std::vector<Place> places = placesOf(listFrom);

    // Descending swaps the arguments and does not negate the result: negated, two equal rows would
    // each come before the other, which std::stable_sort does not allow. The swap turns the ties
    // round too, so equal groups then run from the highest iFound down.
    const bool bDescending = eSortOrder == Qt::DescendingOrder;
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [=](const std::unique_ptr<ResultGroup>& a, const std::unique_ptr<ResultGroup>& b) {
                         return bDescending ? groupBefore(*b, *a, iColumn, eOrder)
                                            : groupBefore(*a, *b, iColumn, eOrder);
                     });
    for (auto& pGroup : m_groups) {
        std::stable_sort(pGroup->files.begin(), pGroup->files.end(),
                         [=](const ResultFile& a, const ResultFile& b) {
                             return bDescending ? fileBefore(*b.pFileInfo, *a.pFileInfo, iColumn)
                                                : fileBefore(*a.pFileInfo, *b.pFileInfo, iColumn);
                         });
    }
    renumber();

    // A sort removes no group, so the set of gone ones is empty and each place finds its row
    // again.
    changePersistentIndexList(listFrom, indexesOf(places, {}));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
