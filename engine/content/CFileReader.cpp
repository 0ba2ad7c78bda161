#include "CFileReader.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

CFileReader::CFileReader() : m_iFd(-1) {}

CFileReader::~CFileReader()
{
    close();
}

bool CFileReader::open(const QString& strPath)
{
    close();
#if defined(Q_OS_UNIX)
    m_iFd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    return m_iFd >= 0;
#else
    m_pFile = std::make_unique<QFile>(strPath);
    if (m_pFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;
    m_pFile.reset();
    return false;
#endif
}

void CFileReader::close()
{
#if defined(Q_OS_UNIX)
    if (m_iFd >= 0)
        ::close(m_iFd);
#endif
    m_iFd = -1;
    m_pFile.reset();
}

qint64 CFileReader::read(char* pData, qint64 iSize, qint64 iOffset)
{
#if defined(Q_OS_UNIX)
    if (m_iFd < 0)
        return -1;
    // A regular file reads short only at its end, so one call answers; no second call
    // is spent to learn that the end was reached.
    for (;;) {
        const ssize_t n = ::pread(m_iFd, pData, static_cast<size_t>(iSize), iOffset);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
#else
    if (!m_pFile || !m_pFile->seek(iOffset))
        return -1;
    return m_pFile->read(pData, iSize);
#endif
}
