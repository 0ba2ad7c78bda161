#pragma once

#include "actions/CFileAction.h"
#include "base/CFileOpResult.h"

#include <QList>
#include <QString>
#include <QStringList>

class CFileInfo;

// What an action did with each ticked file: done, skipped or failed, and why.
class CActionReport
{
public:
    struct Entry
    {
        CFileInfo* pFileInfo;
        QString strPath;
        qint64 iSize;
        CFileOpResult result;
    };

    explicit CActionReport(CFileAction::Kind kind = CFileAction::Delete) : m_kind(kind) {}
    ~CActionReport() = default;

    void add(CFileInfo* pFileInfo, const CFileOpResult& result);
    // A file that has no record in the results (one an undo brings back).
    void add(const QString& strPath, qint64 iSize, const CFileOpResult& result);
    void addFreed(qint64 iBytes) { m_iFreedBytes += iBytes; }
    void addRemovedFolder(const QString& strFolder) { m_listRemovedFolders.append(strFolder); }
    // A folder acted on as a whole, gone with all its files (its folders are removed folders too).
    void addWholeFolder(const QString& strFolder, int iFolders)
    {
        m_listWholeFolders.append(strFolder);
        m_iFoldersInWhole += iFolders;
    }
    const QStringList& wholeFolders() const { return m_listWholeFolders; }
    // Folders the action left empty and removed, when it was asked to.
    const QStringList& removedFolders() const { return m_listRemovedFolders; }
    // A word about the action as a whole, said after the counts.
    void setNote(const QString& strNote) { m_strNote = strNote; }
    // The journal that can undo this action; empty when it cannot be undone.
    void setJournal(const QString& strPath) { m_strJournal = strPath; }
    const QString& journal() const { return m_strJournal; }

    CFileAction::Kind kind() const { return m_kind; }
    const QList<Entry>& entries() const { return m_listEntries; }
    int doneCount() const { return countIf(&CFileOpResult::isDone); }
    int skippedCount() const { return countIf(&CFileOpResult::isSkipped); }
    int failedCount() const { return countIf(&CFileOpResult::isFailed); }
    qint64 doneBytes() const;
    qint64 freedBytes() const { return m_iFreedBytes; }

    // One line of counts, such as "已删除 3 个文件，共 1.2 MB，释放 1.2 MB；跳过 1 个，失败 0 个。"
    QString summary() const;
    // One line per file that was not done: its reason, a tab, its path.
    QString details() const;
    // The verb of an action, as in "已删除".
    static QString actionText(CFileAction::Kind kind);

private:
    int countIf(bool (CFileOpResult::*pTest)() const) const;

    CFileAction::Kind m_kind;
    QList<Entry> m_listEntries;
    qint64 m_iFreedBytes = 0;
    QStringList m_listRemovedFolders;
    QStringList m_listWholeFolders;
    int m_iFoldersInWhole = 0; // of the removed folders, those that went with a whole folder
    QString m_strNote;
    QString m_strJournal;
};
