/*
 * Counts a search's progress in relaxed atomics and turns them into one status line. The search's
 * side sets the stage and feeds the counts; text() picks the wording by stage and, while
 * comparing, derives the size shown and the time left from fractionCompared(). Each counter is
 * read by itself, so one line may mix slightly different moments.
 */
#include "base/CSearchProgress.h"

#include "base/CSizeText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace {
QString tr(const char* pText)
{
    return QCoreApplication::translate("CSearchProgress", pText);
}

qint64 nowMs()
{
    // Milliseconds of a monotonic clock: only differences between two calls mean anything.
    return QDeadlineTimer::current().deadline();
}

QString durationText(qint64 iSeconds)
{
    if (iSeconds < 60)
        return tr("%1 秒").arg(iSeconds);
    if (iSeconds < 3600)
        return tr("%1 分 %2 秒").arg(iSeconds / 60).arg(iSeconds % 60);
    // 3725 s gives 1 and 125 / 60 = 2; the odd seconds are dropped.
    return tr("%1 小时 %2 分").arg(iSeconds / 3600).arg(iSeconds % 3600 / 60);
}
} // namespace

void CSearchProgress::setStage(Stage stage)
{
    // Restarts the clock that text() measures the pace against.
    m_iStageStartMs = nowMs();
    m_stage = stage;
}

void CSearchProgress::walked(int iFolders, int iFiles)
{
    m_iFolders.store(iFolders, std::memory_order_relaxed);
    m_iFiles.store(iFiles, std::memory_order_relaxed);
}

void CSearchProgress::startComparing(int iGroups, qint64 iFiles, qint64 iBytes, qint64 iWork)
{
    m_iGroupsTotal = iGroups;
    m_iFilesTotal = iFiles;
    m_iBytesTotal = iBytes;
    m_iWorkTotal = iWork;
    m_iGroupsDone = 0;
    m_iFilesDone = 0;
    m_iWorkDone = 0;
}

void CSearchProgress::reviseComparing(int iGroups, qint64 iFiles, qint64 iBytes, qint64 iWork)
{
    // Added, not stored: a negative amount lowers a total, and what is done stays counted.
    m_iGroupsTotal.fetch_add(iGroups, std::memory_order_relaxed);
    m_iFilesTotal.fetch_add(iFiles, std::memory_order_relaxed);
    m_iBytesTotal.fetch_add(iBytes, std::memory_order_relaxed);
    m_iWorkTotal.fetch_add(iWork, std::memory_order_relaxed);
}

void CSearchProgress::groupDone(int iFiles) noexcept
{
    m_iFilesDone.fetch_add(iFiles, std::memory_order_relaxed);
    m_iGroupsDone.fetch_add(1, std::memory_order_relaxed);
}

double CSearchProgress::fractionCompared() const
{
    const qint64 iTotal = m_iWorkTotal.load(std::memory_order_relaxed);
    // Groups of only empty files have no work to divide by, so finished groups are counted
    // instead.
    if (iTotal <= 0) {
        const int iGroups = groupsTotal();
        return iGroups > 0 ? double(groupsDone()) / iGroups : 0.0;
    }
    return std::clamp(double(m_iWorkDone.load(std::memory_order_relaxed)) / double(iTotal), 0.0, 1.0);
}

QString CSearchProgress::text() const
{
    switch (stage()) {
    case Idle:
    case Done:
        return QString();
    case Walking:
        return tr("正在查找文件：已找到 %1 个目录，%2 个文件").arg(folders()).arg(files());
    case Grouping:
        return tr("正在比较文件元信息：%1 个文件").arg(files());
    case Comparing:
        break;
    }
    const double fFraction = fractionCompared();
    const qint64 iBytes = m_iBytesTotal.load(std::memory_order_relaxed);
    // The size done is the work fraction applied to the total, not a count of bytes read.
    QString strText = tr("正在比较文件内容：%1 / %2 组，%3 / %4 个文件，%5 / %6（%7%）")
                          .arg(groupsDone())
                          .arg(groupsTotal())
                          .arg(m_iFilesDone.load(std::memory_order_relaxed))
                          .arg(m_iFilesTotal.load(std::memory_order_relaxed))
                          .arg(CSizeText::text(qint64(fFraction * double(iBytes))), CSizeText::text(iBytes))
                          .arg(int(fFraction * 100));
    // The time left only once the pace can be judged: a few seconds in and a little done.
    const qint64 iElapsedMs = nowMs() - m_iStageStartMs.load(std::memory_order_relaxed);
    // The lower bound also keeps the division below from a zero fraction.
    if (iElapsedMs >= 3000 && fFraction >= 0.02 && fFraction < 1.0) {
        // A quarter done after 10 s: 10000 * 0.75 / 0.25 / 1000 + 1 = 31 s. The added second
        // avoids showing 0.
        const qint64 iLeft = qint64(double(iElapsedMs) * (1.0 - fFraction) / fFraction / 1000.0) + 1;
        strText += tr("，剩余约 %1").arg(durationText(iLeft));
    }
    return strText;
}
