#pragma once

#include "record/CFolderHandle.h"
#include "record/CScratchFile.h"

#include <QString>

// The file a store ends up in (./twinsift.db), written under a scratch name beside it and
// renamed over it only when complete, so that a store that fails half-way (a full disk, a
// stopped search) never replaces a good one; the leftovers of a run killed while writing are
// removed first. A file never put in place is removed when the object goes.
class CStoreFile
{
public:
    CStoreFile() = default;
    CStoreFile(const CStoreFile&) = delete;
    CStoreFile& operator=(const CStoreFile&) = delete;
    ~CStoreFile();

    // Makes the scratch file for strFile; 0, or -1 with the reason in error().
    int create(const QString& strFile);
    // The file to write, by path, until commit().
    QString scratchPath() const;
    // Gives the scratch file the store's name; 0, or -1 with the reason in error().
    int commit();

    const QString& file() const { return m_strFile; }
    const QString& error() const { return m_strError; }

private:
    QString m_strFile;
    QString m_strError;
    // The folder is declared first: the scratch file is removed through it.
    CFolderHandle m_folder;
    CScratchFile m_scratch;
};
