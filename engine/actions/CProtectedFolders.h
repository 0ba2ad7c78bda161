#pragma once

#include "record/CFileId.h"

#include <QSet>
#include <QStringList>

class CFileInfo;

// The folders the user keeps: the files under them are searched and shown, but no rule or
// click ticks them and no action touches them. A folder is taken by its absolute, clean path,
// the form the walk gives the records' folders, so a file is under it when its folder is that
// path or lies inside it. The paths decide what is shown and ticked; the actions' gate (CGate)
// goes by the folders' identities, so that a folder listed through a link or a bind mount
// protects its files however the search reached them.
class CProtectedFolders
{
public:
    CProtectedFolders() = default;
    explicit CProtectedFolders(const QStringList& listFolders);

    bool isEmpty() const { return m_listFolders.isEmpty(); }
    bool covers(const CFileInfo& record) const;
    // Whether any of these records (the names of one file) is under one of them.
    bool coversAny(const QList<const CFileInfo*>& listRecords) const;
    // Whether a folder (a record's strFilePath) is one of them or inside one.
    bool coversFolder(const QString& strFolder) const;
    // Whether one of them is that folder or lies inside it (removing the folder would take it).
    bool liesIn(const QString& strFolder) const;
    // Whether a folder is one of them itself.
    bool isOneOf(const QString& strFolder) const { return m_listFolders.contains(strFolder); }
    // The folders the listed paths reach now (links and bind mounts along them followed), by
    // device and inode: what the actions' gate refuses below, however a file was reached.
    QSet<CFileId> identities() const;
    const QStringList& folders() const { return m_listFolders; }

private:
    QStringList m_listFolders; // absolute and clean, none ending in a separator but the root
};
