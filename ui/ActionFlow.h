#pragma once

#include "actions/CActionJournal.h"
#include "actions/CActionPlan.h"
#include "actions/CActionReport.h"
#include "actions/CFileAction.h"

#include <QCoreApplication>

class CActionWork;
class CProtectedFolders;
class QWidget;
class ResultModel;

// A file action between the plan and the report: the questions asked before it (every group
// fully ticked, then the action itself) and the work on a thread of its own behind a progress
// dialog that can stop it after the current file.
class ActionFlow
{
    Q_DECLARE_TR_FUNCTIONS(ActionFlow)

public:
    // Questions and progress open over pParent; pBusy is disabled while the files are handled
    // (the rows point at the records the work reads).
    ActionFlow(QWidget* pParent, QWidget* pBusy);

    // How the window's remembered choices shape an action.
    struct Choices
    {
        bool bKeepStructure = false; // a move or copy keeps the folders below listRoots
        bool bRemoveEmptied = false; // folders left empty go (not for a copy)
        bool bCompareBytes = false;  // a delete compares every file byte for byte
        bool bAlike = false;         // the groups are pictures alike, the reference listed first
    };
    // Fills a plan (made with its kind and target) with the rows' groups and their ticks, read
    // before anything is asked or touched.
    static void fillPlan(CActionPlan& plan, const ResultModel& model, const CProtectedFolders& folders,
                         const QStringList& listRoots, const Choices& choices);
    // Every question before the action: all of some groups ticked, then the action's own, the
    // plan built between them. False when the user cancels or nothing is left to do.
    bool ask(CActionPlan& plan, bool bContentCompared);

    // Carries the plan out and returns its report; a trash or move is written to a new undo
    // journal as it goes.
    CActionReport run(const CActionPlan& plan);
    // "撤销上次处理" of the action a journal holds: what it will do, asked.
    bool confirmUndo(const CActionJournal::Contents& contents);
    // Runs work of that kind (the verb of its progress) and returns its report.
    CActionReport run(CActionWork& work, CFileAction::Kind kind);

private:
    // Keep one copy in each fully ticked group, or (a second, separate choice) remove them all;
    // false when the user cancels.
    bool askAllTicked(CFileAction::Kind kind, int iGroups, bool bAlike, CActionPlan::AllTicked& allTicked);
    // The action's own question, with what it takes and frees; copies ask nothing.
    bool confirmPlan(const CActionPlan& plan, bool bContentCompared);

    QWidget* m_pParent;
    QWidget* m_pBusy;
};
