/*
 * Shows the steps of a KeepOrder as a list with boxes, lets the user tick and move them, and reads
 * the list back as a new KeepOrder. The list widget alone holds the state while the dialog is
 * open; the order passed in is not changed. A caller takes order() once exec() has returned
 * Accepted, while the dialog still exists.
 */
#include "KeepOrderDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

KeepOrderDlg::KeepOrderDlg(const KeepOrder& order, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("KeepOrderDlg"));
    setWindowTitle(tr("按条件排序保留"));
    auto* pHint = new QLabel(tr("每组按下列勾选的条件依次比较，保留排在最前的一个文件，选中其余文件；"
                                "前一个条件相同时看下一个，都相同时保留列表中靠前的一个。"
                                "受保护目录中的文件总是保留。"),
                             this);
    pHint->setWordWrap(true);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("lwKeepCriteria"));
    for (const KeepOrder::Step& step : order.steps()) {
        auto* pItem = new QListWidgetItem(KeepOrder::caption(step.eCriterion), m_pList);
        // The criterion travels with its item, so order() can tell what a row stands for after it
        // has moved or whatever language its caption is in.
        pItem->setData(Qt::UserRole, int(step.eCriterion));
        pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
        pItem->setCheckState(step.bOn ? Qt::Checked : Qt::Unchecked);
    }
    // Gives the two move buttons a row to act on from the start.
    m_pList->setCurrentRow(0);
    auto* pUp = new QPushButton(tr("上移"), this);
    pUp->setObjectName(QStringLiteral("btCriterionUp"));
    auto* pDown = new QPushButton(tr("下移"), this);
    pDown->setObjectName(QStringLiteral("btCriterionDown"));
    connect(pUp, &QPushButton::clicked, this, [this] { move(-1); });
    connect(pDown, &QPushButton::clicked, this, [this] { move(1); });
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pButtons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    pButtons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pMoves = new QVBoxLayout;
    pMoves->addWidget(pUp);
    pMoves->addWidget(pDown);
    pMoves->addStretch();
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pList);
    pRow->addLayout(pMoves);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pHint);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
    resize(420, 360);
}

void KeepOrderDlg::move(int iBy)
{
    const int iRow = m_pList->currentRow();
    const int iTo = iRow + iBy;
    // Tested before anything is taken out. With no current row iRow is -1, and moving down would
    // give iTo 0, which looks valid; hence the separate test of iRow.
    if (iRow < 0 || iTo < 0 || iTo >= m_pList->count())
        return;
    // takeItem hands the item over to the caller and insertItem gives it back to the list, its
    // tick and criterion unchanged. Once it is out, iTo fits both directions: in A, B, C, moving B
    // down leaves A, C, and inserting at 2 gives A, C, B.
    QListWidgetItem* pItem = m_pList->takeItem(iRow);
    m_pList->insertItem(iTo, pItem);
    // Keeps the moved item current, so that repeated clicks carry the same one on.
    m_pList->setCurrentRow(iTo);
}

KeepOrder KeepOrderDlg::order() const
{
    QList<KeepOrder::Step> listSteps;
    for (int i = 0; i < m_pList->count(); ++i) {
        const QListWidgetItem* pItem = m_pList->item(i);
        listSteps.append(
            {KeepOrder::Criterion(pItem->data(Qt::UserRole).toInt()), pItem->checkState() == Qt::Checked});
    }
    KeepOrder order;
    // Replaces the default steps the constructor filled in; adding to them would list criteria
    // twice.
    order.setSteps(listSteps);
    return order;
}
