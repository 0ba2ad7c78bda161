#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* pParent) : QLabel(pParent) {}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* pEvent)
{
    Q_UNUSED(pEvent);
    const QString strShown = shownText();
    // The whole text where it does not fit; set here, where the width is known.
    setToolTip(strShown == text() ? QString() : text());
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment() | Qt::AlignVCenter), palette(),
                          isEnabled(), strShown, foregroundRole());
}
