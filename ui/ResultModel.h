#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class CFileInfo;

// One file of a group: its record, its tick, and whether it lies in a protected folder (then
// it never takes a tick, whoever sets it: a click, a rule or its group).
struct ResultFile
{
    CFileInfo* pFileInfo; // the search's, or the window's copy of it
    Qt::CheckState eCheck = Qt::Unchecked;
    bool bProtected = false;
    // A picture of the picture search: its pixel size and its distance to the group's
    // reference (the group's first picture); -1 for a file of any other search.
    qint16 iDistance = -1;
    int iWidth = 0;
    int iHeight = 0;
};

// A group of the result: its title (the search's text for it), its files, and what it holds,
// worked out from them by refresh(): the files, their size, and the space that removing all
// but one would free. Its tick follows its files (partly ticked when some are); protected
// files do not count.
struct ResultGroup
{
    // The title as given; once the search has gone, null, and made when shown from the record it
    // was made from (ResultModel::setTitleColumns): twelve thousand titles are 3 MB of text.
    QString strTitle;
    const CFileInfo* pTitleFile = nullptr;
    int iFound = 0;       // the order in which the search found it
    int iRow = 0;         // its row in the model
    bool bHidden = false; // the filter hides it
    Qt::CheckState eCheck = Qt::Unchecked;
    std::vector<ResultFile> files;
    int iFiles = 0;
    qint64 iBytes = 0;
    qint64 iLargest = 0;
    qint64 iFreeable = 0; // removing every file but the largest (freedBy each)
    // The other names (hard links) of the files shown, each shown with its file (the row of
    // the same identity): one file is one row. Null while there are none.
    std::unique_ptr<std::vector<CFileInfo*>> pOtherNames;
    // A group of the picture search: its reference picture (the one the others are alike to).
    const CFileInfo* pReference = nullptr;
    // Shown while the search runs, as it found the files (copies of their records): no file
    // takes a tick, and the search's groups take its place when it ends. bDigestPending: the
    // files' digest was still being computed.
    bool bFound = false;
    bool bDigestPending = false;

    // Adds the files of a search's group, names of one file as one row, unless all of them are
    // names of one file (shown to tidy the names, each its own row).
    void addFiles(const QList<CFileInfo*>& listFiles);
    // Drops the other names done() holds for; a row whose own name is done takes one left.
    void dropNames(const std::function<bool(const CFileInfo*)>& done);
    // A file row's names: its own first, then its other names.
    QList<const CFileInfo*> namesOf(const ResultFile& file) const;
    int otherNameCount(const ResultFile& file) const;
    // What removing the row's names frees: its size where they are all the names its file has.
    qint64 freedBy(const ResultFile& file) const;

    // Works the summary out again from the files; after files were added or removed.
    void refresh();
    // Works the group's tick out from its files; a group without files is left as it is.
    void updateCheck();
    // Sets a file's tick; a protected file refuses one. The group's own tick is the caller's.
    void setFileCheck(int i, Qt::CheckState eCheck);
    // Ticks or unticks every file, then the group.
    void setChecked(bool bChecked);
    int tickedFiles() const;
};

// The result tree's model: groups at the top, their files below. It keeps per row only what
// the tree needs (a record pointer and a tick), makes every text when the view asks, and sorts
// and ticks in place; the view keeps what is expanded, current and hidden.
//
// Ticks the program sets go under a Hold: no change is announced for each, and when the last
// hold ends the view repaints once and ticksChanged() says so. A click on a box goes through
// setData: a group's tick goes to its files, a file's tick changes its group's.
class ResultModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The item data role under which a file row gives its CFileInfo* (column 0).
    static constexpr int FileInfoRole = Qt::UserRole + 10;
    // The columns, in the order the view shows them; the first carries the ticks.
    enum Column
    {
        PathColumn = 0, // a group's title, a file's folder
        NameColumn,     // what a group holds, a file's name
        SizeColumn,
        TypeColumn,
        CreatedColumn,
        ModifiedColumn,
        DigestColumn,
        ResolutionColumn, // a picture's pixel size ("分辨率"), shown for the picture search
        kColumns
    };
    // The orders of the first column, as kept in the settings.
    enum Order
    {
        FreeSpace = 0,
        Size,
        Files,
        Name,
        Found
    };

    explicit ResultModel(QObject* pParent = nullptr);
    ~ResultModel() override;

    QModelIndex index(int iRow, int iColumn, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int iRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int iRole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int iSection, Qt::Orientation orientation,
                        int iRole = Qt::DisplayRole) const override;

    int groupCount() const { return int(m_groups.size()); }
    ResultGroup& group(int iRow) { return *m_groups[size_t(iRow)]; }
    const ResultGroup& group(int iRow) const { return *m_groups[size_t(iRow)]; }
    // The group of a row, or of a file row's parent; null for an invalid index.
    ResultGroup* groupOf(const QModelIndex& index) const;
    // The record of a file row; null for a group row.
    static CFileInfo* fileOf(const QModelIndex& index);
    QModelIndex indexOf(const ResultGroup& group, int iColumn = 0) const;
    QModelIndex indexOf(const ResultGroup& group, int iFile, int iColumn) const;

    // A group's title as the search made it (exact figures: exports keep it so), or as the
    // tree shows it, with sizes in units where it is made from the group's file.
    QString title(const ResultGroup& group, bool bSizeInUnits = false) const;
    // What a file row of several names is: their number, and the paths of those in the row.
    static QString namesText(const ResultGroup& group, const ResultFile& file);
    // The search's columns, with which titles are made from pTitleFile.
    void setTitleColumns(const QStringList& listColumns) { m_listTitleColumns = listColumns; }
    // Groups join at the end, all in one insertion (summaries worked out).
    void appendGroups(std::vector<std::unique_ptr<ResultGroup>> groups);
    void clear();
    // Drops the files done() holds for, then the groups left with fewer than two files, in one
    // change of layout: the indexes the view keeps of the rows left stay theirs.
    void removeFiles(const std::function<bool(const CFileInfo*)>& done);

    // Sorts the groups by a column (the first column by eOrder) and the files inside each by it,
    // the same way; ties keep the order the search found them in.
    void sortGroups(int iColumn, Qt::SortOrder eSortOrder, Order eOrder);

    class Hold
    {
    public:
        explicit Hold(ResultModel* pModel) : m_pModel(pModel) { ++m_pModel->m_iHolds; }
        ~Hold() { m_pModel->release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ResultModel* m_pModel;
    };

signals:
    // Ticks changed: after a click, or when the program's hold on them ended.
    void ticksChanged();

private:
    // What an index points at, by group and record, to find it again after rows moved.
    struct Place
    {
        ResultGroup* pGroup;
        const CFileInfo* pFile; // null for a group row
        int iColumn;
    };
    std::vector<Place> placesOf(const QModelIndexList& listIndexes) const;
    // The indexes of those places now; none for a place in a group of setGone or a file gone.
    QModelIndexList indexesOf(const std::vector<Place>& places,
                              const std::unordered_set<const ResultGroup*>& setGone) const;
    void release();
    // Whether group a comes before group b in a column (eOrder for the first).
    static bool groupBefore(const ResultGroup& a, const ResultGroup& b, int iColumn, Order eOrder);
    static bool groupBefore(const ResultGroup& a, const ResultGroup& b, Order eOrder);
    static bool fileBefore(const CFileInfo& a, const CFileInfo& b, int iColumn);
    QVariant groupData(const ResultGroup& group, int iColumn, int iRole) const;
    QVariant fileData(const ResultGroup& group, const ResultFile& file, int iColumn, int iRole) const;
    void renumber();

    std::vector<std::unique_ptr<ResultGroup>> m_groups;
    QStringList m_listTitleColumns;
    int m_iHolds = 0;
};
