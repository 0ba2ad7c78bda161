#pragma once

#include "grouping/CFolderGroup.h"
#include "images/CPictureGroup.h"
#include "record/CSkippedPath.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CFileInfo;

// What twinsift-search prints, as text (the stage texts, each group's title and its members
// one to a line: tab, path, tab, size, tab, digest or file count) or as one JSON document:
//   {"groups": [{"kind": "files" | "folders" | "deletable-folder" | "images", "title": …, "freed": …,
//                "members": [{"path": …, "size": …, "md5" | "files" | "width", "height", "distance": …}, …],
//                "copies": [{"path": …, "files": …}, …]}, …],     (copies: deletable folders)
//    "summary": …, "skipped": [{"path": …, "reason": …}, …], "error": …}   (error: a failed run)
// Paths are escaped as CPath::escaped does in both, so that none can forge a line and each maps
// back to its exact bytes. Write errors are kept, the first one, for the exit status.
class SearchOutput
{
public:
    explicit SearchOutput(bool bJson) : m_bJson(bJson) {}

    // A stage text; the last one is the summary (JSON keeps it for the document's end).
    void stage(const QString& strText);
    void fileGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles);
    void folderGroup(const CFolderGroup& group);
    // Tab, path, tab, size, tab, width x height, tab, distance to the group's first picture.
    void pictureGroup(const CPictureGroup& group);
    // With JSON the document's end: the last stage text as the summary, what was skipped, and
    // why the run failed (empty when it did not).
    void finish(const QList<CSkippedPath>& listSkipped, const QString& strError);
    void flush();
    int error() const { return m_iError; }

private:
    void write(const QByteArray& data);
    void line(const QByteArray& data);
    // JSON: the separator before the next group.
    void nextGroup();

    bool m_bJson;
    bool m_bFirstGroup = true;
    QString m_strLastStage;
    int m_iError = 0;
};
