/*
 * Reads one recorded file at a time at offsets the caller gives, so nothing depends on where an
 * earlier read stopped. open() fixes the limit that read() cuts its sizes to, and close() serves
 * reopening, a failed check and destruction alike.
 */
#include "content/CFileReader.h"

#include "base/CPath.h"
#include "content/CFolderFds.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"

#include <QFile>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

CFileReader::CFileReader() : m_iFd(-1) {}

CFileReader::~CFileReader()
{
    close();
}

bool CFileReader::open(const CFileInfo& record, CFolderFds* pFolders, Check eCheck)
{
    close();
    // With a recorded size of 100 the limit is 101: a read of 64 bytes at offset 64 is cut to 37,
    // and getting all 37 shows that the file has grown.
    m_iLimit = record.iFileSize + 1;
#if defined(Q_OS_UNIX)
    const int iFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    m_iFd = pFolders ? pFolders->openFile(record, iFlags)
                     : ::open(CPath::native(record.fullPath()).constData(), iFlags);
    if (m_iFd < 0)
        return false;
    if (eCheck == Check::Later)
        return true;
    const CFileStat now = CFileStat::ofOpenFile(m_iFd);
    if (!now.isRecordedFile(record) || now.iSize != record.iFileSize) {
        close();
        return false;
    }
    return true;
#else
    Q_UNUSED(pFolders);
    Q_UNUSED(eCheck);
    m_pFile = std::make_unique<QFile>(record.fullPath());
    if (m_pFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered) && m_pFile->size() == record.iFileSize)
        return true;
    m_pFile.reset();
    return false;
#endif
}

void CFileReader::close()
{
#if defined(Q_OS_UNIX)
    // 0 is a valid descriptor, so only a negative value means closed.
    if (m_iFd >= 0)
        ::close(m_iFd);
#endif
    m_iFd = -1;
    m_pFile.reset();
}

qint64 CFileReader::read(char* pData, qint64 iSize, qint64 iOffset)
{
    // iOffset must not lie past m_iLimit, as qBound needs ordered bounds; at the limit itself the
    // size becomes 0.
    iSize = qBound<qint64>(0, iSize, m_iLimit - iOffset);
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
