#pragma once

#include <QString>

#include <memory>

class QFile;

// Reads a file at given offsets. On POSIX systems a plain descriptor with pread, which
// saves the bookkeeping QFile does on every open; elsewhere a QFile.
class CFileReader
{
public:
    CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    virtual ~CFileReader();

    bool open(const QString& strPath);
    void close();
    // Up to iSize bytes from iOffset; fewer only at the end of the file; negative on failure.
    qint64 read(char* pData, qint64 iSize, qint64 iOffset);

private:
    int m_iFd;
    std::unique_ptr<QFile> m_pFile;
};
