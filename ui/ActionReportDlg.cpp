/*
 * Puts the outcome of a file action into widgets: a summary, a list of what was left undone, and
 * buttons. The constructor copies the report's texts, so the report is not read again afterwards;
 * copying to the clipboard reads them back from the widgets. Undo is not carried out here: its
 * button leaves a flag and closes the dialog, and the caller reads the flag after exec().
 */
#include "ActionReportDlg.h"

#include "actions/CActionReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ActionReportDlg::ActionReportDlg(const CActionReport& report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActionReportDlg"));
    setWindowTitle(tr("处理结果"));
    resize(720, 420);

    QVBoxLayout* pLayout = new QVBoxLayout(this);
    m_pSummary = new QLabel(report.summary(), this);
    m_pSummary->setObjectName(QStringLiteral("lbSummary"));
    m_pSummary->setWordWrap(true);
    m_pSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pLayout->addWidget(m_pSummary);

    // Empty details choose the other caption, hide the list and shrink the dialog.
    const QString strDetails = report.details();
    QLabel* pListCaption =
        new QLabel(strDetails.isEmpty() ? tr("所有文件都已处理。") : tr("未处理的文件及原因："), this);
    pLayout->addWidget(pListCaption);
    // Created even with no details, because reportText() reads it whatever the outcome.
    m_pDetails = new QPlainTextEdit(strDetails, this);
    m_pDetails->setObjectName(QStringLiteral("teDetails"));
    m_pDetails->setReadOnly(true);
    m_pDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pDetails->setVisible(!strDetails.isEmpty());
    pLayout->addWidget(m_pDetails, 1);
    if (strDetails.isEmpty()) {
        // Only the counts to show: a small dialog, its lines together at the top.
        pLayout->addStretch(1);
        resize(560, 160);
    }

    QDialogButtonBox* pButtons = new QDialogButtonBox(this);
    QPushButton* pCopy = pButtons->addButton(tr("复制"), QDialogButtonBox::ActionRole);
    pCopy->setObjectName(QStringLiteral("btCopy"));
    if (!report.journal().isEmpty()) {
        QPushButton* pUndo = pButtons->addButton(tr("撤销上次处理"), QDialogButtonBox::ResetRole);
        pUndo->setObjectName(QStringLiteral("btUndo"));
        pUndo->setToolTip(tr("把这次处理的文件放回原来的位置"));
        // ResetRole does not make the button box emit accepted, so the handler closes the dialog
        // itself, after setting the flag.
        connect(pUndo, &QPushButton::clicked, this, [this] {
            m_bUndo = true;
            accept();
        });
    }
    QPushButton* pOk = pButtons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    pOk->setObjectName(QStringLiteral("btOk"));
    pOk->setDefault(true);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Binds on_btCopy_clicked through the object name btCopy, so it must come after the button is
    // created and named.
    QMetaObject::connectSlotsByName(this);
}

ActionReportDlg::~ActionReportDlg() = default;

QString ActionReportDlg::reportText() const
{
    return m_pSummary->text() + QLatin1Char('\n') + m_pDetails->toPlainText();
}

void ActionReportDlg::on_btCopy_clicked()
{
    QApplication::clipboard()->setText(reportText());
}
