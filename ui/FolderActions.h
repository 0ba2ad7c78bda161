#pragma once

#include "actions/CActionReport.h"
#include "actions/CFileAction.h"
#include "actions/CProtectedFolders.h"

#include <QCoreApplication>

class FolderResultModel;
class QWidget;

// Acting on the ticked folders of a folder search, as wholes: the plan (CFolderPlan), the
// question with what it takes, frees and leaves alone, the work behind ActionFlow's progress,
// and the report, which names the folders refused and why.
class FolderActions
{
    Q_DECLARE_TR_FUNCTIONS(FolderActions)

public:
    // Trash, delete or move (into strTarget); false when nothing was done (nothing could be
    // taken, or the user said no), *pReport the report otherwise.
    static bool act(QWidget* pParent, QWidget* pBusy, const FolderResultModel& model, CFileAction::Kind kind,
                    const QString& strTarget, const CProtectedFolders& folders, bool bCompareBytes,
                    CActionReport* pReport);
};
