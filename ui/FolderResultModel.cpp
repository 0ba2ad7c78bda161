/*
 * Serves the folder groups found as a tree of two levels: groups on top, and under each its member
 * folders followed by the places where copies lie. An index holds only row numbers, no pointer, so
 * it means something only as long as the groups stay as they are. addGroup() copies the file
 * records a group points to, and the copies live until clear(). In each Row, ticks and locked run
 * beside listMembers, entry for entry, and a locked folder is never ticked; code that changes one
 * of the three has to keep this true.
 */
#include "FolderResultModel.h"

#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QBrush>
#include <QDir>

namespace {
constexpr quintptr kGroupRow = 0; // internal id of a group row; a child's is its group + 1
} // namespace

FolderResultModel::FolderResultModel(QObject* pParent) : QAbstractItemModel(pParent) {}

// Destroying the unique_ptr records needs CFileInfo as a complete type, which it is here.
FolderResultModel::~FolderResultModel() = default;

// Gives the model's own copy of a record, made the first time its pointer is seen and found again
// in m_hashOwn after that, so a file named in several lists or groups is copied once. The key is
// the address alone: between two calls of clear(), one address has to mean one record.
CFileInfo* FolderResultModel::own(const CFileInfo* pRecord)
{
    const auto it = m_hashOwn.constFind(pRecord);
    if (it != m_hashOwn.constEnd())
        return *it;
    // Held by pointer, so the addresses given out stay good while m_records grows.
    m_records.push_back(std::make_unique<CFileInfo>(*pRecord));
    m_hashOwn.insert(pRecord, m_records.back().get());
    return m_records.back().get();
}

// Members come first, copies after them: with 2 members and 3 copies there are 5 rows, and row 3
// is listCopies[1].
int FolderResultModel::childCount(const Row& row)
{
    return int(row.group.listMembers.size() + row.group.listCopies.size());
}

bool FolderResultModel::isProtected(const CFolderGroup::Member& member) const
{
    // Both directions count: a folder under a protected one, and a folder with a protected one
    // inside it, which acting on the whole would take along.
    return m_protected.coversFolder(member.folder.strPath) || m_protected.liesIn(member.folder.strPath);
}

void FolderResultModel::addGroup(const CFolderGroup& group)
{
    Row row;
    row.group = group;
    for (CFolderGroup::Member& member : row.group.listMembers) {
        // The references write the new pointers into the row's copy of the group; the caller's
        // group keeps its own.
        for (CFileInfo*& pFile : member.listFiles)
            pFile = own(pFile);
        for (QList<CFileInfo*>& listCopies : member.listCopiesOf) {
            for (CFileInfo*& pCopy : listCopies)
                pCopy = own(pCopy);
        }
        row.ticks.push_back(Qt::Unchecked);
        row.locked.push_back(isProtected(member));
    }
    // The row is finished before it goes in, because listeners to rowsInserted ask for its
    // children and ticks at once.
    const int iRow = int(m_groups.size());
    beginInsertRows(QModelIndex(), iRow, iRow);
    m_groups.push_back(std::move(row));
    endInsertRows();
}

void FolderResultModel::clear()
{
    beginResetModel();
    // Groups go before the records they point to. The hash goes with the records, or own() would
    // later hand out a pointer to a deleted one.
    m_groups.clear();
    m_hashOwn.clear();
    m_records.clear();
    endResetModel();
}

void FolderResultModel::setProtected(const CProtectedFolders& folders)
{
    m_protected = folders;
    for (Row& row : m_groups) {
        for (int m = 0; m < row.group.listMembers.size(); ++m) {
            row.locked[size_t(m)] = isProtected(row.group.listMembers[m]);
            // A tick taken away here does not come back when the protection is lifted.
            if (row.locked[size_t(m)])
                row.ticks[size_t(m)] = Qt::Unchecked;
        }
    }
    // With no groups there is no index to name, but ticksChanged() still goes out.
    if (!m_groups.empty())
        emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, kColumns - 1));
    emit ticksChanged();
}

QModelIndex FolderResultModel::index(int iRow, int iColumn, const QModelIndex& parent) const
{
    if (iRow < 0 || iColumn < 0 || iColumn >= kColumns)
        return QModelIndex();
    if (!parent.isValid())
        return iRow < int(m_groups.size()) ? createIndex(iRow, iColumn, kGroupRow) : QModelIndex();
    // Only group rows have children, so a parent that is itself a child gives an invalid index.
    if (parent.internalId() != kGroupRow || iRow >= childCount(m_groups[size_t(parent.row())]))
        return QModelIndex();
    // The children of group 2 carry the id 3, and parent() takes the 1 off again; the 0 stays free
    // for group rows.
    return createIndex(iRow, iColumn, quintptr(parent.row()) + 1);
}

QModelIndex FolderResultModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kGroupRow)
        return QModelIndex();
    // Column 0, matching rowCount(), which gives children to that column alone.
    return createIndex(int(index.internalId() - 1), 0, kGroupRow);
}

int FolderResultModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != kGroupRow || parent.column() != 0)
        return 0;
    return childCount(m_groups[size_t(parent.row())]);
}

int FolderResultModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QVariant FolderResultModel::headerData(int iSection, Qt::Orientation orientation, int iRole) const
{
    if (orientation != Qt::Horizontal || iRole != Qt::DisplayRole)
        return QVariant();
    switch (iSection) {
    case PathColumn:
        return tr("目录");
    case FilesColumn:
        return tr("文件数");
    case SizeColumn:
        return tr("大小");
    default:
        return QVariant();
    }
}

// Tells the three kinds of row apart in turn: a group by its id, a place of copies by a row number
// past the members, and what remains is a member.
QVariant FolderResultModel::data(const QModelIndex& index, int iRole) const
{
    if (!index.isValid())
        return QVariant();
    if (index.internalId() == kGroupRow) {
        const CFolderGroup& group = m_groups[size_t(index.row())].group;
        if (index.column() == PathColumn && (iRole == Qt::DisplayRole || iRole == Qt::ToolTipRole))
            return group.title();
        return QVariant();
    }
    const Row& row = m_groups[size_t(index.internalId() - 1)];
    const int iMembers = int(row.group.listMembers.size());
    if (index.row() >= iMembers) {
        // Where a kept-elsewhere folder's files have their copies.
        const CFolderGroup::Copies& copies = row.group.listCopies[index.row() - iMembers];
        if (iRole == Qt::ForegroundRole)
            return QBrush(Qt::gray);
        if (iRole == Qt::DisplayRole || iRole == Qt::ToolTipRole) {
            if (index.column() == PathColumn)
                return tr("副本在 %1").arg(QDir::toNativeSeparators(copies.strPath));
            if (index.column() == FilesColumn)
                return tr("%1 个文件").arg(copies.iFiles);
        }
        return QVariant();
    }
    // Rows of copies have returned by now, so row numbers from here on are valid for ticks and
    // locked too.
    const CFolderGroup::Member& member = row.group.listMembers[index.row()];
    switch (iRole) {
    case Qt::DisplayRole:
        if (index.column() == PathColumn)
            return QDir::toNativeSeparators(member.folder.strPath);
        if (index.column() == FilesColumn)
            return tr("%1 个文件").arg(member.iFiles);
        if (index.column() == SizeColumn)
            return CSizeText::text(member.iBytes);
        return QVariant();
    case Qt::ToolTipRole:
        if (row.locked[size_t(index.row())])
            return tr("受保护的目录（或其中有受保护的目录）：不会被选中，也不会被处理");
        return index.column() == SizeColumn ? CSizeText::exact(member.iBytes)
                                            : QDir::toNativeSeparators(member.folder.strPath);
    case Qt::CheckStateRole:
        // A locked folder still shows its box, empty; flags() is what keeps the user from ticking
        // it.
        return index.column() == PathColumn ? QVariant(row.ticks[size_t(index.row())]) : QVariant();
    case Qt::ForegroundRole:
        return row.locked[size_t(index.row())] ? QVariant(QBrush(Qt::gray)) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags FolderResultModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() == kGroupRow || index.column() != PathColumn)
        return flags;
    const Row& row = m_groups[size_t(index.internalId() - 1)];
    // The row is checked against the members first, as locked has no entry for a row of copies.
    if (index.row() < row.group.listMembers.size() && !row.locked[size_t(index.row())])
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool FolderResultModel::setData(const QModelIndex& index, const QVariant& value, int iRole)
{
    // flags() lets through only an unlocked member in PathColumn, which also makes the access to
    // ticks below stay in range.
    if (iRole != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    Row& row = m_groups[size_t(index.internalId() - 1)];
    // Two states only: a partial check counts as unticked.
    row.ticks[size_t(index.row())] =
        Qt::CheckState(value.toInt()) == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticksChanged();
    return true;
}

// For a row of copies this is the folder the copies lie in; a group row has no folder and gives an
// empty string.
QString FolderResultModel::folderOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kGroupRow)
        return QString();
    const CFolderGroup& group = m_groups[size_t(index.internalId() - 1)].group;
    const int iMembers = int(group.listMembers.size());
    return index.row() < iMembers ? group.listMembers[index.row()].folder.strPath
                                  : group.listCopies[index.row() - iMembers].strPath;
}

// The pointers lead into m_groups, so they are to be used before groups are added or removed.
QList<const CFolderGroup::Member*> FolderResultModel::ticked() const
{
    QList<const CFolderGroup::Member*> listTicked;
    for (const Row& row : m_groups) {
        for (int m = 0; m < row.group.listMembers.size(); ++m) {
            if (row.ticks[size_t(m)] == Qt::Checked)
                listTicked.append(&row.group.listMembers[m]);
        }
    }
    return listTicked;
}

void FolderResultModel::setAllChecked(bool bChecked)
{
    for (Row& row : m_groups) {
        // Locked folders end up unticked whichever way bChecked goes.
        for (size_t m = 0; m < row.ticks.size(); ++m)
            row.ticks[m] = bChecked && !row.locked[m] ? Qt::Checked : Qt::Unchecked;
    }
    if (!m_groups.empty())
        emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, kColumns - 1));
    emit ticksChanged();
}

void FolderResultModel::removeFolders(const QSet<QString>& setGone)
{
    // A folder gone takes its row; a group of copies needs two folders left, a kept-elsewhere
    // group its one. A group whose copies lay in a folder gone says no more what it said: it
    // goes too, until a new search.
    const CProtectedFolders gone(QStringList(setGone.begin(), setGone.end()));
    // If the files of folder A have their copies in B and B is gone, A's group is stale although A
    // is still there.
    auto isStale = [&gone](const Row& row) {
        for (const CFolderGroup::Member& member : row.group.listMembers) {
            for (const QList<CFileInfo*>& listCopies : member.listCopiesOf) {
                for (const CFileInfo* pCopy : listCopies) {
                    if (gone.covers(*pCopy))
                        return true;
                }
            }
        }
        return false;
    };
    beginResetModel();
    // Done before any member is taken out, so the copies listed for members now gone are looked at
    // too. The records of dropped groups stay in m_records until clear(), since groups that remain
    // may share them.
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), isStale), m_groups.end());
    for (Row& row : m_groups) {
        // Backwards, so that a removal does not shift the members still to be looked at. All three
        // lists lose the same position and keep matching.
        for (int m = int(row.group.listMembers.size()) - 1; m >= 0; --m) {
            if (setGone.contains(row.group.listMembers[m].folder.strPath)) {
                row.group.listMembers.removeAt(m);
                row.ticks.erase(row.ticks.begin() + m);
                row.locked.erase(row.locked.begin() + m);
            }
        }
    }
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                  [](const Row& row) {
                                      // Of three copies, one gone leaves 2 and the group stays;
                                      // two gone leave 1 and it goes. A kept-elsewhere group goes
                                      // at 0.
                                      const qsizetype iNeeded =
                                          row.group.kind == CFolderGroup::KeptElsewhere ? 1 : 2;
                                      return row.group.listMembers.size() < iNeeded;
                                  }),
                   m_groups.end());
    endResetModel();
    // Ticks may have left with their rows, while those of the folders that remain are kept.
    emit ticksChanged();
}
