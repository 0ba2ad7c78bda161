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
    // The folder of the running program's own file (the command-line tool has no application
    // object to ask).
    static QString programFolder();
    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share), clean; empty when the
    // account has none that is absolute (a relative one is never taken from the working folder).
    static QString dataHome();

    // A name or path written out for people and programs (twinsift-search's output, the
    // exported list) so that it cannot forge a line and maps back to its exact bytes: a
    // control character (U+0000 to U+001F, U+007F to U+009F) becomes "\xHH" for each of its
    // UTF-8 bytes, a byte that is not UTF-8 becomes "\xHH" of that byte, and a backslash
    // becomes "\\"; everything else is unchanged.
    static QString escaped(const QString& strText);
    // The bytes an escaped text stands for (the text given as UTF-8).
    static QByteArray unescaped(const QByteArray& text);
};
