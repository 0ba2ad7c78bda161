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
    // The same through a formatter of the calling thread: records keep their times as numbers
    // and make the texts when they are shown or stored.
    static QString text(qint64 iSecsSinceEpoch);
    // The time a text of format() stands for; false for any other text. A local time that
    // occurs twice (the hour repeated when daylight saving ends) gives one of the two, which
    // has the same text.
    static bool parse(const QString& strText, qint64& iSecsSinceEpoch);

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
