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
    // The files of a group come one after another and share their digest: one text for them.
    if (record.strFullMD5 != m_strLastDigest) {
        m_strLastDigest = record.strFullMD5;
        m_strLastDigestCopy = deepCopy(record.strFullMD5);
    }
    copy.strFullMD5 = m_strLastDigestCopy;
    return &copy;
}

void ResultRecords::forgetOriginals()
{
    m_hashFolders.clear();
    m_strLastDigest.clear();
    m_strLastDigestCopy.clear();
}

void ResultRecords::clear()
{
    m_records.clear();
    forgetOriginals();
}
