#pragma once

#include "record/CFileInfo.h"

#include <QHash>

#include <deque>

// The records the result tree shows, copied together once a search has ended, so that the
// search and everything it allocated can go. The search's threads made its records among those
// of the files that turned out to have no copy; freed, those leave holes that keep the pages of
// the survivors resident. Copies made in one go, their texts copied too (a text shared with the
// search would keep its memory), sit side by side, and the search's memory goes back whole.
class ResultRecords
{
public:
    ResultRecords() = default;
    ResultRecords(const ResultRecords&) = delete;
    ResultRecords& operator=(const ResultRecords&) = delete;

    // A copy of the record, kept until clear(); a folder's path is copied once for its records.
    CFileInfo* adopt(const CFileInfo& record);
    // After the last adopt() of a search: the originals go, and their addresses with them.
    void forgetOriginals();
    void clear();

private:
    // A text of its own, not one shared with (and keeping alive) the memory it came from.
    static QString deepCopy(const QString& strText) { return QString(strText.constData(), strText.size()); }

    std::deque<CFileInfo> m_records;            // never moved, so the rows' pointers stay valid
    QHash<const QChar*, QString> m_hashFolders; // by the original's text, while adopting
    QString m_strLastDigest;                    // the last original digest text, and its copy
    QString m_strLastDigestCopy;
};
