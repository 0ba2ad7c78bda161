#pragma once

#include <QList>

class CFileInfo;
class CRecordBin;

// The finished groups of one search stage. Owns every record it holds;
// a finished group always has at least two records.
class CFileGroup
{
public:
    CFileGroup();
    CFileGroup(const CFileGroup&) = delete;
    CFileGroup& operator=(const CFileGroup&) = delete;
    ~CFileGroup();

    // Append to the group under construction, first closing it when the key changed.
    void add(CFileInfo* pFileInfo, bool sameKey);
    // Keep the group under construction if it has two or more records, else drop it (into
    // pBin, when given).
    void closeGroup();
    // Frees every group and record.
    void clear();
    // Drops, with their records, the closed groups whose records are all names of one file
    // (hard links): they hold no second copy.
    void dropNamesOfOneFile();
    // Where the records of groups dropped for being single go; freed at once without one.
    void setBin(CRecordBin* pBin) { m_pBin = pBin; }

    // The closed groups, in the order they were closed.
    const QList<QList<CFileInfo*>*>& groups() const { return m_groups; }

private:
    QList<QList<CFileInfo*>*> m_groups;
    QList<CFileInfo*>* m_pCurrent;
    CRecordBin* m_pBin = nullptr;
};
