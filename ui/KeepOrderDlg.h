#pragma once

#include "KeepOrder.h"

#include <QDialog>

class QListWidget;

// Orders the criteria of "按条件排序保留…": each on or off by its box, moved up and down.
class KeepOrderDlg : public QDialog
{
    Q_OBJECT

public:
    KeepOrderDlg(const KeepOrder& order, QWidget* pParent = nullptr);
    // The criteria as the dialog shows them.
    KeepOrder order() const;

private:
    void move(int iBy);

    QListWidget* m_pList;
};
