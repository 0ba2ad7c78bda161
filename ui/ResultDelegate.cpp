/*
 * Chooses where a cell's text is cut, once the base class has filled the option, by the row's
 * level.
 */
#include "ResultDelegate.h"

void ResultDelegate::initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(pOption, index);
    pOption->textElideMode = elideMode(index);
}

Qt::TextElideMode ResultDelegate::elideMode(const QModelIndex& index)
{
    return index.parent().isValid() ? Qt::ElideMiddle : Qt::ElideRight;
}
