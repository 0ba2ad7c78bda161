#pragma once

#include "base/CCfg.h"

#include <QList>
#include <QObject>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QWidget;

// "查找相似图片" beside the criteria: the picture search in place of the file search, its
// level of similarity and whether turned and mirrored pictures count, all remembered. While it
// is on the file criteria are disabled (a picture search compares pictures), and so is the
// folder search's choice, which it excludes (each turns the other off).
class PictureChoice : public QObject
{
    Q_OBJECT

public:
    // The widgets go in rows iRow and iRow + 1 of the criteria grid.
    PictureChoice(QGridLayout* pCriteria, int iRow, const QList<QWidget*>& listCriteria, QCheckBox* pOther,
                  QWidget* pParent);

    void load(const CCfg& cfg);
    void apply(CCfg& cfg) const;
    bool isOn() const;

signals:
    void changed();

private:
    void update();

    QCheckBox* m_pOn;
    QComboBox* m_pLevel;
    QCheckBox* m_pTurns;
    QCheckBox* m_pOther;
    QList<QWidget*> m_listCriteria;
};
