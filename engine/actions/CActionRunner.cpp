#include "actions/CActionRunner.h"

#include "actions/CActionJournal.h"
#include "actions/CDataSharing.h"
#include "actions/CFileOps.h"
#include "actions/CTrash.h"
#include "base/CPath.h"
#include "base/CThreadScratch.h"
#include "record/CFileInfo.h"
#include "record/CFileStat.h"
#include "record/CScratchFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
CGate::Settings gateSettings(const CActionPlan& plan)
{
    CGate::Settings settings;
    settings.protectedFolders = plan.protectedFolders();
    settings.bCompareBytes = plan.comparesBytes() && !plan.isAlike();
    settings.bAlike = plan.isAlike();
    settings.iWritebackSecs = plan.writebackSecs();
    return settings;
}

// The names of the folders between a target and a folder under it ('/' between them).
QList<QByteArray> levelsOf(const QString& strBelow)
{
    QList<QByteArray> listLevels;
    for (const QString& strName : strBelow.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        listLevels.append(CPath::native(strName));
    return listLevels;
}
} // namespace

CActionRunner::CActionRunner(const CActionPlan& plan)
    : m_plan(plan), m_lane(gateSettings(plan)), m_report(plan.kind()), m_states(size_t(plan.steps().size()))
{
    for (int i = 0; i < plan.steps().size(); ++i) {
        m_hashStep.insert(plan.steps().at(i).pFileInfo, i);
        m_states[size_t(i)] = Pending;
    }
    m_iByteCount = plan.totalBytes();
}

CActionRunner::State CActionRunner::stateOf(const CFileInfo* pFileInfo) const
{
    const int iStep = m_hashStep.value(pFileInfo, -1);
    return iStep < 0 ? NotDone : State(m_states[size_t(iStep)].load());
}

int CActionRunner::laneSplit() const
{
    // Only deletes: they write nothing a second thread could meet (no journal, no target),
    // and each group is proven within one lane. Worth it from a few hundred files.
    const QList<CActionPlan::Step>& steps = m_plan.steps();
    if (m_plan.kind() != CFileAction::Delete || steps.size() < 512 || QThread::idealThreadCount() < 2)
        return 0;
    for (int i = int(steps.size() / 2); i < steps.size(); ++i) {
        if (steps[i].iGroup != steps[i - 1].iGroup)
            return i;
    }
    return 0;
}

CActionRunner::~CActionRunner() = default;

void CActionRunner::run()
{
    actOnFiles();
    removeEmptiedFolders();
}

void CActionRunner::actOnFiles()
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
    // A folder acted on as a whole holds what the search saw, or none of its files is touched.
    for (const CActionPlan::FolderUnit& unit : m_plan.folderUnits()) {
        const CFileOpResult check = checkUnit(unit);
        for (int g = unit.iFirstGroup; !check.isDone() && g < unit.iEndGroup; ++g)
            m_hashUnitSkips.insert(g, check);
    }
    const QList<CActionPlan::Step>& steps = m_plan.steps();
    std::vector<CFileOpResult> results(size_t(steps.size()));
    const int iSplit = laneSplit();
    std::unique_ptr<Lane> pSecond;
    std::thread second;
    if (iSplit > 0) {
        try {
            pSecond = std::make_unique<Lane>(gateSettings(m_plan));
            second = std::thread([&] { runLane(*pSecond, iSplit, int(steps.size()), results, true); });
        } catch (const std::exception&) {
            pSecond.reset(); // no second thread to be had: one does it all
        }
    }
    runLane(m_lane, 0, second.joinable() ? iSplit : int(steps.size()), results, second.joinable());
    if (second.joinable()) {
        second.join();
        m_lane.iFreed += pSecond->iFreed;
    }
    for (int i = 0; i < steps.size(); ++i)
        m_report.add(steps[i].pFileInfo, results[size_t(i)]);
    m_report.addFreed(m_lane.iFreed);
}

void CActionRunner::runLane(Lane& lane, int iFrom, int iTo, std::vector<CFileOpResult>& results, bool bShared)
{
    const CThreadScratch::Release release; // the comparisons' buffers, kept for the lane's files
    const QList<CActionPlan::Step>& steps = m_plan.steps();
    qint64 iBytes = 0;
    for (int i = iFrom; i < iTo; ++i) {
        const CActionPlan::Step& step = steps[i];
        // The plan leaves protected files out; a step that names one all the same is refused here.
        const auto itUnit = m_hashUnitSkips.constFind(step.iGroup);
        const CFileOpResult result = m_bCancel ? CFileOpResult(CFileOpResult::Cancelled)
                                     : itUnit != m_hashUnitSkips.constEnd() ? *itUnit
                                     : m_plan.protectedFolders().covers(*step.pFileInfo)
                                         ? CFileOpResult(CFileOpResult::Protected)
                                         : handle(lane, step, iBytes);
        m_states[size_t(i)] = result.isDone() ? Done : NotDone;
        results[size_t(i)] = result;
        iBytes += step.pFileInfo->iFileSize;
        if (bShared)
            m_iBytesDone.fetch_add(step.pFileInfo->iFileSize);
        else
            m_iBytesDone = iBytes;
        ++m_iFilesDone;
    }
}

CFileOpResult CActionRunner::checkUnit(const CActionPlan::FolderUnit& unit)
{
    // What each folder held at the search: its files among the unit's, its folders below.
    QHash<QString, QSet<QByteArray>> hashExpected;
    for (int g = unit.iFirstGroup; g < unit.iEndGroup; ++g) {
        for (const CActionPlan::Member& member : m_plan.group(g)) {
            if (member.bTicked)
                hashExpected[member.pFileInfo->strFilePath].insert(
                    CPath::native(member.pFileInfo->strFileName));
        }
    }
    for (const CFolderRecord& folder : unit.listFolders) {
        const QFileInfo info(folder.strPath);
        if (folder.strPath != unit.listFolders.last().strPath)
            hashExpected[info.path()].insert(CPath::native(info.fileName()));
    }
    for (const CFolderRecord& folder : unit.listFolders) {
        CFileOpResult result;
        const std::shared_ptr<const CFolderHandle> pFolder =
            m_lane.gate.folder(folder.strPath, folder.id, result);
        if (!pFolder)
            return result;
        if (m_lane.gate.isProtected(*pFolder))
            return CFileOpResult(CFileOpResult::Protected);
        QList<QByteArray> listNames;
        if (const int iError = pFolder->names(listNames))
            return CFileOpResult::fromErrno(iError);
        const QSet<QByteArray> setExpected = hashExpected.value(folder.strPath);
        for (const QByteArray& name : std::as_const(listNames)) {
            if (!setExpected.contains(name))
                return CFileOpResult(CFileOpResult::Changed,
                                     QCoreApplication::translate("CActionRunner", "目录中有查找时没有的 %1")
                                         .arg(QDir::toNativeSeparators(pFolder->pathOf(name))));
        }
    }
    return CFileOpResult();
}

void CActionRunner::journalFolder(const CFolderRecord& folder)
{
    // The undo makes it again when files go back into it: how, and in which folder.
    if (!m_pJournal || !CFileAction::canUndo(m_plan.kind()))
        return;
    CFileOpResult result;
    const std::shared_ptr<const CFolderHandle> pFolder =
        m_lane.gate.folder(folder.strPath, folder.id, result);
    CFolderHandle parent;
    if (!pFolder || parent.openParentOf(*pFolder) != 0)
        return;
    const CFileStat now = pFolder->stat();
    CActionJournal::Folder facts{QDir(folder.strPath).absolutePath(), int(now.iMode & 07777), now.iOwner,
                                 now.iGroup, parent.stat().id};
    if (!m_pJournal->add(facts))
        m_report.setNote(
            QCoreApplication::translate("CActionRunner", "撤销记录没能写完整（%1），有的文件不能撤销。")
                .arg(m_pJournal->errorString()));
}

void CActionRunner::removeFolderUnits()
{
    // Each folder acted on as a whole, once all its files went: it and those below it, the
    // deepest first, each only while empty and still the folder the walk recorded.
    for (const CActionPlan::FolderUnit& unit : m_plan.folderUnits()) {
        bool bAllDone = true;
        for (const CActionPlan::Step& step : m_plan.steps()) {
            if (step.iGroup >= unit.iFirstGroup && step.iGroup < unit.iEndGroup)
                bAllDone = bAllDone && stateOf(step.pFileInfo) == Done;
        }
        if (!bAllDone)
            continue;
        int iRemoved = 0;
        for (const CFolderRecord& folder : unit.listFolders) {
            if (m_plan.protectedFolders().coversFolder(folder.strPath))
                break;
            journalFolder(folder);
            if (m_lane.gate.removeEmptiedFolder(folder.strPath, folder.id) != 0)
                break; // those above it are not empty either
            m_report.addRemovedFolder(folder.strPath);
            ++iRemoved;
        }
        if (iRemoved == unit.listFolders.size())
            m_report.addWholeFolder(unit.listFolders.last().strPath, iRemoved);
    }
}

void CActionRunner::removeEmptiedFolders()
{
    if (m_plan.kind() == CFileAction::Copy || m_bCancel)
        return;
    removeFolderUnits();
    if (m_plan.emptiedRoots().isEmpty())
        return;
    // Only folders that held a file this action removed, strictly below a searched folder and
    // not protected; the deepest first, so that one emptied inside another goes before it. Each
    // goes through the gate: proven by the identity the walk recorded, removed from the folder
    // it lies in now, and only while empty.
    const CProtectedFolders roots(m_plan.emptiedRoots());
    QHash<QString, CFileId> hashFolders;
    for (const CActionPlan::Step& step : m_plan.steps()) {
        if (stateOf(step.pFileInfo) == Done)
            hashFolders.insert(step.pFileInfo->strFilePath, step.pFileInfo->folderId);
    }
    QStringList listFolders = hashFolders.keys();
    std::sort(listFolders.begin(), listFolders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& strFolder : std::as_const(listFolders)) {
        if (!roots.coversFolder(strFolder) || roots.isOneOf(strFolder) ||
            m_plan.protectedFolders().coversFolder(strFolder))
            continue;
        if (m_lane.gate.removeEmptiedFolder(strFolder, hashFolders.value(strFolder)) == 0)
            m_report.addRemovedFolder(strFolder);
    }
}

const CFolderHandle* CActionRunner::target(const CFileInfo& record, CFileOpResult& result)
{
    if (!m_pTarget && m_iTargetError == 0) {
        auto pTarget = std::make_unique<CFolderHandle>();
        m_iTargetError = pTarget->open(m_plan.target());
        if (m_iTargetError == 0) {
            // What a run killed in the middle of a copy left here goes first.
            CScratchFile::sweep(*pTarget, CScratchFile::kCopyPrefix);
            m_pTarget = std::move(pTarget);
        }
    }
    if (!m_pTarget) {
        result = CFileOpResult::fromErrno(m_iTargetError);
        return nullptr;
    }
    const QString strBelow = m_plan.keepsStructure() ? m_plan.targetFolderOf(record) : QString();
    if (strBelow.isEmpty())
        return m_pTarget.get();
    const auto it = m_hashTargetFolders.constFind(strBelow);
    if (it != m_hashTargetFolders.constEnd())
        return it->get();
    // One level at a time from the open target, each made when missing and opened without
    // following a link: a link or a file of one of their names is a clash, as a file of the
    // target's name would be.
    const CFolderHandle* pParent = m_pTarget.get();
    std::shared_ptr<CFolderHandle> pFolder;
    for (const QByteArray& level : levelsOf(strBelow)) {
        const int iMade = pParent->makeAt(level);
        if (iMade != 0 && iMade != EEXIST) {
            result = CFileOpResult::fromErrno(iMade);
            return nullptr;
        }
        auto pNext = std::make_shared<CFolderHandle>();
        if (const int iError = pNext->openAt(*pParent, level)) {
            result = iError == ENOTDIR ? CFileOpResult(CFileOpResult::TargetExists)
                                       : CFileOpResult::fromErrno(iError);
            return nullptr;
        }
        pFolder = std::move(pNext);
        pParent = pFolder.get();
        // The levels above stay open while this one is used: the folder the record goes to
        // keeps them as its parents only through its own descriptor.
    }
    CScratchFile::sweep(*pFolder, CScratchFile::kCopyPrefix);
    m_hashTargetFolders.insert(strBelow, pFolder);
    return pFolder.get();
}

QList<const CFileInfo*> CActionRunner::keptCandidates(const Lane& lane, int iGroup, const CFileInfo& record,
                                                      bool bShare) const
{
    const auto usable = [&](const CFileInfo* pOther) {
        return pOther != &record && !(bShare && pOther->bLink) && stateOf(pOther) == NotDone;
    };
    QList<const CFileInfo*> listCandidates;
    const CFileInfo* pLast = lane.hashKeptCopy.value(iGroup, nullptr);
    if (pLast && usable(pLast))
        listCandidates.append(pLast);
    for (const CActionPlan::Member& member : m_plan.group(iGroup)) {
        if (member.pFileInfo != pLast && usable(member.pFileInfo))
            listCandidates.append(member.pFileInfo);
    }
    return listCandidates;
}

CFileOpResult CActionRunner::handle(Lane& lane, const CActionPlan::Step& step, qint64 iBytesBefore)
{
    const CFileInfo& record = *step.pFileInfo;
    const CFileAction::Kind kind = m_plan.kind();
    // A copy removes and replaces nothing: it needs no lock.
    CGate::Proof proof;
    const CFileOpResult proven = lane.gate.proveFile(record, kind != CFileAction::Copy, proof);
    if (!proven.isDone())
        return proven;

    const bool bShare = CFileAction::sharesData(kind);
    if (bShare && record.bLink)
        return CFileOpResult(CFileOpResult::IsLink);
    if (bShare || (CFileAction::removesCopy(kind) && !m_plan.removesAll(step.iGroup))) {
        const CFileOpResult kept =
            lane.gate.proveKept(record, kind, keptCandidates(lane, step.iGroup, record, bShare),
                                bShare ? CGate::Purpose::Share : CGate::Purpose::Keep, proof);
        if (!kept.isDone())
            return kept;
        lane.hashKeptCopy.insert(step.iGroup, proof.pKept);
    }

    const CFileOpResult result = bShare ? share(lane, record, proof) : act(lane, record, proof, iBytesBefore);
    if (result.isDone() && !record.bLink && proof.file.file.iLinks > 1)
        noteOwnChange(lane, record, proof.file);
    return result;
}

CFileOpResult CActionRunner::act(Lane& lane, const CFileInfo& record, const CGate::Proof& proof,
                                 qint64 iBytesBefore)
{
    auto progress = [this, iBytesBefore](qint64 iCopied) { m_iBytesDone = iBytesBefore + iCopied; };
    const CGate::Located& located = proof.file;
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
                journal(folder, located.name, pTarget->pathOf(located.name), pTarget->stat().id,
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
                journal(folder, located.name, placed.strFile, placed.folder,
                        CFileStat::of(placed.strFile, false), placed.strInfo);
        } else {
            result = CFileOps::removeAt(folder, located.name);
        }
        // Space comes free only with the last name of a file, and never with a link's.
        if (result.isDone() && !record.bLink && located.file.iLinks <= 1)
            lane.iFreed += record.iFileSize;
        return result;
    case CFileAction::HardLink:
    case CFileAction::SharedCopy:
    case CFileAction::Restore:
        break;
    }
    return CFileOpResult(CFileOpResult::Error);
}

void CActionRunner::journal(const CFolderHandle& from, const QByteArray& name, const QString& strTo,
                            const CFileId& toFolder, const CFileStat& now, const QString& strTrashInfo)
{
    if (!m_pJournal)
        return;
    CActionJournal::Entry entry;
    entry.strFrom = QDir(from.pathOf(name)).absolutePath();
    entry.strTo = QDir(strTo).absolutePath();
    // The folders at both ends, for the undo to prove them again (and to make the one the file
    // came from again, as it was, in the folder above it).
    const CFileStat folder = from.stat();
    entry.fromFolder = folder.id;
    entry.iFromMode = folder.iMode & 07777;
    entry.iFromOwner = folder.iOwner;
    entry.iFromGroup = folder.iGroup;
    auto itParent = m_hashParents.constFind(folder.id);
    if (itParent == m_hashParents.constEnd()) {
        CFolderHandle parent;
        itParent =
            m_hashParents.insert(folder.id, parent.openParentOf(from) == 0 ? parent.stat().id : CFileId());
    }
    entry.fromParent = *itParent;
    entry.toFolder = toFolder;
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

CFileOpResult CActionRunner::share(Lane& lane, const CFileInfo& record, const CGate::Proof& proof)
{
    const CGate::Located& located = proof.file;
    const CGate::Located& source = proof.kept;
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
                lane.gate.noteOwnChange(proof.pKept->id, now.statusChange);
        }
    } else {
        result = CDataSharing::shareAt(*source.pFolder, source.name, source.file, *located.pFolder,
                                       located.name, located.file, iFreed);
    }
    lane.iFreed += iFreed;
    return result;
}

void CActionRunner::noteOwnChange(Lane& lane, const CFileInfo& record, const CGate::Located& located)
{
    // The file's other names share its inode, whose status-change time our step just changed.
    const QList<const CFileInfo*> listNames = m_hashNamesOf.values(record.id);
    for (const CFileInfo* pOther : listNames) {
        if (pOther == &record || pOther->bLink)
            continue;
        CFileOpResult result;
        const auto pFolder = lane.gate.folder(pOther->strFilePath, pOther->folderId, result);
        if (!pFolder)
            continue;
        const CFileStat now = pFolder->statAt(CPath::native(pOther->strFileName), false);
        if (now.bExists && now.id == located.file.id) {
            lane.gate.noteOwnChange(record.id, now.statusChange);
            return;
        }
    }
}
