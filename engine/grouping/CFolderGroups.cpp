/*
 * Finds folders that are copies of one another, or whose non-empty files all have a copy outside
 * them, from records already grouped by content. One Analysis numbers the folders and files, gives
 * every file a content class and sums up each folder from those below it; the sums then pick the
 * candidates. copies() confirms its candidates entry by entry, while keptElsewhere() decides by
 * the depth of the folders that hold all files of a content. No file is read here: equality rests
 * wholly on the groups passed in. member() turns a chosen folder into the lists and sizes that
 * freedBytes() and title() work from.
 */
#include "grouping/CFolderGroups.h"

#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <unordered_map>

namespace {
// Both marks are negative, so that a class of 0 or more is always an index into the content
// groups; member() tests for just that.
constexpr int kUnique = -1; // a file whose content no other file shares
constexpr int kEmpty = -2;  // an empty file: nothing to lose, the same as every other

// Scrambles a number so that sums of scrambled entries tell sets apart. Plain sums would not: the
// classes 1 and 4 add up to the same as 2 and 3. Overflow wraps, as unsigned arithmetic does, and
// is harmless here.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// An order-free hash of a set of entries: the sum of each entry's, in two independent halves.
// Equal hashes only make folders candidates; they are compared entry by entry after.
struct Hash2
{
    quint64 a = 0;
    quint64 b = 0;
    bool operator==(const Hash2& other) const { return a == other.a && b == other.b; }
    // Adding rather than xoring keeps repeated entries: two files of one class in a folder would
    // cancel out under xor and vanish from the hash.
    void add(quint64 iKey, quint64 iValue)
    {
        a += mix(iKey ^ mix(iValue));
        b += mix(iKey + 0x632be59bd9b4e019ULL + mix(iValue ^ 0x8cb92ba72f3d8dd7ULL));
    }
};

struct Hash2Hash
{
    size_t operator()(const Hash2& h) const { return size_t(h.a ^ (h.b << 1)); }
};

// A folder of the walk, at the same index as in m_folders. iParent, iDepth and the two lists come
// from buildTree(); summarise() then widens the other fields from the folder's own files to
// everything below it.
struct Node
{
    int iParent = -1;
    int iDepth = 0;
    std::vector<int> children;
    std::vector<int> files; // indices into the records
    bool bWhole = true;     // it and every folder below it took in everything
    bool bHasData = false;  // a file below it is not empty
    Hash2 exact;
    bool bExactUnique = false;
    Hash2 loose;
    int iLooseCount = 0;
    bool bLooseUnique = false;
    // Starts at -2, for a folder with no file but empty ones; -1 stands for a content whose files
    // share no folder. While it stays below iDepth, each content in the folder also has a file
    // outside it.
    int iMaxLca = -2; // the deepest of its files' contents' common folders
};

// The parent of "/a/b" is "/a", that of "/a" is "/", and "/" or a path without a slash has none (a
// null string).
QString parentOf(const QString& strPath)
{
    const qsizetype i = strPath.lastIndexOf(QLatin1Char('/'));
    if (i < 0 || strPath == QLatin1String("/"))
        return QString();
    return i == 0 ? QStringLiteral("/") : strPath.left(i);
}

// The view points into strPath's own text, so the string passed in must outlive it.
QStringView lastName(const QString& strPath)
{
    return QStringView(strPath).mid(strPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// The lookup tables behind one search. It keeps references to the caller's three lists, not
// copies, so these must stay alive and unchanged as long as it does.
class Analysis
{
public:
    Analysis(const std::vector<CFolderRecord>& folders, const QList<CFileInfo*>& listRecords,
             const QList<QList<CFileInfo*>*>& listContentGroups)
        : m_folders(folders), m_records(listRecords), m_classes(listContentGroups)
    {
        // The order matters: classify() needs the record numbers, folders and depths from
        // buildTree(), and summarise() needs the classes and common folders from classify().
        buildTree();
        classify();
        summarise();
    }

    QList<CFolderGroup> copies(CFolderGroup::Kind kind) const;
    QList<CFolderGroup> keptElsewhere() const;

private:
    void buildTree();
    void classify();
    void summarise();
    int lca(int u, int v) const;
    bool isUnder(int iNode, int iAncestor) const;
    // What decides whether two candidates of a kind are copies, exactly.
    QStringList layoutKey(int iNode) const;
    std::vector<int> contentKey(int iNode) const;
    void collect(int iNode, std::vector<int>& files, QList<CFolderRecord>& listFolders) const;
    CFolderGroup::Member member(int iNode) const;
    // Keeps the members of a group that lie in no other member; none when fewer than two stay.
    std::vector<int> outermost(std::vector<int> members) const;

    const std::vector<CFolderRecord>& m_folders;
    const QList<CFileInfo*>& m_records;
    const QList<QList<CFileInfo*>*>& m_classes;
    std::vector<Node> m_nodes;
    std::vector<int> m_fileFolder; // by record: its folder's node, -1 where it has none
    std::vector<int> m_fileClass;  // by record: its content group, kUnique or kEmpty
    std::vector<int> m_classLca;   // by content group: the deepest folder holding all its files
    QHash<const CFileInfo*, int> m_hashRecord;
};

void Analysis::buildTree()
{
    // The walk records a folder before those below it: parents come first.
    QHash<QString, int> hashNodes;
    hashNodes.reserve(qsizetype(m_folders.size()));
    m_nodes.resize(m_folders.size());
    for (int i = 0; i < int(m_folders.size()); ++i) {
        Node& node = m_nodes[size_t(i)];
        node.bWhole = m_folders[size_t(i)].bWhole;
        // Only folders already inserted are found, so a parent's index is always smaller than its
        // child's, which summarise() relies on. A folder whose parent is not among those before it
        // becomes a root of depth 0.
        const auto it = hashNodes.constFind(parentOf(m_folders[size_t(i)].strPath));
        if (it != hashNodes.constEnd()) {
            node.iParent = *it;
            node.iDepth = m_nodes[size_t(*it)].iDepth + 1;
            m_nodes[size_t(*it)].children.push_back(i);
        }
        hashNodes.insert(m_folders[size_t(i)].strPath, i);
    }
    m_fileFolder.assign(size_t(m_records.size()), -1);
    const QChar* pLastFolder = nullptr; // the records of one folder share its text
    int iLastNode = -1;
    for (int r = 0; r < m_records.size(); ++r) {
        const CFileInfo* pRecord = m_records[r];
        // Comparing the text's address only saves lookups. Equal paths held in separate buffers
        // cost one more lookup and give the same node.
        if (pRecord->strFilePath.constData() != pLastFolder) {
            pLastFolder = pRecord->strFilePath.constData();
            iLastNode = hashNodes.value(pRecord->strFilePath, -1);
        }
        m_fileFolder[size_t(r)] = iLastNode;
        if (iLastNode >= 0)
            m_nodes[size_t(iLastNode)].files.push_back(r);
        m_hashRecord.insert(pRecord, r);
    }
}

// Gives each record its class and each content group the deepest folder that holds all of its
// files. Group members that are not among the records are passed over; a group with none of them
// keeps -1.
void Analysis::classify()
{
    m_fileClass.assign(size_t(m_records.size()), kUnique);
    m_classLca.assign(size_t(m_classes.size()), -1);
    for (int c = 0; c < m_classes.size(); ++c) {
        // -2 must differ from -1 here: -1 is a final answer (no common folder) that lca() passes
        // on, while -2 lets the first file's folder in as it is.
        int iLca = -2; // none yet
        for (const CFileInfo* pRecord : *m_classes[c]) {
            const int r = m_hashRecord.value(pRecord, -1);
            if (r < 0)
                continue;
            m_fileClass[size_t(r)] = c;
            const int iFolder = m_fileFolder[size_t(r)];
            iLca = iLca == -2 ? iFolder : lca(iLca, iFolder);
        }
        m_classLca[size_t(c)] = iLca == -2 ? -1 : iLca;
    }
    // Runs last, so that empty files lose whatever group they were given above and count as kEmpty
    // throughout.
    for (int r = 0; r < m_records.size(); ++r) {
        if (m_records[r]->iFileSize == 0)
            m_fileClass[size_t(r)] = kEmpty;
    }
}

// Lifts the deeper node until both are at one depth, then both together until they meet. Nodes
// under different roots step past their roots at the same moment, so both are -1 and the result is
// -1.
int Analysis::lca(int u, int v) const
{
    if (u < 0 || v < 0)
        return -1; // different listed folders, or a file outside every folder walked
    while (m_nodes[size_t(u)].iDepth > m_nodes[size_t(v)].iDepth)
        u = m_nodes[size_t(u)].iParent;
    while (m_nodes[size_t(v)].iDepth > m_nodes[size_t(u)].iDepth)
        v = m_nodes[size_t(v)].iParent;
    while (u != v && u >= 0 && v >= 0) {
        u = m_nodes[size_t(u)].iParent;
        v = m_nodes[size_t(v)].iParent;
    }
    return u == v ? u : -1;
}

// A folder counts as under itself. Climbing stops at the ancestor's depth, where the node reached
// is either that ancestor or an unrelated folder. An iNode of -1 gives false, but iAncestor must
// be a real node.
bool Analysis::isUnder(int iNode, int iAncestor) const
{
    const int iDepth = m_nodes[size_t(iAncestor)].iDepth;
    while (iNode >= 0 && m_nodes[size_t(iNode)].iDepth > iDepth)
        iNode = m_nodes[size_t(iNode)].iParent;
    return iNode == iAncestor;
}

void Analysis::summarise()
{
    // Keeps a folder and a file of the same name from entering the hash as the same key.
    constexpr quint64 kFolderMark = 0x2f2f2f2f2f2f2f2fULL;
    // Backwards, because children have larger indices than their parents: each child's sums are
    // complete before its parent adds them in.
    for (int i = int(m_nodes.size()) - 1; i >= 0; --i) {
        Node& node = m_nodes[size_t(i)];
        for (int r : node.files) {
            const CFileInfo* pRecord = m_records[r];
            const int iClass = m_fileClass[size_t(r)];
            const quint64 iName = qHash(pRecord->strFileName, 0x5bd1e995);
            if (iClass == kUnique) {
                // Without a copy anywhere, the file rules out this folder and all those above it.
                // As its own depth goes into iMaxLca, a unique file at depth 2 fails the test
                // iDepth > iMaxLca at depths 2, 1 and 0.
                node.bExactUnique = node.bLooseUnique = true;
                node.iMaxLca = std::max(node.iMaxLca, node.iDepth);
                continue;
            }
            node.bHasData = node.bHasData || iClass != kEmpty;
            // The layout hash counts empty files too, by name, whereas the loose one below leaves
            // them out and uses the constant key 0 so that names do not matter.
            node.exact.add(iName, quint64(qint64(iClass)));
            if (iClass != kEmpty) {
                node.loose.add(0, quint64(iClass));
                ++node.iLooseCount;
                const int iLca = m_classLca[size_t(iClass)];
                // If a content's files meet in a folder of depth 1, folders from depth 2 down have
                // a copy outside them, but the one at depth 1 holds every copy itself. With no
                // common folder, -1 lets even a root of depth 0 pass.
                node.iMaxLca = std::max(node.iMaxLca, iLca < 0 ? -1 : m_nodes[size_t(iLca)].iDepth);
            }
        }
        for (int iChild : node.children) {
            const Node& child = m_nodes[size_t(iChild)];
            node.bWhole = node.bWhole && child.bWhole;
            node.bHasData = node.bHasData || child.bHasData;
            node.bExactUnique = node.bExactUnique || child.bExactUnique;
            node.bLooseUnique = node.bLooseUnique || child.bLooseUnique;
            const quint64 iName =
                qHash(lastName(m_folders[size_t(iChild)].strPath), 0x5bd1e995) ^ kFolderMark;
            // The child's whole layout enters as one value under its name, so the same files one
            // level higher or lower give another hash. The loose sums are simply added up, which
            // makes nesting irrelevant.
            node.exact.add(iName, child.exact.a ^ mix(child.exact.b));
            node.loose.a += child.loose.a;
            node.loose.b += child.loose.b;
            node.iLooseCount += child.iLooseCount;
            node.iMaxLca = std::max(node.iMaxLca, child.iMaxLca);
        }
    }
}

// The list is sorted, so the order of the visit does not matter. A file "a" of class 7 in the
// subfolder "sub" gives "sub/" and "sub/a", a null character and "7". Folders have entries of
// their own, so an extra empty subfolder makes two layouts differ.
QStringList Analysis::layoutKey(int iNode) const
{
    // Each file as its path below the folder and its content, each folder as its path.
    QStringList listKey;
    std::vector<std::pair<int, QString>> stack{{iNode, QString()}};
    while (!stack.empty()) {
        // Taken by value, since pop_back() destroys the element it came from.
        const auto [i, strBelow] = stack.back();
        stack.pop_back();
        for (int r : m_nodes[size_t(i)].files)
            listKey.append(strBelow + m_records[r]->strFileName + QLatin1Char('\0') +
                           QString::number(m_fileClass[size_t(r)]));
        for (int iChild : m_nodes[size_t(i)].children) {
            const QString strChild =
                strBelow + lastName(m_folders[size_t(iChild)].strPath).toString() + QLatin1Char('/');
            listKey.append(strChild);
            stack.emplace_back(iChild, strChild);
        }
    }
    listKey.sort();
    return listKey;
}

// The sorted classes of all non-empty files below the folder, repeats included: 7, 7, 9 is not the
// same as 7, 9. No kUnique turns up, as copies() has already left out folders with bLooseUnique.
std::vector<int> Analysis::contentKey(int iNode) const
{
    std::vector<int> key;
    std::vector<int> stack{iNode};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        for (int r : m_nodes[size_t(i)].files) {
            if (m_fileClass[size_t(r)] != kEmpty)
                key.push_back(m_fileClass[size_t(r)]);
        }
        stack.insert(stack.end(), m_nodes[size_t(i)].children.begin(), m_nodes[size_t(i)].children.end());
    }
    std::sort(key.begin(), key.end());
    return key;
}

// By content alone, a folder whose only entry is a subfolder equals that subfolder. If "/a",
// "/a/b" and "/c" match, "/a/b" is dropped and "/a" and "/c" stay; if only "/a" and "/a/b" match,
// one is left and there is no group.
std::vector<int> Analysis::outermost(std::vector<int> members) const
{
    std::vector<int> kept;
    for (int i : members) {
        bool bInside = false;
        for (int j : members)
            bInside = bInside || (j != i && isUnder(i, j));
        if (!bInside)
            kept.push_back(i);
    }
    if (kept.size() < 2)
        kept.clear();
    return kept;
}

void Analysis::collect(int iNode, std::vector<int>& files, QList<CFolderRecord>& listFolders) const
{
    const Node& node = m_nodes[size_t(iNode)];
    files.insert(files.end(), node.files.begin(), node.files.end());
    for (int iChild : node.children)
        collect(iChild, files, listFolders);
    listFolders.append(m_folders[size_t(iNode)]); // after those below it
}

CFolderGroup::Member Analysis::member(int iNode) const
{
    CFolderGroup::Member member;
    member.folder = m_folders[size_t(iNode)];
    std::vector<int> files;
    collect(iNode, files, member.listFolders);
    member.iFiles = int(files.size());
    QHash<CFileId, int> hashNamesInside; // names of one file (hard links) inside it
    for (int r : files) {
        CFileInfo* pRecord = m_records[r];
        member.listFiles.append(pRecord);
        QList<CFileInfo*> listCopies;
        const int iClass = m_fileClass[size_t(r)];
        if (iClass >= 0) {
            for (CFileInfo* pOther : *m_classes[iClass]) {
                const int iOther = m_hashRecord.value(pOther, -1);
                const int iFolder = iOther < 0 ? -1 : m_fileFolder[size_t(iOther)];
                // A copy that lies in no walked folder, or is not among the records, counts as
                // outside.
                if (iFolder < 0 || !isUnder(iFolder, iNode))
                    listCopies.append(pOther);
            }
        }
        // Appended even when empty (a unique or an empty file), so that listCopiesOf keeps the
        // same indices as listFiles.
        member.listCopiesOf.append(listCopies);
        if (!pRecord->id.isKnown()) {
            member.iBytes += pRecord->iFileSize;
            member.iFreeable += pRecord->iFileSize;
            continue;
        }
        // Space comes free only when the last name of a file goes. A file with three names, two of
        // them inside, adds its size to iBytes at the first and nothing to iFreeable; with all
        // three inside, the third adds it to iFreeable. Where the id is unknown, each record
        // counts as a file of its own.
        const int iNames = ++hashNamesInside[pRecord->id];
        if (iNames == 1)
            member.iBytes += pRecord->iFileSize;
        if (iNames == pRecord->iNames)
            member.iFreeable += pRecord->iFileSize;
    }
    return member;
}

QList<CFolderGroup> Analysis::copies(CFolderGroup::Kind kind) const
{
    const bool bLayout = kind == CFolderGroup::SameFiles;
    // Candidates by their hash, then split by what they hold exactly.
    std::unordered_map<Hash2, std::vector<int>, Hash2Hash> buckets;
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        const Node& node = m_nodes[size_t(i)];
        // A folder not taken in whole may hold files that were never compared, so it can't be
        // called a copy. Folders with nothing but empty files are left out as well, or they would
        // all match each other by content.
        if (!node.bWhole || !node.bHasData || (bLayout ? node.bExactUnique : node.bLooseUnique))
            continue;
        Hash2 key = bLayout ? node.exact : node.loose;
        if (!bLayout)
            key.a ^= mix(quint64(node.iLooseCount));
        buckets[key].push_back(i);
    }
    std::vector<std::vector<int>> groups;
    for (auto& bucket : buckets) {
        if (bucket.second.size() < 2)
            continue;
        std::vector<std::pair<QStringList, std::vector<int>>> split;
        std::vector<std::pair<std::vector<int>, std::vector<int>>> splitContent;
        // Folders in one bucket share a hash, which is no proof. Each joins the first subgroup
        // with an identical key or opens a new one, so a collision ends as separate subgroups that
        // outermost() clears when they have a single member.
        for (int i : bucket.second) {
            if (bLayout) {
                QStringList listKey = layoutKey(i);
                auto it = std::find_if(split.begin(), split.end(),
                                       [&](const auto& s) { return s.first == listKey; });
                if (it == split.end())
                    split.emplace_back(std::move(listKey), std::vector<int>{i});
                else
                    it->second.push_back(i);
            } else {
                std::vector<int> key = contentKey(i);
                auto it = std::find_if(splitContent.begin(), splitContent.end(),
                                       [&](const auto& s) { return s.first == key; });
                if (it == splitContent.end())
                    splitContent.emplace_back(std::move(key), std::vector<int>{i});
                else
                    it->second.push_back(i);
            }
        }
        for (auto& s : split)
            groups.push_back(outermost(std::move(s.second)));
        for (auto& s : splitContent)
            groups.push_back(outermost(std::move(s.second)));
    }
    // Filled from all groups before any is dropped, so that copies two levels down are still
    // recognised as inner when their parents' group is itself left out.
    std::vector<bool> inGroup(m_nodes.size(), false);
    for (const std::vector<int>& group : groups) {
        for (int i : group)
            inGroup[size_t(i)] = true;
    }
    QList<CFolderGroup> listGroups;
    for (std::vector<int>& group : groups) {
        if (group.empty())
            continue;
        // Copies inside copies: their parents' group says it already.
        const bool bInner = std::all_of(group.begin(), group.end(), [&](int i) {
            // One member whose parent is in no group is enough to keep the whole group, with all
            // its members.
            const int iParent = m_nodes[size_t(i)].iParent;
            return iParent >= 0 && inGroup[size_t(iParent)];
        });
        if (bInner)
            continue;
        std::sort(group.begin(), group.end()); // in the walk's order
        CFolderGroup folderGroup;
        folderGroup.kind = kind;
        for (int i : group)
            folderGroup.listMembers.append(member(i));
        listGroups.append(folderGroup);
    }
    return listGroups;
}

// Each folder is judged by itself, against the files as they are now: "/a" and "/b" with the same
// files give one group each.
QList<CFolderGroup> Analysis::keptElsewhere() const
{
    auto isKept = [this](int i) {
        const Node& node = m_nodes[size_t(i)];
        return node.bWhole && node.bHasData && node.iDepth > node.iMaxLca;
    };
    QList<CFolderGroup> listGroups;
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        const int iParent = m_nodes[size_t(i)].iParent;
        // Reports only the topmost folder. Looking one level up is enough: below a kept folder,
        // every folder with data is kept too, since it is whole as well and its iMaxLca is no
        // larger while its depth is greater.
        if (!isKept(i) || (iParent >= 0 && isKept(iParent)))
            continue;
        CFolderGroup group;
        group.kind = CFolderGroup::KeptElsewhere;
        group.listMembers.append(member(i));
        const CFolderGroup::Member& folder = group.listMembers.first();
        // Where the copies are: the folder that mirrors this one where a copy lies at the same
        // path below it, else the copy's own folder.
        QHash<QString, int> hashCount;
        const QString strRoot = folder.folder.strPath;
        for (int f = 0; f < folder.listFiles.size(); ++f) {
            const QList<CFileInfo*>& listCopies = folder.listCopiesOf[f];
            if (listCopies.isEmpty())
                continue; // an empty file
            const QString strPath = folder.listFiles[f]->fullPath();
            // One more character is skipped for the slash, except under "/", which ends in it.
            // With the root "/a/b", the file "/a/b/c/f" gives "c/f".
            const QString strBelow =
                strPath.mid(strRoot.size() + (strRoot.endsWith(QLatin1Char('/')) ? 0 : 1));
            QString strWhere = listCopies.first()->strFilePath;
            for (const CFileInfo* pCopy : listCopies) {
                const QString strCopy = pCopy->fullPath();
                // The leading slash makes the match start at a whole name, so "/z/xc/f" does not
                // pass for "c/f". A copy "/z/c/f" does, and its first 6 - 3 - 1 = 2 characters
                // give "/z".
                if (strCopy.endsWith(QLatin1Char('/') + strBelow)) {
                    strWhere = strCopy.left(strCopy.size() - strBelow.size() - 1);
                    break;
                }
            }
            // Once per file, however many copies it has, so the counts add up to the folder's
            // non-empty files.
            ++hashCount[strWhere];
        }
        for (auto it = hashCount.constBegin(); it != hashCount.constEnd(); ++it)
            group.listCopies.append({it.key(), it.value()});
        // The hash yields its entries in no fixed order; the path as second key makes the list the
        // same each time.
        std::sort(group.listCopies.begin(), group.listCopies.end(), [](const auto& a, const auto& b) {
            return a.iFiles != b.iFiles ? a.iFiles > b.iFiles : a.strPath < b.strPath;
        });
        listGroups.append(group);
    }
    return listGroups;
}
} // namespace

// Takes the member with the most to free as the one that stays, so the figure holds whichever is
// kept: 100, 100 and 60 give 260 - 100 = 160.
qint64 CFolderGroup::freedBytes() const
{
    if (kind == KeptElsewhere)
        return listMembers.isEmpty() ? 0 : listMembers.first().iFreeable;
    qint64 iSum = 0;
    qint64 iMost = 0;
    for (const Member& member : listMembers) {
        iSum += member.iFreeable;
        iMost = std::max(iMost, member.iFreeable);
    }
    return iSum - iMost;
}

QString CFolderGroup::title() const
{
    const QString strFreed = CSizeText::text(freedBytes());
    if (kind == KeptElsewhere) {
        const int iFiles = listMembers.isEmpty() ? 0 : listMembers.first().iFiles;
        return QCoreApplication::translate("CFolderGroup", "可整体删除的目录，%1 个文件，可释放 %2")
            .arg(iFiles)
            .arg(strFreed);
    }
    // Folders with the same content may differ in their number of files, because empty ones are
    // not compared but are counted. With 3 and 4 files the title gives the total, 7, instead of a
    // number for each.
    bool bSameCount = true;
    int iTotal = 0;
    for (const Member& member : listMembers) {
        bSameCount = bSameCount && member.iFiles == listMembers.first().iFiles;
        iTotal += member.iFiles;
    }
    const QString strFiles =
        bSameCount
            ? QCoreApplication::translate("CFolderGroup", "各 %1 个文件").arg(listMembers.first().iFiles)
            : QCoreApplication::translate("CFolderGroup", "共 %1 个文件").arg(iTotal);
    return QCoreApplication::translate("CFolderGroup", "%1 个目录，%2，可释放 %3")
        .arg(listMembers.size())
        .arg(strFiles, strFreed);
}

QList<CFolderGroup> CFolderGroups::find(const std::vector<CFolderRecord>& folders,
                                        const QList<CFileInfo*>& listRecords,
                                        const QList<QList<CFileInfo*>*>& listContentGroups,
                                        const Kinds& kinds)
{
    const Analysis analysis(folders, listRecords, listContentGroups);
    QList<CFolderGroup> listGroups;
    // Folders with the same layout also have the same content, so the wider search finds them too;
    // running both would list them twice.
    if (kinds.bSameContent)
        listGroups += analysis.copies(CFolderGroup::SameContent);
    else if (kinds.bSameFiles)
        listGroups += analysis.copies(CFolderGroup::SameFiles);
    if (kinds.bKeptElsewhere)
        listGroups += analysis.keptElsewhere();
    // The most space first; ties by the first folder's path, so that a run is repeatable.
    std::stable_sort(listGroups.begin(), listGroups.end(), [](const CFolderGroup& a, const CFolderGroup& b) {
        const qint64 iA = a.freedBytes();
        const qint64 iB = b.freedBytes();
        if (iA != iB)
            return iA > iB;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        // first() relies on every group having a member: copies() leaves at least two and
        // keptElsewhere() exactly one.
        return a.listMembers.first().folder.strPath < b.listMembers.first().folder.strPath;
    });
    return listGroups;
}
