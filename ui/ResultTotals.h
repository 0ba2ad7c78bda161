#pragma once

#include <QObject>

class QLabel;
class ResultModel;

// The status bar's line of totals: the ticked files, their size and the space they would free,
// and the result's groups, files and the space that keeping one file per group would free.
// Counted again, once, after whatever changed the tree: changes come in bursts (a rule ticks
// thousands of rows), and a count of every row costs a few milliseconds at 100,000 files.
class ResultTotals : public QObject
{
    Q_OBJECT

public:
    struct Counts
    {
        int iGroups = 0;
        int iFiles = 0;
        qint64 iFreeable = 0; // all groups, one file kept in each
        int iTicked = 0;
        qint64 iTickedBytes = 0;
        qint64 iTickedFreed = 0; // names that are links free nothing
    };

    // The label joins the status bar as a permanent widget named lbTotals.
    ResultTotals(ResultModel* pModel, QLabel* pLabel, QObject* pParent = nullptr);

    // Counts again once control returns to the event loop.
    void schedule();
    // Counts now and shows the counts.
    void recount();
    const Counts& counts() const { return m_counts; }
    QLabel* label() const { return m_pLabel; }
    static Counts count(const ResultModel& model);
    static QString text(const Counts& counts);

private:
    ResultModel* m_pModel;
    QLabel* m_pLabel;
    Counts m_counts;
    bool m_bDue = false;
};
