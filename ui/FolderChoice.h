#pragma once

#include "base/CCfg.h"

#include <QList>
#include <QObject>

class QCheckBox;
class QComboBox;
class QWidget;

// "查找重复目录" beside the criteria: a box that turns the folder search on in place of the
// file search, and which folders it finds. While it is on, the file criteria say nothing (a
// folder search compares content): the window disables them, their ticks kept for the file
// search.
class FolderChoice : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        SameFiles = 0, // "文件和位置都相同"
        SameContent,   // "内容相同（不管名字和位置）"
        KeptElsewhere, // "可整体删除的目录"
        Both           // "重复目录和可整体删除的目录"
    };

    FolderChoice(QCheckBox* pOn, QComboBox* pKind, QObject* pParent = nullptr);

    void load(const CCfg& cfg);
    // The choice laid over cfg.
    void apply(CCfg& cfg) const;
    bool isOn() const;

signals:
    void changed();

private:
    void update();

    QCheckBox* m_pOn;
    QComboBox* m_pKind;
};
