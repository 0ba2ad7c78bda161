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

private slots:
    void on_btCopy_clicked();

private:
    QLabel* m_pSummary;
    QPlainTextEdit* m_pDetails;
};
