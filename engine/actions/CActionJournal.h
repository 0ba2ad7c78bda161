#pragma once

#include "actions/CFileAction.h"
#include "record/CFileId.h"
#include "record/CFileTime.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

struct CFileStat;

// What a trash or a move did, file by file, so that it can be undone: a text file per action
// in the user's data folder (twinsift/undo), one line per file written through to the system
// as soon as that file has gone, so that a program killed in the middle leaves the journal of
// what it did. The newest kKept journals are kept; the oldest goes when a new one is finished.
//
// The first line says what the action was and when; each further line is one file: where it
// was, where it went, the trash's record of it (when it went to the trash), which file it is
// there (device, inode, size, modification and status-change times), the folder it came from
// (device, inode, mode, owner, group, and the device and inode of the folder above it) and the
// folder it went to (device and inode), all separated by tabs, the paths as their bytes
// percent-encoded. A line cut short by a crash is ignored.
//
// A journal is read back as a stranger's file: the folder must be the user's own, no link,
// writable by no one else, and so must each journal; the undo (CUndoRunner) then proves every
// line against the disk before it acts on it.
class CActionJournal
{
public:
    static constexpr int kKept = 10;

    struct Entry
    {
        QString strFrom;      // the file's path before the action
        QString strTo;        // its path after it
        QString strTrashInfo; // the trash's .trashinfo of it; empty after a move
        CFileId id;           // the file at strTo, as it was right after the action
        qint64 iSize = 0;
        CFileTime lastWrite;
        CFileTime statusChange;
        // The folder the file came from, to prove it again (and to make it again, with its
        // mode and owner, in the folder above it, when the action removed it as emptied).
        CFileId fromFolder;
        int iFromMode = 0;
        quint32 iFromOwner = 0;
        quint32 iFromGroup = 0;
        CFileId fromParent;
        // The folder the file went to: the trash's files/ or the move's target.
        CFileId toFolder;

        // Whether a file found at strTo now is the one the action put there, unchanged.
        bool matches(const CFileStat& now) const;
    };

    // A folder an action removed once empty, to make it again as it was, in the folder above it,
    // when files go back into it (a folder holding only folders has no file's line to say it).
    struct Folder
    {
        QString strPath;
        int iMode = 0;
        quint32 iOwner = 0;
        quint32 iGroup = 0;
        CFileId parent;
    };

    CActionJournal() = default;
    CActionJournal(const CActionJournal&) = delete;
    CActionJournal& operator=(const CActionJournal&) = delete;
    ~CActionJournal();

    // The folder of the journals; empty when the account has no data folder.
    static QString folder();
    // Why the journals' folder cannot be trusted (a link, another user's, writable by others);
    // empty when it can, or when it is not there yet.
    static QString folderProblem();
    // The journals there, newest first.
    static QStringList list();

    // Starts the journal of a new action; false (with errorString) when it cannot be written.
    bool begin(CFileAction::Kind kind);
    // One file that has gone; false when the line could not be written.
    bool add(const Entry& entry);
    // One folder about to be removed; false when the line could not be written.
    bool add(const Folder& folder);
    // Waits for the disk and closes; a journal of no file is removed.
    void finish();
    const QString& path() const { return m_strPath; }
    int entryCount() const { return m_iEntries; }
    QString errorString() const { return m_strError; }

    // A journal read back.
    struct Contents
    {
        CFileAction::Kind kind = CFileAction::Trash;
        QDateTime when;
        QList<Entry> listEntries;
        QList<Folder> listFolders;
    };
    // False, with the reason, when the file cannot be read, is not a journal of this version,
    // or is not the user's own in the user's own folder.
    static bool read(const QString& strPath, Contents& contents, QString* pError = nullptr);
    // Writes contents over the journal at strPath (through a new file renamed into place), or
    // removes it when no entry is left; false on failure.
    static bool rewrite(const QString& strPath, const Contents& contents);

private:
    static QByteArray headerLine(CFileAction::Kind kind, const QDateTime& when);
    static QByteArray entryLine(const Entry& entry);
    static QByteArray folderLine(const Folder& folder);
    bool writeLine(const QByteArray& line);
    // Removes the journals beyond the newest kKept.
    static void prune();

    QFile m_file;
    QString m_strPath;
    QString m_strError;
    int m_iEntries = 0;
};
