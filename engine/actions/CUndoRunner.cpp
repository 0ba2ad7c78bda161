#include "actions/CUndoRunner.h"

#include "actions/CFileOps.h"
#include "actions/CGate.h"
#include "base/CPath.h"
#include "record/CFileStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {
QString tr(const char* pText)
{
    return QCoreApplication::translate("CUndoRunner", pText);
}

// Folders above folders made again, at most: a journal cannot make the undo climb for ever.
constexpr int kMaxDepth = 64;

// Whether a file system with that device number is mounted now.
bool isMounted(quint64 iDevice)
{
#if defined(Q_OS_LINUX)
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return true; // cannot tell: the folder's own proof decides
    // Each line: id, parent id, major:minor, ...
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const QList<QByteArray> numbers = fields.value(2).split(':');
        if (numbers.size() == 2 && quint64(makedev(numbers[0].toUInt(), numbers[1].toUInt())) == iDevice)
            return true;
    }
    return false;
#else
    Q_UNUSED(iDevice);
    return true;
#endif
}
} // namespace

CUndoRunner::CUndoRunner(const QString& strJournal) : m_strJournal(strJournal) {}

bool CUndoRunner::load(QString* pError)
{
    if (!CActionJournal::read(m_strJournal, m_contents, pError))
        return false;
    m_iByteCount = 0;
    m_hashFolderFacts.clear();
    for (const CActionJournal::Entry& entry : std::as_const(m_contents.listEntries)) {
        m_iByteCount += entry.iSize;
        const QString strFolder = QFileInfo(entry.strFrom).path();
        m_hashFolderFacts.insert(
            strFolder, {strFolder, entry.iFromMode, entry.iFromOwner, entry.iFromGroup, entry.fromParent});
    }
    for (const CActionJournal::Folder& folder : std::as_const(m_contents.listFolders)) {
        if (!m_hashFolderFacts.contains(folder.strPath))
            m_hashFolderFacts.insert(folder.strPath, folder);
    }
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

std::shared_ptr<const CFolderHandle> CUndoRunner::backFolder(const QString& strFolder, const CFileId& id,
                                                             CFileOpResult& result, int iDepth)
{
    const auto it = m_hashFolders.constFind(id);
    if (it != m_hashFolders.constEnd())
        return *it;
    auto pFolder = std::make_shared<CFolderHandle>();
    const int iError = pFolder->open(strFolder);
    if (iError == 0 && pFolder->stat().id == id) {
        m_hashFolders.insert(id, pFolder);
        return pFolder;
    }
    if (!isMounted(id.iDevice)) {
        result = CFileOpResult(CFileOpResult::NotMounted, QDir::toNativeSeparators(strFolder));
        return nullptr;
    }
    // Another folder (or a link to one) in its place: never the way back.
    const auto itFacts = m_hashFolderFacts.constFind(strFolder);
    if (iError != ENOENT || itFacts == m_hashFolderFacts.constEnd() || iDepth >= kMaxDepth) {
        result = iError == 0 || iError == ENOTDIR || iError == ELOOP
                     ? CFileOpResult(CFileOpResult::FolderMoved, tr("原来的目录已被移动或替换"))
                     : CFileOpResult::fromErrno(iError);
        return nullptr;
    }
    // Gone: the action removed it as emptied. Made again, as it was, in the folder above it
    // proven the same way (made again itself when the action removed that too).
    const CActionJournal::Folder& facts = *itFacts;
    const QString strParent = QFileInfo(strFolder).path();
    if (strParent == strFolder || !facts.parent.isKnown()) {
        result = CFileOpResult::fromErrno(ENOENT);
        return nullptr;
    }
    const std::shared_ptr<const CFolderHandle> pParent =
        backFolder(strParent, facts.parent, result, iDepth + 1);
    if (!pParent)
        return nullptr;
    const QByteArray name = CPath::native(QFileInfo(strFolder).fileName());
    const int iMade = pParent->makeAt(name, 0700);
    auto pMade = std::make_shared<CFolderHandle>();
    const int iOpened = iMade == 0 || iMade == EEXIST ? pMade->openAt(*pParent, name) : iMade;
    if (iOpened != 0) {
        result = iOpened == ENOTDIR
                     ? CFileOpResult(CFileOpResult::FolderMoved, tr("原来的目录已被移动或替换"))
                     : CFileOpResult::fromErrno(iOpened);
        return nullptr;
    }
#if defined(Q_OS_UNIX)
    // Its owner first (which clears set-id bits), then its mode; a folder that cannot be given
    // its owner back is not left behind as ours.
    const CFileStat made = pMade->stat();
    const bool bOwner = (made.iOwner == facts.iOwner && made.iGroup == facts.iGroup) ||
                        ::fchown(pMade->fd(), facts.iOwner, facts.iGroup) == 0;
    if (!bOwner || ::fchmod(pMade->fd(), mode_t(facts.iMode)) != 0) {
        const int iFailed = errno;
        if (iMade == 0)
            pParent->removeFolderAt(name, made.id);
        result =
            CFileOpResult(CFileOpResult::fromErrno(iFailed).reason,
                          tr("无法按原来的属主和权限建立目录 %1").arg(QDir::toNativeSeparators(strFolder)));
        return nullptr;
    }
#endif
    m_hashFolders.insert(id, pMade);
    return pMade;
}

CFileOpResult CUndoRunner::restore(const CActionJournal::Entry& entry)
{
    const QFileInfo to(entry.strTo);
    const QFileInfo from(entry.strFrom);
    // What the action could have written: a trash line names that trash's own record of the
    // file, a move line none.
    const QString strTrash = QFileInfo(to.path()).path();
    const bool bTrash = m_contents.kind == CFileAction::Trash;
    if (bTrash != !entry.strTrashInfo.isEmpty() ||
        (bTrash && (QFileInfo(to.path()).fileName() != QLatin1String("files") ||
                    entry.strTrashInfo !=
                        strTrash + QStringLiteral("/info/") + to.fileName() + QStringLiteral(".trashinfo"))))
        return CFileOpResult(CFileOpResult::Replaced, tr("撤销记录与回收站不符"));

    // The file, by identity and unchanged, in the folder it went to, proven by its identity.
    CFolderHandle toFolder;
    if (const int iError = toFolder.open(to.path()))
        return CFileOpResult::fromErrno(iError);
    if (toFolder.stat().id != entry.toFolder)
        return CFileOpResult(CFileOpResult::FolderMoved, tr("回收站或目标目录已被移动或替换"));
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
    if (now.bRegular) {
        const CFileOpResult proven = CGate::hold(toFolder, toName, false, now, true, held);
        if (!proven.isDone())
            return proven;
    }

    CFileOpResult result;
    const std::shared_ptr<const CFolderHandle> pFrom = backFolder(from.path(), entry.fromFolder, result);
    if (!pFrom)
        return result;
    const QByteArray fromName = CPath::native(from.fileName());
    result = CFileOps::moveAt(toFolder, toName, now, *pFrom, fromName);
    if (result.reason == CFileOpResult::TargetExists)
        return CFileOpResult(CFileOpResult::TargetExists, tr("原位置又有了同名的文件，未覆盖"));
    if (result.isDone() && bTrash) {
        // The trash's record of the file goes with it, through the trash proven above.
        CFolderHandle trash;
        CFolderHandle info;
        const QByteArray infoName = CPath::native(QFileInfo(entry.strTrashInfo).fileName());
        if (trash.openParentOf(toFolder) == 0 && info.openAt(trash, QByteArrayLiteral("info")) == 0 &&
            info.statAt(infoName, false).bRegular) {
#if defined(Q_OS_UNIX)
            ::unlinkat(info.fd(), infoName.constData(), 0);
#else
            QFile::remove(info.pathOf(infoName));
#endif
        }
    }
    return result;
}
