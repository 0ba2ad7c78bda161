#pragma once

#include <QByteArray>
#include <QString>

// Paths as the engine writes them ("/" between the parts), and as the file system holds
// them. On POSIX systems a name is bytes, and not every name is valid UTF-8: such a name is
// turned into text without loss, each byte of an invalid sequence becoming one of U+DC80 to
// U+DCFF (lone surrogates, which show as replacement marks), and turned back into exactly its
// bytes. So two names that differ only in invalid bytes stay two names, and every file is
// opened by its real name.
class CPath
{
public:
    // "folder/name": one slash between them, none added after a folder that ends in one (a root).
    static QString join(const QString& strFolder, const QString& strName)
    {
        return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName
                                                    : strFolder + QLatin1Char('/') + strName;
    }
    // The bytes of a path for the system's calls.
    static QByteArray native(const QString& strPath);
    // A name or path as the system gave it.
    static QString fromNative(const char* pData, qsizetype iSize);
    static QString fromNative(const QByteArray& data) { return fromNative(data.constData(), data.size()); }
    // The path with every link resolved, by the real bytes of its names; empty when it does
    // not exist.
    static QString canonical(const QString& strPath);
};
