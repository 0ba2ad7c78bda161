#include "actions/CUndoRunner.h"

#include "actions/CFileOps.h"
#include "actions/CGate.h"
#include "base/CPath.h"
#include "record/CFileStat.h"
#include "record/CFolderHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
QString tr(const char* pText)
{
    return QCoreApplication::translate("CUndoRunner", pText);
}
} // namespace

CUndoRunner::CUndoRunner(const QString& strJournal) : m_strJournal(strJournal) {}

bool CUndoRunner::load()
{
    if (!CActionJournal::read(m_strJournal, m_contents))
        return false;
    m_iByteCount = 0;
    for (const CActionJournal::Entry& entry : qAsConst(m_contents.listEntries))
        m_iByteCount += entry.iSize;
    return true;
}

void CUndoRunner::run()
{
    CActionJournal::Contents left = m_contents;
    left.listEntries.clear();
    qint64 iBytes = 0;
    for (int i = int(m_contents.listEntries.size()) - 1; i >= 0; --i) {
        const CActionJournal::Entry& entry = m_contents.listEntries.at(i);
        const CFileOpResult result = m_bCancel ? CFileOpResult(CFileOpResult::Cancelled) : restore(entry);
        if (result.reason == CFileOpResult::Cancelled)
            left.listEntries.prepend(entry);
        // Where the file is now: its old place when it is back, else where to find it.
        m_report.add(result.isDone() ? QDir::toNativeSeparators(entry.strFrom)
                                     : QDir::toNativeSeparators(entry.strTo) +
                                           tr("（原位置：%1）").arg(QDir::toNativeSeparators(entry.strFrom)),
                     entry.iSize, result);
        iBytes += entry.iSize;
        m_iBytesDone = iBytes;
        ++m_iFilesDone;
    }
    if (!CActionJournal::rewrite(m_strJournal, left))
        m_report.setNote(tr("撤销记录无法更新：%1").arg(QDir::toNativeSeparators(m_strJournal)));
}

CFileOpResult CUndoRunner::restore(const CActionJournal::Entry& entry)
{
    const QFileInfo to(entry.strTo);
    const QFileInfo from(entry.strFrom);
    CFolderHandle toFolder;
    if (const int iError = toFolder.open(to.path()))
        return CFileOpResult::fromErrno(iError);
    const QByteArray toName = CPath::native(to.fileName());
    const CFileStat now = toFolder.statAt(toName, false);
    if (!now.bExists)
        return CFileOpResult::fromErrno(now.iError);
    if (now.id != entry.id)
        return CFileOpResult(CFileOpResult::Replaced, tr("新位置上已是另一个文件"));
    if (!entry.matches(now))
        return CFileOpResult(CFileOpResult::Changed, tr("文件在处理后被修改过"));
    // Held while it goes back, so that another running copy of the program leaves it alone.
    CGate::Hold held;
    const CFileOpResult proven = CGate::hold(toFolder, toName, false, now, true, held);
    if (!proven.isDone())
        return proven;

    // The old folder may have been removed as emptied; it is made again, as the user had it.
    if (!QDir().mkpath(from.path()))
        return CFileOpResult(CFileOpResult::PermissionDenied, tr("无法建立目录 %1").arg(from.path()));
    CFolderHandle fromFolder;
    if (const int iError = fromFolder.open(from.path()))
        return CFileOpResult::fromErrno(iError);
    const QByteArray fromName = CPath::native(from.fileName());
    CFileOpResult result = CFileOps::moveAt(toFolder, toName, now, fromFolder, fromName);
    if (result.reason == CFileOpResult::TargetExists)
        return CFileOpResult(CFileOpResult::TargetExists, tr("原位置又有了同名的文件，未覆盖"));
    if (result.isDone() && !entry.strTrashInfo.isEmpty()) {
        // The trash's record of the file goes with it.
#if defined(Q_OS_UNIX)
        ::unlink(CPath::native(entry.strTrashInfo).constData());
#else
        QFile::remove(entry.strTrashInfo);
#endif
    }
    return result;
}
