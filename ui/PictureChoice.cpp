/*
 * Builds the picture search's controls into the criteria grid and carries their state to and from
 * the settings. A user's change goes through the connected handlers and on to the window as
 * changed(), while load() fills the controls with their signals blocked and so calls update()
 * itself.
 */
#include "PictureChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>

PictureChoice::PictureChoice(QGridLayout* pCriteria, int iRow, QCheckBox* pOther, QWidget* pParent)
    : QObject(pParent), m_pOther(pOther)
{
    m_pOn = new QCheckBox(tr("查找相似图片"), pParent);
    m_pOn->setObjectName(QStringLiteral("cbFindPictures"));
    m_pOn->setToolTip(tr("查找内容相似的图片：缩小、重新压缩、转换格式、略微裁剪或调亮的同一张照片"));
    m_pLevel = new QComboBox(pParent);
    m_pLevel->setObjectName(QStringLiteral("cbPictureLevel"));
    // An entry's position here is the number kept as iPictureLevel, so reordering the entries
    // would change what saved settings mean.
    m_pLevel->addItems({tr("几乎相同"), tr("非常相似"), tr("相似"), tr("有些相似")});
    m_pTurns = new QCheckBox(tr("包括旋转和镜像的图片"), pParent);
    m_pTurns->setObjectName(QStringLiteral("cbPictureTurns"));
    // The turns on a row of their own across both columns: their text would widen the second.
    pCriteria->addWidget(m_pOn, iRow, 0);
    pCriteria->addWidget(m_pLevel, iRow, 1);
    pCriteria->addWidget(m_pTurns, iRow + 1, 0, 1, 2);
    connect(m_pOn, &QCheckBox::toggled, this, [this](bool bOn) {
        // One search at a time: the folder search goes off when this comes on, and the other way.
        if (bOn && m_pOther->isChecked())
            m_pOther->setChecked(false);
        update();
        emit changed();
    });
    // No changed() here: when this unticks m_pOn, that box's own handler emits it.
    connect(m_pOther, &QCheckBox::toggled, this, [this](bool bOn) {
        if (bOn && m_pOn->isChecked())
            m_pOn->setChecked(false);
        update();
    });
    connect(m_pLevel, &QComboBox::currentIndexChanged, this, &PictureChoice::changed);
    connect(m_pTurns, &QCheckBox::toggled, this, &PictureChoice::changed);
    update();
}

void PictureChoice::load(const CCfg& cfg)
{
    const QSignalBlocker blockOn(m_pOn);
    const QSignalBlocker blockLevel(m_pLevel);
    const QSignalBlocker blockTurns(m_pTurns);
    // With m_pOther already ticked this loads as off whatever the settings say, so that the two
    // are not on together.
    m_pOn->setChecked(cfg.bFindSimilarPictures && !m_pOther->isChecked());
    m_pLevel->setCurrentIndex(cfg.iPictureLevel);
    m_pTurns->setChecked(cfg.bPictureTurns);
    update();
}

void PictureChoice::apply(CCfg& cfg) const
{
    cfg.bFindSimilarPictures = m_pOn->isChecked();
    cfg.iPictureLevel = m_pLevel->currentIndex();
    cfg.bPictureTurns = m_pTurns->isChecked();
}

bool PictureChoice::isOn() const
{
    return m_pOn->isChecked();
}

void PictureChoice::update()
{
    m_pLevel->setEnabled(m_pOn->isChecked());
    m_pTurns->setEnabled(m_pOn->isChecked());
}
