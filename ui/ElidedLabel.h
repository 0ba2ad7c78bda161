#pragma once

#include <QLabel>

// A one-line label that gives way to its neighbours: what does not fit ends in "…" at a
// character's boundary (never a glyph cut through), and the whole text is its tooltip then.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* pParent = nullptr);
    // The text as it is drawn at the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
