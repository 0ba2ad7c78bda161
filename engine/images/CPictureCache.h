#pragma once

#include "base/CWriteback.h"
#include "images/CPictureHash.h"
#include "record/CFileId.h"
#include "record/CFileTime.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CFileInfo;
namespace SQLite {
class Database;
}

// The pictures' fingerprints, kept beside the digests in the user's digest cache (a table of
// its own in CDigestCache's file, trusted on the same terms: the user's own, no link, writable
// by no one else). An entry counts only for the file it was made for: device, inode, size, and
// both times to the nanosecond; a file changed within the writeback window before the search
// is not recorded. A cache that cannot be used is said once (note()) and the pictures are read.
class CPictureCache
{
public:
    struct Entry
    {
        CPictureHash hash;
        int iWidth = 0;
        int iHeight = 0;
    };

    explicit CPictureCache(const QString& strFile, qint64 iSettleSecs = CWriteback::windowSecs());
    ~CPictureCache();

    // From any thread.
    bool find(const CFileInfo& record, Entry& entry) const;
    void add(const CFileInfo& record, const Entry& entry);
    // Writes what was added; entries not written again for half a year go.
    void finish();
    QString note() const { return m_strNote; }
    // Files whose fingerprint came from the cache in this search.
    int hits() const { return m_iHits; }

private:
    struct Row
    {
        qint64 iSize;
        CFileTime lastWrite;
        CFileTime statusChange;
        Entry entry;
    };
    void open();
    void dropOtherFormats();

    QString m_strFile;
    qint64 m_iSettledBefore; // milliseconds since 1970: files changed later are not recorded
    std::unique_ptr<SQLite::Database> m_pDatabase;
    QHash<CFileId, Row> m_hashRows;
    mutable std::mutex m_mutex;
    std::vector<std::pair<CFileId, Row>> m_added; // under m_mutex
    mutable std::atomic<int> m_iHits{0};
    QString m_strNote;
};
