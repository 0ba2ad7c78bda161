#pragma once

#include <QList>
#include <QString>

#include <cstddef>

class CCfg;
class CFileInfo;

// One column of the file record: its name in the store and in value(), its declared type,
// the record field it holds, and the criterion that keys on it.
struct CFileColumn
{
    enum Kind
    {
        Text,  // the record's text pText
        Size,  // the record's iFileSize, the one integer column
        Time,  // the record's seconds pTime, stored as their text (CTimeText)
        Type,  // the record's fileType(), made from its name
        Empty, // no field: the empty text
    };
    const char* pName;
    const char* pType;
    Kind kind;
    QString CFileInfo::*pText; // for Text
    qint64 CFileInfo::*pTime;  // for Time
    bool CCfg::*pCriterion;    // null for FilePath, which no criterion keys on
    const char* pCaption;      // in group titles; translated in the CFileCache context
};

// The nine columns in store order, and the criteria in key order. Everything that names a
// column reads it from here: the store's statements, the binding of rows, the texts by name,
// the group titles and the sort keys.
class CFileColumns
{
public:
    static constexpr int kCount = 9;
    static const CFileColumn& at(int iIndex);
    // The column of that exact name, or null.
    static const CFileColumn* find(const QString& strName);
    // The columns the criteria key on, in the order they enter the key, the sort and the title:
    // size, type, name, content, part content, creation, access and modification time.
    static const QList<const CFileColumn*>& keyOrder();
    // The key columns of the criteria that cfg ticks, in key order.
    static QList<const CFileColumn*> keysOf(const CCfg& cfg);

    // A record's field as text, as the store holds it: the size in decimal digits, a time
    // as CTimeText makes it.
    static QString text(const CFileInfo& record, const CFileColumn& column);
    // The same for the column of that exact name; an unknown name gives the empty text.
    static QString text(const CFileInfo& record, const QString& strColumn);
    // The same text as UTF-8 (exactly as QString::toUtf8() makes it), written to pOut, which
    // has room for utf8Room() bytes; returns its end. No text is made on the way: the store
    // binds a row of these for every file the walk finds.
    static size_t utf8Room(const CFileInfo& record, const CFileColumn& column);
    static char* utf8(const CFileInfo& record, const CFileColumn& column, char* pOut);
};
