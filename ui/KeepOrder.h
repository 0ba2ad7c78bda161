#pragma once

#include "SelectionRules.h"

#include <QList>
#include <QString>
#include <QStringList>

class CProtectedFolders;

// "按条件排序保留…": the criteria, in the user's order, that choose the one file of each group
// to keep; the first criterion that tells two files apart decides, the next ones break its ties,
// and where none does the earlier row is kept. Kept in the settings as the criteria's names in
// order, each marked on or off ("+newest-written").
class KeepOrder
{
public:
    enum Criterion
    {
        ListedFolder = 0, // the earlier folder of the folder list
        NewestWritten,
        OldestWritten,
        NewestCreated,
        OldestCreated,
        ShortestPath,
        ShortestName,
        kCriteria
    };
    struct Step
    {
        Criterion eCriterion;
        bool bOn;
    };

    // Every criterion once: those of the text first, in its order (a name it does not know, or
    // one given twice, is passed over), then the others, off. An empty text gives the default:
    // the listed folder, then the shortest path.
    explicit KeepOrder(const QStringList& listText = QStringList());
    QStringList text() const;

    const QList<Step>& steps() const { return m_listSteps; }
    void setSteps(const QList<Step>& listSteps) { m_listSteps = listSteps; }

    static QString caption(Criterion eCriterion);
    // The rule's measure: whether a is to be kept rather than b, by the criteria that are on.
    SelectionRules::Better better(const QList<CProtectedFolders>& listFolders) const;

private:
    static const char* name(Criterion eCriterion);

    QList<Step> m_listSteps;
};
