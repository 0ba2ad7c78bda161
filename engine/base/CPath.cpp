/*
 * Carries file names between the system's bytes and QString, writes them out as printable text,
 * and finds a few base folders. On Unix, fromNative decodes valid UTF-8 and maps each stray byte
 * to a lone surrogate, which native turns back into that byte; elsewhere both leave the work to
 * QFile. canonical passes through both, so a resolved path keeps its real bytes. escaped and
 * unescaped use a separate, visible notation. No state is kept between calls.
 */
#include "base/CPath.h"

#include <QCoreApplication>

#include <QByteArrayView>
#include <QDir>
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
    // Checked before the loop reads on, so a sequence cut off at the end of the name never reads
    // past it.
    if (pEnd - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        u = (u << 6) | (p[i] & 0x3F);
    }
    // Surrogates must be refused here: ED B2 80 would decode to U+DC80, the very mark that stands
    // for a stray byte 80, and two different names would become one text.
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
            // ASCII always forms a valid sequence, so *p is at least 0x80 here and FF gives
            // U+DCFF. Only one byte is consumed: in "a", E9, "b" the E9 becomes U+DCE9 and "b" is
            // still read as itself.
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
    for (QChar c : strPath)
        bEscaped = bEscaped || (c.unicode() >= kEscapeFirst && c.unicode() <= kEscapeLast);
    if (!bEscaped)
        return strPath.toUtf8();
    QByteArray bytes;
    bytes.reserve(strPath.size() * 3);
    const qsizetype n = strPath.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = strPath.at(i).unicode();
        if (c >= kEscapeFirst && c <= kEscapeLast) {
            bytes.append(char(0x80 + (c - kEscapeFirst)));
            continue;
        }
        // A surrogate pair is encoded whole, as either half alone has no UTF-8 form. Taking both
        // also keeps a low half such as the DC80 of U+10080 from being read as an escaped byte on
        // the next turn.
        qsizetype iEnd = i + 1;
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
    if (!pResolved)
        return QString();
    // realpath allocated the buffer, so the text is copied out before it is freed.
    const QString strResolved = fromNative(pResolved, qsizetype(std::strlen(pResolved)));
    ::free(pResolved);
    return strResolved;
#else
    return QFileInfo(strPath).canonicalFilePath();
#endif
}

QString CPath::escaped(const QString& strText)
{
    auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'\\' || (c >= 0xDC80 && c <= 0xDCFF);
    };
    bool bAny = false;
    for (QChar c : strText)
        bAny = bAny || needsEscape(c.unicode());
    if (!bAny)
        return strText;
    QString strOut;
    strOut.reserve(strText.size() + 16);
    auto hex = [&strOut](unsigned char b) {
        strOut += QLatin1String("\\x") + QString::number(uint(b), 16).rightJustified(2, u'0').toUpper();
    };
    for (QChar c : strText) {
        const char16_t u = c.unicode();
        if (!needsEscape(u)) {
            strOut += c;
        } else if (u == u'\\') {
            strOut += QStringLiteral("\\\\");
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            hex(static_cast<unsigned char>(0x80 + (u - 0xDC80)));
        } else {
            // One control character may give several escapes: U+0085 is C2 85 in UTF-8 and comes
            // out as \xC2\x85.
            for (char b : QString(c).toUtf8())
                hex(static_cast<unsigned char>(b));
        }
    }
    return strOut;
}

QByteArray CPath::unescaped(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The doubled backslash is tested first, so \\x41 yields the four characters \x41 and not
        // "A". A backslash that starts no complete escape is kept as it stands.
        if (text.at(i) == '\\' && i + 1 < text.size() && text.at(i + 1) == '\\') {
            out += '\\';
            ++i;
        } else if (text.at(i) == '\\' && i + 3 < text.size() && text.at(i + 1) == 'x') {
            bool bOk = false;
            const int iByte = text.mid(i + 2, 2).toInt(&bOk, 16);
            out += bOk ? char(iByte) : text.at(i);
            i += bOk ? 3 : 0;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

QString CPath::dataHome()
{
    QString strData = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable is empty and so not absolute, which leads to HOME just as a relative value
    // does.
    if (!QDir::isAbsolutePath(strData)) {
        const QString strHome = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(strHome))
            return QString();
        strData = QDir::cleanPath(strHome) + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(strData);
}

QString CPath::programFolder()
{
#if defined(Q_OS_LINUX)
    const QString strProgram = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!strProgram.isEmpty())
        return QFileInfo(strProgram).absolutePath();
#endif
    // applicationDirPath needs an application object; without one the working folder is the last
    // resort.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}
