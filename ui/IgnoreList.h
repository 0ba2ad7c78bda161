#pragma once

#include "base/CQtHash.h"
#include "record/CFileId.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <unordered_set>
#include <vector>

class CFileInfo;
struct ResultGroup;

// The groups the user chose not to see again ("忽略此组"), each known by its content (its
// digest, or its size where the search compared none) and by its files' identities: a later
// group of those files alone is not shown, while one with a file more is news and is shown.
// Kept as texts in the settings; read back, an entry that does not parse is passed over (an
// entry can only hide a group, never act on a file).
class IgnoreList
{
public:
    explicit IgnoreList(const QStringList& listEntries = QStringList());

    // The entry for a group as shown: its content, every name's identity, and the first path
    // (to show the entry by).
    static QString entryOf(const ResultGroup& group);
    // The path an entry is shown by, and how many files it holds; empty for one that does not parse.
    static QString labelOf(const QString& strEntry);
    // Whether a search's group is one of the ignored ones (all its files among one entry's).
    bool hides(const QList<CFileInfo*>& listFiles) const;

private:
    struct Entry
    {
        std::unordered_set<CFileId, CQtHash> ids;
    };
    static QString contentOf(const CFileInfo& record);

    std::vector<Entry> m_entries;
    std::unordered_multimap<QString, size_t, CQtHash> m_byContent;
};
