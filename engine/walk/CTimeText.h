#pragma once

#include <QHash>
#include <QString>

// Formats file times as local "yyyy-MM-dd hh:mm:ss" texts, much faster than going
// through QDateTime for every file: the local UTC offset is looked up once per hour
// of time and reused for every time in that hour. A time outside years 0 to 9999 reads
// "@" and its seconds since 1970, so that no two times ever share a text.
class CTimeText
{
public:
    CTimeText();
    virtual ~CTimeText();

    QString format(qint64 iSecsSinceEpoch);
    // Whether the time of one text comes before that of another: the four-digit texts by
    // their characters, those before year 0 ("@-...") before them and those after 9999
    // ("@...") after them, each by its seconds. Any other text (an empty one) is taken as a
    // four-digit one.
    static bool isEarlier(const QString& strA, const QString& strB);

private:
    QString formatNew(qint64 iSecsSinceEpoch);
    int offsetAt(qint64 iSecsSinceEpoch);

    // The texts last made, by their time: equal times give one shared text.
    static constexpr int kRecent = 64;
    struct Recent
    {
        qint64 iSecs = 0;
        QString strText;
    };
    Recent m_recent[kRecent];

    // Offset in seconds for each hour whose offset does not change inside it.
    QHash<qint64, int> m_hashHourOffset;
};
