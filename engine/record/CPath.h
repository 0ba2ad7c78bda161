#pragma once

#include <QString>

// Paths as the engine writes them: "/" between the parts.
class CPath
{
public:
    // "folder/name": one slash between them, none added after a folder that ends in one (a root).
    static QString join(const QString& strFolder, const QString& strName)
    {
        return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName
                                                    : strFolder + QLatin1Char('/') + strName;
    }
};
