#pragma once

#include <QStyledItemDelegate>

// How the result rows are drawn: a file's folder too long for its column is cut in the middle,
// where two folders that differ at their end still read apart; a group's title, whose start
// says what the group is, is cut at its end.
class ResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a row's text is cut when it does not fit.
    static Qt::TextElideMode elideMode(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const override;
};
