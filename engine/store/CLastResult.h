#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace SQLite {
class Database;
} // namespace SQLite

class CFileInfo;

// The groups of the last search as the window showed them, kept in the scan store beside its
// two tables so that the next start can show them again: ResultGroup holds each group's
// files in order, with the title and what the actions check a file against (identity, exact
// times), and SearchInfo says when the search ended and how it compared. A store without them
// (written by an older build, or by a search that failed) simply has no last result.
class CLastResult
{
public:
    struct Group
    {
        QString strTitle;
        QList<CFileInfo*> listFiles; // owned by the CLastResult
    };

    CLastResult() = default;
    CLastResult(const CLastResult&) = delete;
    CLastResult& operator=(const CLastResult&) = delete;
    ~CLastResult();

    // Adds the two tables to a store being written and fills them, in one transaction; throws
    // SQLite::Exception when the store cannot take them.
    static void write(SQLite::Database& store, const QList<QList<CFileInfo*>*>& groups,
                      const std::function<QString(CFileInfo*)>& title, bool bContentCompared);

    // What the store at that path says of its last search, without its rows: false when it
    // has none, or cannot be read (the reason in *pError; empty when there is simply none).
    bool peek(const QString& strStoreFile, QString* pError = nullptr);
    // The groups themselves; false with a reason when the store cannot be read.
    bool read(const QString& strStoreFile, QString* pError = nullptr);
    // Keeps only what this program could have written and what is still so on disk, since the
    // store is a file anyone may have put or edited in the folder: rows under the folders
    // listed now, with a known identity, in groups whose members agree in size and digest (a
    // search that did not compare content claims no digest). Then each file is looked up: one
    // gone or changed since (another file, size or time) leaves its group, and groups left with
    // fewer than two files go, and so do groups of names of one file alone unless
    // bNamesOfOneFile. uncheckable() counts the rows left out for the first reasons.
    void vet(const QStringList& listFolders, bool bNamesOfOneFile = false);
    int uncheckable() const { return m_iUncheckable; }

    QDateTime finished() const { return m_finished; }
    bool contentCompared() const { return m_bContentCompared; }
    int groupCount() const { return m_iGroups; }
    int fileCount() const { return m_iFiles; }
    const QList<Group>& groups() const { return m_listGroups; }

private:
    bool readInfo(SQLite::Database& store);
    void clear();

    QDateTime m_finished;
    bool m_bContentCompared = true;
    int m_iGroups = 0;
    int m_iFiles = 0;
    int m_iUncheckable = 0;
    QList<Group> m_listGroups;
};
