#pragma once

#include "actions/CActionJournal.h"
#include "actions/CActionReport.h"
#include "actions/CActionWork.h"
#include "record/CFileId.h"
#include "record/CFolderHandle.h"

#include <QHash>
#include <QString>

#include <memory>

// Undoes a trash or a move from its journal, newest file first: each file goes back to where
// it was, from the trash (whose record of it is removed then) or from the move's target.
// Every line is proven before it is acted on, as input from a stranger: the file must be, by
// identity and unchanged, in the trash's files/ folder or the target the line names, that
// folder proven by its recorded identity; a trash line's record must be that trash's
// info/<name>.trashinfo; the folder it goes back to must be the recorded one (a link or
// another folder in its place is refused), or, when the action removed it as emptied, it is
// made again with its recorded mode and owner in a folder above it proven the same way. A
// disk that is not mounted is said so, and nothing is made in its mount point. Nothing is
// overwritten: a name that exists again at the old place is a clash and the file stays where
// it is. When done, the journal goes; a cancelled undo keeps the files it did not begin.
class CUndoRunner : public CActionWork
{
public:
    explicit CUndoRunner(const QString& strJournal);

    // Reads the journal; false, with the reason, when it cannot be read or trusted.
    bool load(QString* pError = nullptr);
    const CActionJournal::Contents& contents() const { return m_contents; }

    void run() override;
    int fileCount() const override { return int(m_contents.listEntries.size()); }
    const CActionReport& report() const override { return m_report; }

private:
    CFileOpResult restore(const CActionJournal::Entry& entry);
    // The folder a file goes back to, proven or made again (see above).
    std::shared_ptr<const CFolderHandle> backFolder(const QString& strFolder, const CFileId& id,
                                                    CFileOpResult& result, int iDepth = 0);

    QString m_strJournal;
    CActionJournal::Contents m_contents;
    CActionReport m_report{CFileAction::Restore};
    QHash<CFileId, std::shared_ptr<const CFolderHandle>> m_hashFolders; // by recorded identity
    // How to make each folder the files came from again: the mode, owner and folder above of
    // a line from it, or the folder's own line.
    QHash<QString, CActionJournal::Folder> m_hashFolderFacts;
};
