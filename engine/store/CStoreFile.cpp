/*
 * create() opens the target's folder and makes the scratch file in it, the caller fills
 * scratchPath(), and commit() renames through the same folder handle or by path, so it needs a
 * create() that returned 0.
 */
#include "store/CStoreFile.h"

#include "base/CFileOpResult.h"
#include "base/CPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <cstdio>
#endif

CStoreFile::~CStoreFile() = default;

int CStoreFile::create(const QString& strFile)
{
    m_strFile = strFile;
    m_strError.clear();
    const QFileInfo info(strFile);
    // A bare "twinsift.db" has the path ".", so the current folder is opened.
    if (const int iError = m_folder.open(info.path())) {
        m_strError = CFileOpResult::fromErrno(iError).text();
        return -1;
    }
    // Swept before creating, as the new file bears the same prefix.
    CScratchFile::sweep(m_folder, CScratchFile::kStorePrefix);
    if (const int iError = m_scratch.create(m_folder, CScratchFile::kStorePrefix, 0644)) {
        m_strError = CFileOpResult::fromErrno(iError).text();
        return -1;
    }
    return 0;
}

QString CStoreFile::scratchPath() const
{
    return m_folder.pathOf(m_scratch.name());
}

int CStoreFile::commit()
{
    m_strError.clear();
    const QString strName = QFileInfo(m_strFile).fileName();
#if defined(Q_OS_UNIX)
    // Replaces an existing store in one step; errno must be read before another call changes it.
    if (::renameat(m_folder.fd(), m_scratch.name().constData(), m_folder.fd(),
                   CPath::native(strName).constData()) != 0) {
        m_strError = CFileOpResult::fromErrno(errno).text();
        return -1;
    }
#else
    // QFile::rename() refuses an existing target; having none to remove is no error.
    QFile::remove(m_strFile);
    if (!QFile::rename(scratchPath(), m_strFile)) {
        m_strError = QCoreApplication::translate("CStoreFile", "无法改名为 %1").arg(m_strFile);
        return -1;
    }
#endif
    m_scratch.keep();
    return 0;
}
