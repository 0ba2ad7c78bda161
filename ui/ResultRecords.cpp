#include "ResultRecords.h"

CFileInfo* ResultRecords::adopt(const CFileInfo& record)
{
    m_records.push_back(record);
    CFileInfo& copy = m_records.back();
    // The records of one folder share its path; so do their copies, in a text of their own.
    auto it = m_hashFolders.find(record.strFilePath.constData());
    if (it == m_hashFolders.end())
        it = m_hashFolders.insert(record.strFilePath.constData(), deepCopy(record.strFilePath));
    copy.strFilePath = *it;
    copy.strFileName = deepCopy(record.strFileName);
    copy.strFullMD5 = deepCopy(record.strFullMD5);
    return &copy;
}

void ResultRecords::clear()
{
    m_records.clear();
    m_hashFolders.clear();
}
