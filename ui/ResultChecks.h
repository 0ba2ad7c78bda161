#pragma once

#include <QSignalBlocker>
#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;
class ResultTotals;

// The ticks of the result tree: a group row's state follows its files (partly ticked when some
// are), and a tick on a group row goes to each of its files. Protected files never take a tick,
// so a group's state counts its other files.
namespace ResultChecks {

// Ticks or unticks a row and every row below it; a group's own state is then worked out from
// its files.
void setChecked(QTreeWidgetItem* pItem, bool bChecked);
// Works a group row's state out from its files; a group without files is left as it is.
void updateGroup(QTreeWidgetItem* pGroup);
// The state the parent of pItem should show, from pItem and its siblings.
Qt::CheckState siblingState(QTreeWidgetItem* pItem);
// Works out the state of every row above pItem.
void updateParents(QTreeWidgetItem* pItem);

// Check states set by the program: the tree's model sends no change signals meanwhile, so the
// propagation handler (reached through itemChanged) stands aside and the view does not look
// for each changed row among all rows; the view repaints once when the hold ends, and the
// totals are counted again. Only check states may change under it: rows added or removed
// must reach the view.
class CheckHold
{
public:
    CheckHold(QTreeWidget* pTree, ResultTotals* pTotals);
    ~CheckHold();
    CheckHold(const CheckHold&) = delete;
    CheckHold& operator=(const CheckHold&) = delete;

private:
    QTreeWidget* m_pTree;
    ResultTotals* m_pTotals;
    QSignalBlocker m_blocker;
};

} // namespace ResultChecks
