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

    QList<QList<CFileInfo*>*> groups;
    QList<CFileInfo*>* current;
    CRecordBin* pBin = nullptr;
};
