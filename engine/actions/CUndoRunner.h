#pragma once

#include "actions/CActionJournal.h"
#include "actions/CActionReport.h"
#include "actions/CActionWork.h"

#include <QString>

// Undoes a trash or a move from its journal, newest file first: each file goes back to where
// it was, from the trash (whose record of it is removed then) or from the move's target. Nothing
// is overwritten on the way back: a name that exists again at the old place is a clash and the
// file stays where it is; so does a file that is not, at its new place, the one the action put
// there (another file, or changed since). The old folder is made again when it is gone. When
// done, the journal goes; a cancelled undo keeps the files it did not begin, to undo them later.
class CUndoRunner : public CActionWork
{
public:
    explicit CUndoRunner(const QString& strJournal);

    // Reads the journal; false when it cannot be read.
    bool load();
    const CActionJournal::Contents& contents() const { return m_contents; }

    void run() override;
    int fileCount() const override { return int(m_contents.listEntries.size()); }
    const CActionReport& report() const override { return m_report; }

private:
    CFileOpResult restore(const CActionJournal::Entry& entry);

    QString m_strJournal;
    CActionJournal::Contents m_contents;
    CActionReport m_report{CFileAction::Restore};
};
