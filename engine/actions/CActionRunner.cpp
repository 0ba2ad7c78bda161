#include "actions/CActionRunner.h"

#include "actions/CActionJournal.h"
#include "actions/CDataSharing.h"
#include "actions/CFileOps.h"
#include "actions/CTrash.h"
#include "base/CPath.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "record/CScratchFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <algorithm>
#include <cerrno>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
// Folders kept open at once; beyond that they are opened (and proven) again.
constexpr int kOpenFolders = 256;
} // namespace

CActionRunner::CActionRunner(const CActionPlan& plan) : m_plan(plan), m_report(plan.kind())
{
    for (const CActionPlan::Step& step : plan.steps())
        m_hashState.insert(step.pFileInfo, State::Pending);
    m_iByteCount = plan.totalBytes();
}

CActionRunner::~CActionRunner() = default;

CFileOpResult CActionRunner::check(const CFileInfo& record, const CFileStat& now)
{
    if (!now.bExists)
        return CFileOpResult::fromErrno(now.iError);
    if (!now.isRecordedFile(record))
        return CFileOpResult(CFileOpResult::Replaced);
    // The status-change time catches an edit whose modification time was put back.
    if (now.iSize != record.iFileSize || now.lastWrite != record.lastWrite ||
        (record.id.isKnown() && now.statusChange != record.statusChange))
        return CFileOpResult(CFileOpResult::Changed);
    return CFileOpResult();
}

void CActionRunner::run()
{
    // Which records name one file, for the status-change time our own steps give the others.
    for (int g = 0; g < m_plan.groupCount(); ++g) {
        for (const CActionPlan::Member& member : m_plan.group(g))
            m_hashNamesOf.insert(member.pFileInfo->id, member.pFileInfo);
    }
    for (CFileInfo* pKept : m_plan.kept())
        m_report.add(pKept, CFileOpResult(CFileOpResult::KeptByChoice));
    for (CFileInfo* pRefused : m_plan.refused())
        m_report.add(pRefused, CFileOpResult(CFileOpResult::Protected));
    qint64 iBytes = 0;
    for (const CActionPlan::Step& step : m_plan.steps()) {
        // The plan leaves protected files out; a step that names one all the same is refused here.
        const CFileOpResult result = m_bCancel ? CFileOpResult(CFileOpResult::Cancelled)
                                     : m_plan.protectedFolders().covers(*step.pFileInfo)
                                         ? CFileOpResult(CFileOpResult::Protected)
                                         : handle(step, iBytes);
        m_hashState[step.pFileInfo] = result.isDone() ? State::Done : State::NotDone;
        m_report.add(step.pFileInfo, result);
        iBytes += step.pFileInfo->iFileSize;
        m_iBytesDone = iBytes;
        ++m_iFilesDone;
    }
    if (!m_plan.emptiedRoots().isEmpty() && m_plan.kind() != CFileAction::Copy && !m_bCancel)
        removeEmptiedFolders();
}

void CActionRunner::removeEmptiedFolders()
{
    // Only folders that held a file this action removed, strictly below a searched folder and
    // not protected; the deepest first, so that one emptied inside another goes before it. A
    // folder that still holds anything stays: rmdir takes only an empty one.
    const CProtectedFolders roots(m_plan.emptiedRoots());
    QSet<QString> setFolders;
    for (const CActionPlan::Step& step : m_plan.steps()) {
        if (m_hashState.value(step.pFileInfo) == State::Done)
            setFolders.insert(step.pFileInfo->strFilePath);
    }
    QStringList listFolders(setFolders.begin(), setFolders.end());
    std::sort(listFolders.begin(), listFolders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& strFolder : qAsConst(listFolders)) {
        if (!roots.coversFolder(strFolder) || roots.isOneOf(strFolder) ||
            m_plan.protectedFolders().coversFolder(strFolder))
            continue;
#if defined(Q_OS_UNIX)
        const bool bRemoved = ::rmdir(CPath::native(strFolder).constData()) == 0;
#else
        const bool bRemoved = QDir().rmdir(strFolder);
#endif
        if (bRemoved)
            m_report.addRemovedFolder(strFolder);
    }
}

std::shared_ptr<const CFolderHandle> CActionRunner::folderOf(const QString& strPath, const CFileId& expected,
                                                             CFileOpResult& result)
{
    // A folder proven once stays the one proven: its descriptor follows it, not its path.
    const auto it = m_hashFolders.constFind(strPath);
    if (it != m_hashFolders.constEnd())
        return *it;
    auto pFolder = std::make_shared<CFolderHandle>();
    const int iError = pFolder->open(strPath);
    if (iError != 0) {
        result = iError == ENOTDIR || iError == ELOOP ? CFileOpResult(CFileOpResult::FolderMoved)
                                                      : CFileOpResult::fromErrno(iError);
        return nullptr;
    }
    if (expected.isKnown() && pFolder->stat().id != expected) {
        result = CFileOpResult(CFileOpResult::FolderMoved);
        return nullptr;
    }
    if (m_hashFolders.size() >= kOpenFolders)
        m_hashFolders.clear();
    m_hashFolders.insert(strPath, pFolder);
    return pFolder;
}

const CFolderHandle* CActionRunner::target(const CFileInfo& record, CFileOpResult& result)
{
    const QString strBelow = m_plan.keepsStructure() ? m_plan.targetFolderOf(record) : QString();
    if (!strBelow.isEmpty()) {
        const auto it = m_hashTargetFolders.constFind(strBelow);
        if (it != m_hashTargetFolders.constEnd())
            return it->get();
        // Folders are made as needed; an entry of one of their names that is no folder is a
        // clash, as a file of the same name would be.
        const QString strFolder = m_plan.target() + QLatin1Char('/') + strBelow;
        if (!QDir().mkpath(strFolder)) {
            result = CFileStat::of(strFolder, false).bExists ? CFileOpResult(CFileOpResult::TargetExists)
                                                             : CFileOpResult(CFileOpResult::PermissionDenied);
            return nullptr;
        }
        auto pFolder = std::make_shared<CFolderHandle>();
        if (const int iError = pFolder->open(strFolder)) {
            result = CFileOpResult::fromErrno(iError);
            return nullptr;
        }
        CScratchFile::sweep(*pFolder, CScratchFile::kCopyPrefix);
        m_hashTargetFolders.insert(strBelow, pFolder);
        return pFolder.get();
    }
    if (!m_pTarget && m_iTargetError == 0) {
        auto pTarget = std::make_unique<CFolderHandle>();
        m_iTargetError = pTarget->open(m_plan.target());
        if (m_iTargetError == 0) {
            // What a run killed in the middle of a copy left here goes first.
            CScratchFile::sweep(*pTarget, CScratchFile::kCopyPrefix);
            m_pTarget = std::move(pTarget);
        }
    }
    if (!m_pTarget)
        result = CFileOpResult::fromErrno(m_iTargetError);
    return m_pTarget.get();
}

CFileOpResult CActionRunner::locate(const CFileInfo& record, Located& located)
{
    CFileOpResult result;
    located.pFolder = folderOf(record.strFilePath, record.folderId, result);
    if (!located.pFolder)
        return result;
    located.name = CPath::native(record.strFileName);
    located.entry = located.pFolder->statAt(located.name, false);
    if (!located.entry.bExists)
        return CFileOpResult::fromErrno(located.entry.iError);
    // A name reached through a link must still be a link; any other must not have become one.
    if (record.bLink != located.entry.bLink)
        return CFileOpResult(CFileOpResult::Replaced);
    located.file = record.bLink ? located.pFolder->statAt(located.name, true) : located.entry;
    CFileStat now = located.file;
    const auto itOwn = m_hashOwnChange.constFind(record.id);
    if (itOwn != m_hashOwnChange.constEnd() && now.statusChange == *itOwn)
        now.statusChange = record.statusChange; // our own step changed it, nothing else
    return check(record, now);
}

CFileOpResult CActionRunner::handle(const CActionPlan::Step& step, qint64 iBytesBefore)
{
    const CFileInfo& record = *step.pFileInfo;
    Located located;
    const CFileOpResult checked = locate(record, located);
    if (!checked.isDone())
        return checked;

    if (CFileAction::removesCopy(m_plan.kind()) && !m_plan.removesAll(step.iGroup) &&
        !hasKeptCopy(step.iGroup, record, located))
        return CFileOpResult(CFileOpResult::LastCopy);

    const CFileOpResult result =
        CFileAction::sharesData(m_plan.kind()) ? share(step, located) : act(record, located, iBytesBefore);
    if (result.isDone() && !record.bLink && located.file.iLinks > 1)
        noteOwnChange(record, located);
    return result;
}

CFileOpResult CActionRunner::act(const CFileInfo& record, const Located& located, qint64 iBytesBefore)
{
    auto progress = [this, iBytesBefore](qint64 iCopied) { m_iBytesDone = iBytesBefore + iCopied; };
    const CFolderHandle& folder = *located.pFolder;
    CFileOpResult result;
    switch (m_plan.kind()) {
    case CFileAction::Move:
    case CFileAction::Copy: {
        const CFolderHandle* pTarget = target(record, result);
        if (!pTarget)
            return result;
        if (m_plan.kind() == CFileAction::Move) {
            result = CFileOps::moveAt(folder, located.name, located.entry, *pTarget, located.name, progress);
            if (result.isDone())
                journal(folder.pathOf(located.name), pTarget->pathOf(located.name),
                        pTarget->statAt(located.name, false));
            return result;
        }
        // A link is copied as the file it leads to, the file the row shows.
        return CFileOps::copyAt(folder, located.name, located.file, record.bLink, *pTarget, located.name,
                                progress);
    }
    case CFileAction::Trash:
    case CFileAction::Delete:
        if (m_plan.kind() == CFileAction::Trash) {
            CTrash::Placed placed;
            result = CTrash::moveToTrash(folder, located.name, &placed);
            if (result.isDone() && !placed.strFile.isEmpty())
                journal(folder.pathOf(located.name), placed.strFile, CFileStat::of(placed.strFile, false),
                        placed.strInfo);
        } else {
            result = CFileOps::removeAt(folder, located.name);
        }
        // Space comes free only with the last name of a file, and never with a link's.
        if (result.isDone() && !record.bLink && located.file.iLinks <= 1)
            m_report.addFreed(record.iFileSize);
        return result;
    case CFileAction::HardLink:
    case CFileAction::SharedCopy:
    case CFileAction::Restore:
        break;
    }
    return CFileOpResult(CFileOpResult::Error);
}

void CActionRunner::journal(const QString& strFrom, const QString& strTo, const CFileStat& now,
                            const QString& strTrashInfo)
{
    if (!m_pJournal)
        return;
    CActionJournal::Entry entry;
    entry.strFrom = QDir(strFrom).absolutePath();
    entry.strTo = QDir(strTo).absolutePath();
    entry.strTrashInfo = strTrashInfo;
    entry.id = now.id;
    entry.iSize = now.iSize;
    entry.lastWrite = now.lastWrite;
    entry.statusChange = now.statusChange;
    if (!now.bExists || !m_pJournal->add(entry))
        m_report.setNote(
            QCoreApplication::translate("CActionRunner", "撤销记录没能写完整（%1），有的文件不能撤销。")
                .arg(now.bExists ? m_pJournal->errorString() : strTo));
}

const CFileInfo* CActionRunner::sourceFor(int iGroup, const CFileInfo& record, quint64 iDevice,
                                          Located& source)
{
    // The copies left as they are: not in the plan's steps, or ticked and skipped. One found for
    // an earlier file of the group is tried first.
    const auto usable = [&](const CFileInfo* pOther) {
        if (pOther == &record || pOther->bLink)
            return false;
        const auto it = m_hashState.constFind(pOther);
        return it == m_hashState.constEnd() || *it == State::NotDone;
    };
    const CFileInfo* pLast = m_hashKeptCopy.value(iGroup, nullptr);
    if (pLast && usable(pLast) && locate(*pLast, source).isDone() && source.file.id.iDevice == iDevice)
        return pLast;
    const CFileInfo* pOtherDevice = nullptr;
    for (const CActionPlan::Member& member : m_plan.group(iGroup)) {
        if (!usable(member.pFileInfo) || !locate(*member.pFileInfo, source).isDone())
            continue;
        if (source.file.id.iDevice == iDevice) {
            m_hashKeptCopy.insert(iGroup, member.pFileInfo);
            return member.pFileInfo;
        }
        pOtherDevice = member.pFileInfo;
    }
    // Only copies on other file systems: the caller says so.
    if (pOtherDevice)
        locate(*pOtherDevice, source);
    return pOtherDevice;
}

CFileOpResult CActionRunner::share(const CActionPlan::Step& step, const Located& located)
{
    const CFileInfo& record = *step.pFileInfo;
    if (record.bLink)
        return CFileOpResult(CFileOpResult::IsLink);
    Located source;
    const CFileInfo* pSource = sourceFor(step.iGroup, record, located.file.id.iDevice, source);
    if (!pSource)
        return CFileOpResult(CFileOpResult::LastCopy);
    CFileOpResult result;
    qint64 iFreed = 0;
    if (m_plan.kind() == CFileAction::HardLink) {
        result = CDataSharing::linkAt(*source.pFolder, source.name, source.file, *located.pFolder,
                                      located.name, located.file);
        // The data is freed with the file's last name.
        if (result.isDone() && located.file.iLinks <= 1)
            iFreed = record.iFileSize;
        // The kept copy has one name more, which changed its status-change time.
        if (result.isDone()) {
            const CFileStat now = source.pFolder->statAt(source.name, false);
            if (now.bExists && now.id == source.file.id)
                m_hashOwnChange.insert(pSource->id, now.statusChange);
        }
    } else {
        result = CDataSharing::shareAt(*source.pFolder, source.name, source.file, *located.pFolder,
                                       located.name, located.file, iFreed);
    }
    m_report.addFreed(iFreed);
    return result;
}

void CActionRunner::noteOwnChange(const CFileInfo& record, const Located& located)
{
    // The file's other names share its inode, whose status-change time our step just changed.
    const QList<const CFileInfo*> listNames = m_hashNamesOf.values(record.id);
    for (const CFileInfo* pOther : listNames) {
        if (pOther == &record || pOther->bLink)
            continue;
        CFileOpResult result;
        const auto pFolder = folderOf(pOther->strFilePath, pOther->folderId, result);
        if (!pFolder)
            continue;
        const CFileStat now = pFolder->statAt(CPath::native(pOther->strFileName), false);
        if (now.bExists && now.id == located.file.id) {
            m_hashOwnChange.insert(record.id, now.statusChange);
            return;
        }
    }
}

bool CActionRunner::isKeptCopy(const CFileInfo* pOther, const CFileInfo& removed, const Located& removedNow)
{
    if (pOther == &removed)
        return false;
    // Files still to be removed, or removed already, keep nothing; a ticked file that was
    // skipped or failed is still there and counts like an unticked one.
    const auto it = m_hashState.constFind(pOther);
    if (it != m_hashState.constEnd() && *it != State::NotDone)
        return false;
    Located other;
    if (!locate(*pOther, other).isDone())
        return false;
    if (other.file.id != removedNow.file.id)
        return true;
    // The same file. The same entry (one folder, proven by the walk's id, one name) is no copy.
    // Otherwise removing a link to it keeps it, and removing a name of it keeps it only under
    // another real name: a hard link, not a name mounted over nor a link to it.
    if (pOther->folderId == removed.folderId && pOther->strFileName == removed.strFileName)
        return false;
    return removed.bLink || (!pOther->bLink && other.file.iLinks >= 2);
}

bool CActionRunner::hasKeptCopy(int iGroup, const CFileInfo& removed, const Located& removedNow)
{
    // The copy found for the group's last file is tried first, so that a large group is not
    // looked through again for every file.
    const CFileInfo* pLast = m_hashKeptCopy.value(iGroup, nullptr);
    if (pLast && isKeptCopy(pLast, removed, removedNow))
        return true;
    for (const CActionPlan::Member& member : m_plan.group(iGroup)) {
        if (member.pFileInfo != pLast && isKeptCopy(member.pFileInfo, removed, removedNow)) {
            m_hashKeptCopy.insert(iGroup, member.pFileInfo);
            return true;
        }
    }
    return false;
}
