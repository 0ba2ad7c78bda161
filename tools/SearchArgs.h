#pragma once

#include "base/CCfg.h"

#include <QString>
#include <QStringList>

#include <optional>

// twinsift-search's command line: folders to search and flags over the settings. Without
// folders the settings are ./twinsift.cfg's, as they always were; with them the defaults, so
// that a script's run does not hang on a settings file lying in the folder it runs in.
class SearchArgs
{
public:
    // False on bad usage, with the reason in error().
    bool parse(const QStringList& listArgs);
    QString error() const { return m_strError; }
    static QString usage();

    bool wantsHelp() const { return m_bHelp; }
    bool hasFolders() const { return !m_listFolders.isEmpty(); }
    bool useCache() const { return m_bUseCache; }
    bool json() const { return m_bJson; }
    // The flags laid over cfg; the folders given replace its list.
    CCfg apply(CCfg cfg) const;

private:
    bool takeCriteria(const QString& strList);
    bool takeMinSize(const QString& strSize);
    bool takeFolders(const QString& strKind);
    bool takePictureLevel(const QString& strLevel);

    QString m_strError;
    bool m_bHelp = false;
    bool m_bUseCache = true;
    bool m_bJson = false;
    bool m_bHidden = false;
    QStringList m_listFolders;
    QStringList m_listExclude;
    std::optional<QStringList> m_criteria;
    std::optional<qint64> m_iMinSize;
    std::optional<bool> m_bFolderContentOnly; // --folders given: by layout (false) or content
    bool m_bKeptFolders = false;
    std::optional<int> m_iPictureLevel; // --similar-images given
    bool m_bTurns = false;
};
