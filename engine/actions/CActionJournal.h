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
// was, where it went, the trash's record of it (when it went to the trash), and which file it
// is there (device, inode, size, modification and status-change times), all separated by
// tabs, the paths as their bytes percent-encoded. A line cut short by a crash is ignored.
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

        // Whether a file found at strTo now is the one the action put there, unchanged.
        bool matches(const CFileStat& now) const;
    };

    CActionJournal() = default;
    CActionJournal(const CActionJournal&) = delete;
    CActionJournal& operator=(const CActionJournal&) = delete;
    virtual ~CActionJournal();

    // The folder of the journals; empty when the account has no data folder.
    static QString folder();
    // The journals there, newest first.
    static QStringList list();

    // Starts the journal of a new action; false (with errorString) when it cannot be written.
    bool begin(CFileAction::Kind kind);
    // One file that has gone; false when the line could not be written.
    bool add(const Entry& entry);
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
    };
    // False when the file cannot be read or is not a journal.
    static bool read(const QString& strPath, Contents& contents);
    // Writes contents over the journal at strPath (through a new file renamed into place), or
    // removes it when no entry is left; false on failure.
    static bool rewrite(const QString& strPath, const Contents& contents);

private:
    static QByteArray headerLine(CFileAction::Kind kind, const QDateTime& when);
    static QByteArray entryLine(const Entry& entry);
    // Removes the journals beyond the newest kKept.
    static void prune();

    QFile m_file;
    QString m_strPath;
    QString m_strError;
    int m_iEntries = 0;
};
