/*
 * Converts names between the system's bytes and QString. On Unix, valid UTF-8 takes Qt's own
 * conversion both ways, and only names with invalid bytes go through the slower loops, where each
 * such byte travels as one lone surrogate. fromNative() and native() must stay exact inverses for
 * names from the system, or a file could no longer be opened by its recorded name. canonical()
 * passes through both.
 */
#include "CPath.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

#if defined(Q_OS_UNIX)
namespace {
const char16_t kEscapeFirst = 0xDC80;
const char16_t kEscapeLast = 0xDCFF;

// Length of the valid UTF-8 sequence at p (p < pEnd), 0 when it is not one: no overlong
// forms, no surrogates, nothing above U+10FFFF.
int validSequence(const unsigned char* p, const unsigned char* pEnd, char32_t& u)
{
    // The first byte sets the length and gives its low bits. C0 and C1 could only begin overlong
    // forms, and F5 and above would exceed U+10FFFF, so they are refused at once.
    const unsigned char c = p[0];
    int n = 0;
    if (c < 0x80) {
        u = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        u = c & 0x07;
    } else {
        return 0;
    }
    // Keeps the loop below from reading past the end when a name stops in the middle of a
    // sequence.
    if (pEnd - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        u = (u << 6) | (p[i] & 0x3F);
    }
    // Refusing surrogates keeps the escapes unambiguous: the bytes ED B2 80 would decode to
    // U+DC80, the escape for the single byte 80. They become three escapes instead, and turn back
    // into the same three bytes.
    if ((n == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)))
        return 0;
    return n;
}
} // namespace

QString CPath::fromNative(const char* pData, qsizetype iSize)
{
    if (QByteArrayView(pData, iSize).isValidUtf8())
        return QString::fromUtf8(pData, iSize);
    QString strText;
    strText.reserve(iSize);
    const auto* p = reinterpret_cast<const unsigned char*>(pData);
    const auto* const pEnd = p + iSize;
    while (p < pEnd) {
        char32_t u = 0;
        const int n = validSequence(p, pEnd, u);
        if (n == 0) {
            // ASCII is valid on its own, so *p is at least 0x80 here: E9 becomes U+DCE9. Only one
            // byte is passed over, so a valid sequence right after it is still recognised.
            strText.append(QChar(char16_t(kEscapeFirst + (*p - 0x80))));
            ++p;
            continue;
        }
        if (u >= 0x10000)
            strText.append(QChar::fromUcs4(u));
        else
            strText.append(QChar(char16_t(u)));
        p += n;
    }
    return strText;
}

QByteArray CPath::native(const QString& strPath)
{
    bool bEscaped = false;
    // The low half of a real pair can fall in this range too; that only chooses the slower loop,
    // which gives the same bytes.
    for (QChar c : strPath)
        bEscaped = bEscaped || (c.unicode() >= kEscapeFirst && c.unicode() <= kEscapeLast);
    if (!bEscaped)
        return strPath.toUtf8();
    QByteArray bytes;
    // One UTF-16 unit needs at most three bytes, and a pair needs four for its two units, so this
    // is enough.
    bytes.reserve(strPath.size() * 3);
    const qsizetype n = strPath.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = strPath.at(i).unicode();
        if (c >= kEscapeFirst && c <= kEscapeLast) {
            bytes.append(char(0x80 + (c - kEscapeFirst)));
            continue;
        }
        qsizetype iEnd = i + 1;
        // A pair is taken whole, or its low half would pass for an escape: U+1F480 is D83D DC80,
        // and DC80 alone would become the byte 80.
        if (QChar::isHighSurrogate(c) && iEnd < n && QChar::isLowSurrogate(strPath.at(iEnd).unicode()))
            ++iEnd;
        bytes.append(QStringView(strPath).mid(i, iEnd - i).toUtf8());
        i = iEnd - 1;
    }
    return bytes;
}
#else
QByteArray CPath::native(const QString& strPath)
{
    return QFile::encodeName(strPath);
}

QString CPath::fromNative(const char* pData, qsizetype iSize)
{
    return QFile::decodeName(QByteArray(pData, iSize));
}
#endif

QString CPath::canonical(const QString& strPath)
{
#if defined(Q_OS_UNIX)
    // By the real bytes of the name, which QFileInfo would not keep for a name that is not UTF-8.
    char* pResolved = ::realpath(native(strPath).constData(), nullptr);
    // With a null buffer realpath() allocates the result, which is therefore freed once its text
    // is made; on failure there is nothing to free.
    if (!pResolved)
        return QString();
    const QString strResolved = fromNative(pResolved, qsizetype(std::strlen(pResolved)));
    ::free(pResolved);
    return strResolved;
#else
    return QFileInfo(strPath).canonicalFilePath();
#endif
}
