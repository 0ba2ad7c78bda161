#pragma once

#include <QString>
#include <QStringList>

// The settings of a search: which criteria make two files duplicates and which
// folders are searched. Kept in an INI file that the caller names (the programs keep
// twinsift.cfg in their data folder); passed on as a value.
class CCfg
{
public:
    CCfg();
    CCfg(const CCfg& other) = default;
    ~CCfg();

    CCfg& operator=(const CCfg& other) = default;

    // What the file holds, over the defaults; values no setting takes are noted (loadNote).
    void load(const QString& strFile);
    // 0, or -1 when the file could not be written, with the reason in *pError.
    int save(const QString& strFile, QString* pError = nullptr) const;

    bool bFileTypeIsSame;
    bool bFileNameIsSame;
    bool bFileSizeIsSame;
    bool bCreationTimeIsSame;
    bool bLastAccessTimeIsSame;
    bool bLastWriteTimeIsSame;
    bool bPartContentIsSame;
    bool bFullContentIsSame;
    QStringList listFindPath;
    // Folders whose files are searched and shown but never ticked nor acted on (a listed folder
    // or one inside it). Kept in a group of its own.
    QStringList listProtectedPath;
    // How the file actions go: a move or copy keeps the folders below the searched ones; an
    // action removes the folders it left empty. Kept in a group of their own, off by default.
    bool bKeepStructure = false;
    bool bRemoveEmptied = false;
    // "删除前逐字节核对": a delete compares every file with the copy its group keeps, byte for
    // byte (without it, only those whose bytes this run did not read, or read while the file
    // could still change unseen). In the same group, off by default.
    bool bCompareBeforeDelete = false;
    // What the walk leaves out (CWalkOptions), kept in a group of their own; the defaults, as
    // in a file without it, leave out hidden files and folders only.
    qint64 iMinFileSize = 0;
    bool bSkipEmptyFiles = false;
    bool bIncludeHidden = false;
    QStringList listExcludeNames; // patterns of file and folder names, * and ?
    // Groups whose files are all names of one file (hard links) are shown too, to tidy the
    // names; without it they are left out (no copy to free). Kept in a group of its own.
    bool bShowNamesOfOneFile = false;
    // The folder search ("查找重复目录") in place of the file search: folders that are copies of
    // each other (the same files at the same places, or with bFolderContentOnly the same
    // contents however laid out), and folders every file of which has a copy outside them. In a
    // group of their own, off by default.
    bool bFindFolderCopies = false;
    bool bFolderContentOnly = false;
    bool bFindKeptFolders = false;
    bool isFolderSearch() const { return bFindFolderCopies || bFindKeptFolders; }
    // The picture search ("查找相似图片") in place of the file search: pictures alike within a
    // level (0 "几乎相同" to 3 "有些相似"), turned and mirrored ones too with bPictureTurns. In a
    // group of its own, off by default; the level and the turns are remembered.
    bool bFindSimilarPictures = false;
    int iPictureLevel = 1;
    bool bPictureTurns = false;
    // The groups the window no longer shows ("忽略此组"), as its entries; a group of its own.
    QStringList listIgnoredGroups;
    // Keys whose value in the file was not one the setting takes ("maybe" for a yes/no, a
    // negative size), read as their default by the last load; and that as one sentence, to be
    // said once (empty when every value was good).
    QStringList listInvalid;
    QString loadNote() const;
    bool hasSearchOptions() const
    {
        return iMinFileSize > 0 || bSkipEmptyFiles || bIncludeHidden || !listExcludeNames.isEmpty();
    }
};
