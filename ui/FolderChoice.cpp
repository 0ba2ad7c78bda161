/*
 * Ties a check box and a combo box to the folder-search settings of CCfg: load() shows them,
 * apply() writes them back, and a change the user makes to either widget goes out as changed().
 * The combo's row number is the Kind itself, so its entries have to stay in the enum's order.
 */
#include "FolderChoice.h"

#include <QCheckBox>
#include <QComboBox>

FolderChoice::FolderChoice(QCheckBox* pOn, QComboBox* pKind, QObject* pParent)
    : QObject(pParent), m_pOn(pOn), m_pKind(pKind)
{
    m_pKind->addItems({tr("文件和位置都相同"), tr("内容相同（不管名字和位置）"), tr("可整体删除的目录"),
                       tr("重复目录和可整体删除的目录")});
    m_pKind->setToolTip(
        tr("可整体删除的目录：其中每个文件在目录之外都有相同的副本，整个删除也不会丢失任何内容"));
    connect(m_pOn, &QCheckBox::toggled, this, [this] {
        update();
        emit changed();
    });
    connect(m_pKind, &QComboBox::currentIndexChanged, this, &FolderChoice::changed);
    update();
}

void FolderChoice::load(const CCfg& cfg)
{
    // Held back so that showing the settings does not say changed(); update() is called below
    // because the toggled handler stays silent too.
    const QSignalBlocker blockOn(m_pOn);
    const QSignalBlocker blockKind(m_pKind);
    m_pOn->setChecked(cfg.isFolderSearch());
    if (cfg.bFindFolderCopies && cfg.bFindKeptFolders)
        m_pKind->setCurrentIndex(Both);
    else if (cfg.bFindKeptFolders)
        m_pKind->setCurrentIndex(KeptElsewhere);
    else
        m_pKind->setCurrentIndex(cfg.bFolderContentOnly ? SameContent : SameFiles);
    update();
}

void FolderChoice::apply(CCfg& cfg) const
{
    const int iKind = m_pKind->currentIndex();
    const bool bOn = m_pOn->isChecked();
    // Both sets the two find flags; with the box off neither is set.
    cfg.bFindFolderCopies = bOn && iKind != KeptElsewhere;
    cfg.bFindKeptFolders = bOn && (iKind == KeptElsewhere || iKind == Both);
    cfg.bFolderContentOnly = iKind == SameContent;
}

bool FolderChoice::isOn() const
{
    return m_pOn->isChecked();
}

void FolderChoice::update()
{
    m_pKind->setEnabled(m_pOn->isChecked());
}
