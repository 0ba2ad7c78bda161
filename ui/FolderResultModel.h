#pragma once

#include "actions/CProtectedFolders.h"
#include "grouping/CFolderGroup.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class CFileInfo;

// The folder search's results as a tree: each group, then its folders (ticked to act on them
// as wholes), and for a folder kept elsewhere the folders holding its copies (no tick). The
// groups keep copies of the records they point at, so that the search can go once it ended.
// A folder in a protected folder, or holding one, never takes a tick.
class FolderResultModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        PathColumn = 0, // a group's title, a folder's path
        FilesColumn,
        SizeColumn,
        kColumns
    };

    explicit FolderResultModel(QObject* pParent = nullptr);
    ~FolderResultModel() override;

    QModelIndex index(int iRow, int iColumn, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int iRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int iRole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int iSection, Qt::Orientation orientation,
                        int iRole = Qt::DisplayRole) const override;

    // A group of the search, its records copied.
    void addGroup(const CFolderGroup& group);
    void clear();
    void setProtected(const CProtectedFolders& folders);
    int groupCount() const { return int(m_groups.size()); }
    const CFolderGroup& group(int i) const { return m_groups[size_t(i)].group; }
    // The folder a row names (a group's folders, the folders of its copies); empty for a group row.
    QString folderOf(const QModelIndex& index) const;
    // The ticked folders, in tree order.
    QList<const CFolderGroup::Member*> ticked() const;
    void setAllChecked(bool bChecked);
    // Drops the folders acted on, and the groups that are no group without them.
    void removeFolders(const QSet<QString>& setGone);

signals:
    void ticksChanged();

private:
    struct Row
    {
        CFolderGroup group;
        std::vector<Qt::CheckState> ticks; // by member
        std::vector<bool> locked;          // by member: protected
    };
    bool isProtected(const CFolderGroup::Member& member) const;
    // The window's copy of a record of the search, one per record.
    CFileInfo* own(const CFileInfo* pRecord);
    // Rows below a group: its members, then (kept elsewhere) the folders of its copies.
    static int childCount(const Row& row);

    std::vector<Row> m_groups;
    std::vector<std::unique_ptr<CFileInfo>> m_records;
    QHash<const CFileInfo*, CFileInfo*> m_hashOwn; // the search's record, the window's copy
    CProtectedFolders m_protected;
};
