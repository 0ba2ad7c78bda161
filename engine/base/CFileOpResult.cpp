/*
 * Turns the outcome of one file action into the text a report shows, and a system error number
 * into such an outcome. fromErrno() picks a reason and, where no reason says enough, adds a
 * detail; text() later joins the two. Reasons stay untranslated literals until text() looks them
 * up, so a stored result follows the translation installed when it is shown.
 */
#include "base/CFileOpResult.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace {
// The macro only marks a literal for the translation tools and returns it unchanged. Its context
// has to match the one text() passes to translate(), or the lookup finds nothing and the source
// text is shown.
const char* reasonText(CFileOpResult::Reason reason)
{
    switch (reason) {
    case CFileOpResult::Done:
        return QT_TRANSLATE_NOOP("CFileOpResult", "完成");
    case CFileOpResult::Missing:
        return QT_TRANSLATE_NOOP("CFileOpResult", "文件已不存在");
    case CFileOpResult::Replaced:
        return QT_TRANSLATE_NOOP("CFileOpResult", "查找后文件已被替换");
    case CFileOpResult::Changed:
        return QT_TRANSLATE_NOOP("CFileOpResult", "查找后文件已被修改");
    case CFileOpResult::FolderMoved:
        return QT_TRANSLATE_NOOP("CFileOpResult", "查找后文件所在的目录已被移动或替换");
    case CFileOpResult::LastCopy:
        return QT_TRANSLATE_NOOP("CFileOpResult", "组内没有其他完好的副本，保留最后一份");
    case CFileOpResult::KeptByChoice:
        return QT_TRANSLATE_NOOP("CFileOpResult", "每组保留一份，未删除");
    case CFileOpResult::Protected:
        return QT_TRANSLATE_NOOP("CFileOpResult", "位于受保护的目录中，不处理");
    case CFileOpResult::TargetExists:
        return QT_TRANSLATE_NOOP("CFileOpResult", "目标位置已有同名文件");
    case CFileOpResult::OtherDevice:
        return QT_TRANSLATE_NOOP("CFileOpResult", "与本组保留的文件不在同一文件系统");
    case CFileOpResult::SameFile:
        return QT_TRANSLATE_NOOP("CFileOpResult", "已经与本组保留的文件是同一个文件");
    case CFileOpResult::NotShared:
        return QT_TRANSLATE_NOOP("CFileOpResult", "内核比较后发现内容与保留的文件不同，未共享");
    case CFileOpResult::IsLink:
        return QT_TRANSLATE_NOOP("CFileOpResult", "这是一个符号链接，本身不占空间");
    case CFileOpResult::Differs:
        return QT_TRANSLATE_NOOP("CFileOpResult", "逐字节核对后发现内容与本组保留的文件不同");
    case CFileOpResult::Busy:
        return QT_TRANSLATE_NOOP("CFileOpResult", "另一个正在运行的本程序正在处理这个文件或它的副本");
    case CFileOpResult::NotMounted:
        return QT_TRANSLATE_NOOP("CFileOpResult", "原来的磁盘没有挂载");
    case CFileOpResult::Cancelled:
        return QT_TRANSLATE_NOOP("CFileOpResult", "操作已取消");
    case CFileOpResult::PermissionDenied:
        return QT_TRANSLATE_NOOP("CFileOpResult", "没有权限");
    case CFileOpResult::NoSpace:
        return QT_TRANSLATE_NOOP("CFileOpResult", "磁盘空间不足");
    case CFileOpResult::ReadOnly:
        return QT_TRANSLATE_NOOP("CFileOpResult", "文件系统只读");
    case CFileOpResult::NoTrash:
        return QT_TRANSLATE_NOOP("CFileOpResult", "无法移到回收站");
    case CFileOpResult::Error:
        return QT_TRANSLATE_NOOP("CFileOpResult", "出错");
    }
    // Reached only by a value that is none of the enumerators. A new Reason needs its own case
    // above, or its report text would be empty.
    return "";
}
} // namespace

QString CFileOpResult::text() const
{
    const QString strReason = QCoreApplication::translate("CFileOpResult", reasonText(reason));
    // The detail follows a full-width colon: Error with "路径太长" reads "出错：路径太长", while NoSpace
    // without a detail is just "磁盘空间不足".
    return strDetail.isEmpty() ? strReason : strReason + QStringLiteral("：") + strDetail;
}

// Takes the number as an argument, so the caller must save errno before another call overwrites
// it. Some system refusals become skip reasons: ENOENT gives Missing, for which isSkipped() is
// true and isFailed() false.
CFileOpResult CFileOpResult::fromErrno(int iErrno)
{
    switch (iErrno) {
    case 0:
        return CFileOpResult(Done);
    case ENOENT:
        return CFileOpResult(Missing);
    // POSIX lets a rename onto a folder that is not empty report either of these two.
    case EEXIST:
    case ENOTEMPTY:
        return CFileOpResult(TargetExists);
    case EACCES:
    case EPERM:
        return CFileOpResult(PermissionDenied);
    case ENOSPC:
#if defined(EDQUOT)
    // A used-up quota counts as a full disk even when the disk itself has room. The guard is there
    // because not every platform defines the code.
    case EDQUOT:
#endif
        return CFileOpResult(NoSpace);
    case EROFS:
        return CFileOpResult(ReadOnly);
    case ENAMETOOLONG:
        return CFileOpResult(Error, QCoreApplication::translate("CFileOpResult", "路径太长"));
    // EMFILE is the limit of this process, ENFILE that of the whole system; the user is told the
    // same for both.
    case EMFILE:
    case ENFILE:
        return CFileOpResult(Error, QCoreApplication::translate("CFileOpResult", "同时打开的文件太多"));
    default:
        // strerror() answers in the encoding of the locale, hence the local 8-bit conversion,
        // which also copies the text before a later call can reuse its buffer.
        return CFileOpResult(Error, QString::fromLocal8Bit(std::strerror(iErrno)));
    }
}
