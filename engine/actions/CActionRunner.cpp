#include "CActionRunner.h"

#include "CFileInfo.h"
#include "CFileOps.h"
#include "CFileStat.h"
#include "CPath.h"
#include "CTrash.h"

#include <QFileInfo>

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
    if (now.iSize != record.iFileSize || now.iLastWriteNs != record.iLastWriteNs)
        return CFileOpResult(CFileOpResult::Changed);
    return CFileOpResult();
}

void CActionRunner::run()
{
    for (CFileInfo* pKept : m_plan.kept())
        m_report.add(pKept, CFileOpResult(CFileOpResult::KeptByChoice));
    qint64 iBytes = 0;
    for (const CActionPlan::Step& step : m_plan.steps()) {
        const CFileOpResult result =
            m_bCancel ? CFileOpResult(CFileOpResult::Cancelled) : handle(step, iBytes);
        m_hashState[step.pFileInfo] = result.isDone() ? State::Done : State::NotDone;
        m_report.add(step.pFileInfo, result);
        iBytes += step.pFileInfo->iFileSize;
        m_iBytesDone = iBytes;
        ++m_iFilesDone;
    }
}

CFileOpResult CActionRunner::handle(const CActionPlan::Step& step, qint64 iBytesBefore)
{
    const CFileInfo& record = *step.pFileInfo;
    const QString strPath = record.fullPath();
    const CFileStat now = CFileStat::of(strPath);
    const CFileOpResult checked = check(record, now);
    if (!checked.isDone())
        return checked;

    const CFileAction::Kind kind = m_plan.kind();
    if (CFileAction::removesCopy(kind) && !m_plan.removesAll(step.iGroup) &&
        !hasKeptCopy(step.iGroup, record, now))
        return CFileOpResult(CFileOpResult::LastCopy);

    auto progress = [this, iBytesBefore](qint64 iCopied) { m_iBytesDone = iBytesBefore + iCopied; };
    const QString strTarget = CPath::join(m_plan.target(), record.strFileName);
    switch (kind) {
    case CFileAction::Move:
        return CFileOps::move(strPath, strTarget, progress);
    case CFileAction::Copy:
        return CFileOps::copy(strPath, strTarget, progress);
    case CFileAction::Trash:
    case CFileAction::Delete: {
        const CFileOpResult result =
            kind == CFileAction::Trash ? CTrash::moveToTrash(strPath) : CFileOps::remove(strPath);
        // Space comes free only with the last name of a file.
        if (result.isDone() && now.iLinks <= 1)
            m_report.addFreed(record.iFileSize);
        return result;
    }
    }
    return CFileOpResult(CFileOpResult::Error);
}

bool CActionRunner::isKeptCopy(const CFileInfo* pOther, const CFileInfo& removed,
                               const CFileStat& removedNow) const
{
    if (pOther == &removed)
        return false;
    // Files still to be removed, or removed already, keep nothing; a ticked file that was
    // skipped or failed is still there and counts like an unticked one.
    const auto it = m_hashState.constFind(pOther);
    if (it != m_hashState.constEnd() && *it != State::NotDone)
        return false;
    const CFileStat otherNow = CFileStat::of(pOther->fullPath());
    if (!check(*pOther, otherNow).isDone())
        return false;
    // The same directory entry under another path is no second copy (another name of the
    // same file, a hard link, is).
    return !(otherNow.sameFileAs(removedNow) && pOther->strFileName == removed.strFileName &&
             CFileStat::of(pOther->strFilePath).sameFileAs(CFileStat::of(removed.strFilePath)));
}

bool CActionRunner::hasKeptCopy(int iGroup, const CFileInfo& removed, const CFileStat& removedNow)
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
