#pragma once

#include <QString>
#include <QStringList>

// The settings of a search: which criteria make two files duplicates and which
// folders are searched. Kept in an INI file in the working directory.
class CCfg
{
public:
    CCfg();
    CCfg(const CCfg& other) = default;
    virtual ~CCfg();

    CCfg& operator=(const CCfg& other) = default;

    // Both use "./twinsift.cfg" when strFile is empty; both return 0.
    int load(const QString& strFile = QString());
    int save(const QString& strFile = QString());

    static QString defaultFile();

    bool bFileTypeIsSame;
    bool bFileNameIsSame;
    bool bFileSizeIsSame;
    bool bCreationTimeIsSame;
    bool bLastAccessTimeIsSame;
    bool bLastWriteTimeIsSame;
    bool bPartContentIsSame;
    bool bFullContentIsSame;
    QStringList listFindPath;
};
