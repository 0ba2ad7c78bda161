/*
 * Keeps one label in step with a ResultModel. The model's change signals all lead to schedule(),
 * which sets a single zero-length timer however many arrive; recount() then walks every group and
 * file, stores the counts and writes the sentence. Counting and wording are static and take what
 * they need as arguments, so they also work without a label.
 */
#include "ResultTotals.h"

#include "ResultModel.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QLabel>
#include <QTimer>

ResultTotals::ResultTotals(ResultModel* pModel, QLabel* pLabel, QObject* pParent)
    : QObject(pParent), m_pModel(pModel), m_pLabel(pLabel)
{
    m_pLabel->setObjectName(QStringLiteral("lbTotals"));
    connect(pModel, &ResultModel::ticksChanged, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::rowsInserted, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::rowsRemoved, this, &ResultTotals::schedule);
    connect(pModel, &QAbstractItemModel::modelReset, this, &ResultTotals::schedule);
    // Files removed after an action leave in one change of layout.
    connect(pModel, &QAbstractItemModel::layoutChanged, this, &ResultTotals::schedule);
    // Fills the label from whatever the model already holds, before any signal has come.
    recount();
}

void ResultTotals::schedule()
{
    // A thousand tick changes handled before control returns to the event loop set one timer here,
    // and so cost one count.
    if (m_bDue)
        return;
    m_bDue = true;
    QTimer::singleShot(0, this, &ResultTotals::recount);
}

void ResultTotals::recount()
{
    // Lowered here, so that a change after this count can schedule the next one; left true, it
    // would make schedule() return early for good.
    m_bDue = false;
    m_counts = count(*m_pModel);
    m_pLabel->setText(text(m_counts));
}

ResultTotals::Counts ResultTotals::count(const ResultModel& model)
{
    Counts counts;
    for (int g = 0; g < model.groupCount(); ++g) {
        const ResultGroup& group = model.group(g);
        counts.iFreeable += group.iFreeable;
        ++counts.iGroups;
        for (const ResultFile& file : group.files) {
            ++counts.iFiles;
            // An unticked file counts towards iFiles alone; iFreeable comes from the group and
            // does not depend on ticks.
            if (file.eCheck != Qt::Checked)
                continue;
            ++counts.iTicked;
            counts.iTickedBytes += file.pFileInfo->iFileSize;
            counts.iTickedFreed += group.freedBy(file);
        }
    }
    return counts;
}

QString ResultTotals::text(const Counts& counts)
{
    // What the ticked files would free is said apart only where links, or names of a file left
    // elsewhere, make it less.
    const QString strTicked =
        counts.iTickedFreed == counts.iTickedBytes
            ? CSizeText::text(counts.iTickedBytes)
            : tr("%1，可释放 %2")
                  .arg(CSizeText::text(counts.iTickedBytes), CSizeText::text(counts.iTickedFreed));
    // Each arg() fills the lowest numbered marker still left, so the calls must follow the
    // numbers, not the places in the sentence.
    return tr("已选中 %1 个文件（%2）；共 %3 组 %4 个文件，可释放 %5")
        .arg(counts.iTicked)
        .arg(strTicked)
        .arg(counts.iGroups)
        .arg(counts.iFiles)
        .arg(CSizeText::text(counts.iFreeable));
}
