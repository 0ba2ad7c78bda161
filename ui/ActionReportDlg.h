#pragma once

#include <QDialog>

class CActionReport;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What an action did: the counts, the space freed, and every file not done with its reason,
// in a text the user can select and copy.
class ActionReportDlg : public QDialog
{
    Q_OBJECT

public:
    ActionReportDlg(const CActionReport& report, QWidget* parent = nullptr);
    ~ActionReportDlg() override;

    // The whole report as plain text: the summary, then one line per file not done.
    QString reportText() const;
    // Whether the dialog was closed with "撤销上次处理" (offered when the report has a journal).
    bool undoRequested() const { return m_bUndo; }

private slots:
    void on_btCopy_clicked();

private:
    QLabel* m_pSummary;
    QPlainTextEdit* m_pDetails;
    bool m_bUndo = false;
};
