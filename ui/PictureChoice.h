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
// is on the file criteria say nothing (a picture search compares pictures: the window disables
// them), and it excludes the folder search's choice (each turns the other off).
class PictureChoice : public QObject
{
    Q_OBJECT

public:
    // The widgets go in rows iRow and iRow + 1 of the criteria grid.
    PictureChoice(QGridLayout* pCriteria, int iRow, QCheckBox* pOther, QWidget* pParent);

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
};
