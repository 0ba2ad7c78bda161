#pragma once

// A search run on the engine alone, as the window runs it, and its groups ticked as a test says.

#include "actions/CActionJournal.h"
#include "actions/CActionPlan.h"
#include "actions/CActionReport.h"
#include "actions/CActionRunner.h"
#include "record/CFileInfo.h"
#include "search/CFileCache.h"

#include <QStringList>

namespace TestFiles {

// A search by size and content of one folder, as the window runs it.
struct Search
{
    explicit Search(const QString& strFolder) : Search(byContent(strFolder)) {}
    explicit Search(const CCfg& cfg)
    {
        cache.open();
        cache.find(cfg);
    }
    static CCfg byContent(const QString& strFolder)
    {
        CCfg cfg;
        cfg.bFileSizeIsSame = cfg.bFullContentIsSame = true;
        cfg.listFindPath = {strFolder};
        return cfg;
    }
    QList<CFileInfo*>& group(int i) { return *cache.finalGroups().groups()[i]; }
    int groupCount() { return int(cache.finalGroups().groups().size()); }
    // Every group, its files ticked where ticked(group, index, record) says.
    template <typename Ticked> void addTicked(CActionPlan& plan, Ticked ticked)
    {
        for (int g = 0; g < groupCount(); ++g) {
            QList<CActionPlan::Member> listMembers;
            for (int i = 0; i < group(g).size(); ++i)
                listMembers.append({group(g)[i], ticked(g, i, group(g)[i])});
            plan.addGroup(listMembers);
        }
    }
    // Every group, its files ticked where pattern (one string per group, '1' ticked) says.
    void addTo(CActionPlan& plan, const QStringList& listPattern)
    {
        addTicked(plan,
                  [&](int g, int i, const CFileInfo*) { return listPattern.value(g).mid(i, 1) == "1"; });
    }
    // Every group, the files whose path contains strPart ticked.
    void addWhere(CActionPlan& plan, const QString& strPart)
    {
        addTicked(plan, [&](int, int, const CFileInfo* pFileInfo) {
            return pFileInfo->fullPath().contains(strPart);
        });
    }
    CFileInfo* file(const QString& strName)
    {
        for (QList<CFileInfo*>* pGroup : cache.finalGroups().groups()) {
            for (CFileInfo* pFileInfo : *pGroup) {
                if (pFileInfo->strFileName == strName)
                    return pFileInfo;
            }
        }
        return nullptr;
    }
    CFileCache cache;
};

inline CActionReport runPlan(const CActionPlan& plan)
{
    CActionRunner runner(plan);
    runner.run();
    return runner.report();
}

// Runs a plan with a journal, as the window does; the journal's path (empty when none could
// be begun), and the report in *pReport when given.
inline QString runJournaled(const CActionPlan& plan, CActionReport* pReport = nullptr)
{
    CActionJournal journal;
    if (!journal.begin(plan.kind()))
        return QString();
    CActionRunner runner(plan);
    runner.setJournal(&journal);
    runner.run();
    journal.finish();
    if (pReport)
        *pReport = runner.report();
    return journal.path();
}

} // namespace TestFiles
