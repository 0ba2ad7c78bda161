/*
 * Judges an entry by its type, owner and permission bits, and answers with a sentence ready to
 * show. The overload that takes a path looks the entry up and hands the result to the other, which
 * holds the rules. Outside Unix nothing is checked and the answer is always empty.
 */
#include "base/COwnPath.h"

#include "base/CPath.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
QString tr(const char* pText)
{
    return QCoreApplication::translate("COwnPath", pText);
}
} // namespace

QString COwnPath::problem(const QString& strPath, Kind kind)
{
#if defined(Q_OS_UNIX)
    struct stat st;
    // lstat() describes a link itself; stat() would describe its target, and the link test below
    // could never match. An entry that does not exist is a problem too, not an empty answer.
    if (::lstat(CPath::native(strPath).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return problem(strPath, st, kind);
#else
    Q_UNUSED(strPath);
    Q_UNUSED(kind);
    return QString();
#endif
}

#if defined(Q_OS_UNIX)
QString COwnPath::problem(const QString& strPath, const struct stat& st, Kind kind)
{
    // Tested before the type, so that a link is named as one and not as "not a folder".
    if (S_ISLNK(st.st_mode))
        return tr("%1 是一个链接").arg(strPath);
    if (kind == Folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return kind == Folder ? tr("%1 不是目录").arg(strPath) : tr("%1 不是普通文件").arg(strPath);
    if (st.st_uid != ::geteuid())
        return tr("%1 属于另一个用户").arg(strPath);
    // Only write permission matters: mode 0644 passes, 0664 does not.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return tr("%1 别的用户也能写入").arg(strPath);
    return QString();
}
#endif
