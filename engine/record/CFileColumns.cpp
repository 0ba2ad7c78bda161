/*
 * Holds the one table of the record's columns and makes a record's fields into text by it. Each
 * row has a kind that says which member pointer, if one, applies; text(), utf8Room() and utf8()
 * each switch on it, so a change to a kind has to be made in all three. To write UTF-8, a caller
 * first asks utf8Room() for the space, then takes the length from the end that utf8() returns. The
 * key order is a list of positions in the same table, and keysOf() filters it by the criteria
 * ticked.
 */
#include "record/CFileColumns.h"

#include "base/CCfg.h"
#include "record/CFileInfo.h"
#include "record/CTimeText.h"

#include <QCoreApplication>

#include <cstring>

namespace {
// The UTF-8 form of a text exactly as QString::toUtf8() gives it (a surrogate without its
// partner becomes '?'), written to pOut, which has room for three bytes per UTF-16 unit.
char* appendUtf8(char* pOut, QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const pEnd = p + text.size();
    while (p < pEnd) {
        char32_t u = *p++;
        if (u < 0x80) {
            *pOut++ = char(u);
        } else if (u < 0x800) {
            *pOut++ = char(0xC0 | (u >> 6));
            *pOut++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p < pEnd && QChar::isLowSurrogate(*p)) {
            // Example: the pair D83D DE00 is U+1F600 and becomes F0 9F 98 80. The pair uses up two
            // units, so its four bytes stay within the six reserved for them.
            u = QChar::surrogateToUcs4(char16_t(u), *p++);
            *pOut++ = char(0xF0 | (u >> 18));
            *pOut++ = char(0x80 | ((u >> 12) & 0x3F));
            *pOut++ = char(0x80 | ((u >> 6) & 0x3F));
            *pOut++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            *pOut++ = '?';
        } else {
            *pOut++ = char(0xE0 | (u >> 12));
            *pOut++ = char(0x80 | ((u >> 6) & 0x3F));
            *pOut++ = char(0x80 | (u & 0x3F));
        }
    }
    return pOut;
}

// The row order is part of the contract: at() and kKeyOrder go by position, so a row moved or
// inserted means renumbering kKeyOrder. pText is set only in Text rows and pTime only in Time
// rows; following the other one would dereference a null member pointer.
const CFileColumn kColumns[CFileColumns::kCount] = {
    {"FilePath", "NVARCHAR(10240)", CFileColumn::Text, &CFileInfo::strFilePath, nullptr, nullptr, nullptr},
    {"FileName", "NVARCHAR(10240)", CFileColumn::Text, &CFileInfo::strFileName, nullptr,
     &CCfg::bFileNameIsSame, QT_TRANSLATE_NOOP("CFileCache", "文件名称")},
    {"FileSize", "INT64(16)", CFileColumn::Size, nullptr, nullptr, &CCfg::bFileSizeIsSame,
     QT_TRANSLATE_NOOP("CFileCache", "文件大小")},
    {"FileType", "NVARCHAR(1024)", CFileColumn::Type, nullptr, nullptr, &CCfg::bFileTypeIsSame,
     QT_TRANSLATE_NOOP("CFileCache", "文件类型")},
    {"CreationTime", "NVARCHAR(32)", CFileColumn::Time, nullptr, &CFileInfo::iCreationTime,
     &CCfg::bCreationTimeIsSame, QT_TRANSLATE_NOOP("CFileCache", "创建时间")},
    {"LastAccessTime", "NVARCHAR(32)", CFileColumn::Time, nullptr, &CFileInfo::iLastAccessTime,
     &CCfg::bLastAccessTimeIsSame, QT_TRANSLATE_NOOP("CFileCache", "访问时间")},
    {"LastWriteTime", "NVARCHAR(32)", CFileColumn::Time, nullptr, &CFileInfo::iLastWriteTime,
     &CCfg::bLastWriteTimeIsSame, QT_TRANSLATE_NOOP("CFileCache", "修改时间")},
    {"PartMD5", "NVARCHAR(64)", CFileColumn::Empty, nullptr, nullptr, &CCfg::bPartContentIsSame,
     QT_TRANSLATE_NOOP("CFileCache", "文件MD5")},
    {"FullMD5", "NVARCHAR(64)", CFileColumn::Text, &CFileInfo::strFullMD5, nullptr, &CCfg::bFullContentIsSame,
     QT_TRANSLATE_NOOP("CFileCache", "文件MD5")},
};

// Positions in kColumns, in key order.
const int kKeyOrder[] = {2, 3, 1, 8, 7, 4, 5, 6};
} // namespace

// No range check: iIndex must be 0 to kCount - 1.
const CFileColumn& CFileColumns::at(int iIndex)
{
    return kColumns[iIndex];
}

const CFileColumn* CFileColumns::find(const QString& strName)
{
    // Case counts: "FullMD5" is found, "fullmd5" gives null.
    for (const CFileColumn& column : kColumns) {
        if (strName == QLatin1String(column.pName))
            return &column;
    }
    return nullptr;
}

// Built on the first call and then shared. The pointers lead into the static table, so they stay
// valid and can be compared to tell columns apart.
const QList<const CFileColumn*>& CFileColumns::keyOrder()
{
    static const QList<const CFileColumn*> listKeys = [] {
        QList<const CFileColumn*> list;
        // Position 2 is FileSize, 3 FileType, 1 FileName, 8 FullMD5, 7 PartMD5, then 4, 5 and 6
        // the three times.
        for (int iIndex : kKeyOrder)
            list.append(&kColumns[iIndex]);
        return list;
    }();
    return listKeys;
}

QList<const CFileColumn*> CFileColumns::keysOf(const CCfg& cfg)
{
    QList<const CFileColumn*> listKeys;
    for (const CFileColumn* pColumn : keyOrder()) {
        // Needs no null check, because FilePath (position 0), the one row without a criterion, is
        // not in the key order.
        if (cfg.*pColumn->pCriterion)
            listKeys.append(pColumn);
    }
    return listKeys;
}

QString CFileColumns::text(const CFileInfo& record, const QString& strColumn)
{
    const CFileColumn* pColumn = find(strColumn);
    return pColumn ? text(record, *pColumn) : QString();
}

QString CFileColumns::text(const CFileInfo& record, const CFileColumn& column)
{
    switch (column.kind) {
    case CFileColumn::Text:
        return record.*column.pText;
    case CFileColumn::Size:
        return QString::number(record.iFileSize);
    case CFileColumn::Time:
        return CTimeText::text(record.*column.pTime);
    case CFileColumn::Type:
        // Copied, because fileType() is only a view into the record's name.
        return record.fileType().toString();
    case CFileColumn::Empty:
        break;
    }
    return QString();
}

size_t CFileColumns::utf8Room(const CFileInfo& record, const CFileColumn& column)
{
    switch (column.kind) {
    case CFileColumn::Text:
        // Three bytes is the most one UTF-16 unit can need. A name of three units such as "a中b"
        // reserves 9 and uses 5.
        return 3 * size_t((record.*column.pText).size());
    case CFileColumn::Size:
    case CFileColumn::Time:
        return CTimeText::kMaxText; // a 64-bit number's digits fit too
    case CFileColumn::Type:
        return 3 * size_t(record.fileType().size());
    case CFileColumn::Empty:
        break;
    }
    return 0;
}

// Nothing here checks the space left, so pOut must have the room utf8Room() gives for the same
// record and column, with the record unchanged in between.
char* CFileColumns::utf8(const CFileInfo& record, const CFileColumn& column, char* pOut)
{
    switch (column.kind) {
    case CFileColumn::Text:
        return appendUtf8(pOut, record.*column.pText);
    case CFileColumn::Size: {
        // A size of 1536 writes four bytes and returns pOut + 4; no terminating zero is copied.
        const QByteArray digits = QByteArray::number(record.iFileSize);
        std::memcpy(pOut, digits.constData(), size_t(digits.size()));
        return pOut + digits.size();
    }
    case CFileColumn::Time:
        // This overload returns the number of bytes it wrote, which is added to pOut to give the
        // end.
        return pOut + CTimeText::text(record.*column.pTime, pOut);
    case CFileColumn::Type:
        return appendUtf8(pOut, record.fileType());
    // Nothing is written, so the returned end equals pOut: a text of length 0.
    case CFileColumn::Empty:
        break;
    }
    return pOut;
}
