#pragma once

#include "ResultModel.h"

#include <QObject>
#include <QRegularExpression>

class QComboBox;
class QLineEdit;
class QTimer;
class QTreeView;

// The order and the filter of the result tree. A header click sorts the groups by the column
// (the first column by the group order of the combo box) and the files inside each group by
// it; a second click reverses both. Groups always keep their files together. The filter shows
// only the groups with a file whose path holds the text (any case; * and ? as wildcards): the
// view hides the others, and each group knows whether it is hidden (the rules leave those alone).
class ResultOrder : public QObject
{
    Q_OBJECT

public:
    ResultOrder(QTreeView* pView, ResultModel* pModel, QComboBox* pOrder, QLineEdit* pFilter,
                QObject* pParent = nullptr);

    ResultModel::Order groupOrder() const;
    void setGroupOrder(ResultModel::Order eOrder);
    // The sort as the header shows it; restored from the settings.
    int column() const;
    Qt::SortOrder order() const;
    void setSort(int iColumn, Qt::SortOrder eOrder);
    // Column widths and the sort from QHeaderView::saveState; false for state it cannot take.
    bool restoreHeader(const QByteArray& state);
    // Sorts the tree as the header says (after a search, or groups came or went).
    void sortNow();
    // Hides the groups that do not match the filter; at once, not after the typing pause. Also
    // after the model was reset, which makes the view forget what it hid.
    void filterNow();
    // Groups the filter hides.
    int hiddenGroups() const { return m_iHidden; }

signals:
    // The user chose another order: worth saving.
    void orderChanged();
    // The filter has been applied to every group.
    void filtered();

private:
    // The filter's text as one pass over the groups uses it.
    struct Filter
    {
        explicit Filter(const QString& strFilter);
        // Whether a file of the group has a path holding the text.
        bool matches(const ResultGroup& group) const;
        QString strText;
        bool bWildcard = false;
        bool bSeparator = false;
        QRegularExpression wildcard;
    };

    void onSortIndicatorChanged(int iColumn, Qt::SortOrder eOrder);

    QTreeView* m_pView;
    ResultModel* m_pModel;
    QComboBox* m_pOrder;
    QLineEdit* m_pFilter;
    QTimer* m_pFilterTimer;
    ResultModel::Order m_eGroupOrder = ResultModel::FreeSpace;
    int m_iHidden = 0;
    bool m_bSorting = false; // set while the program itself moves the indicator
};
