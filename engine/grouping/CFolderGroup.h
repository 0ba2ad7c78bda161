#pragma once

#include "record/CFolderRecord.h"

#include <QList>
#include <QMetaType>
#include <QString>

class CFileInfo;

// One group of the folder search: folders that are copies of each other, or one folder every
// file of which has a copy outside it. The records are the search's (CFileCache keeps them);
// a caller that keeps a group longer copies what it needs.
struct CFolderGroup
{
    enum Kind
    {
        SameFiles,    // the same files at the same places below them, byte for byte
        SameContent,  // the same contents, whatever their names and places
        KeptElsewhere // one folder, each of whose files has a copy outside it
    };
    struct Member
    {
        CFolderRecord folder;
        int iFiles = 0;
        qint64 iBytes = 0;    // the size of its files, each file (not each name) once
        qint64 iFreeable = 0; // the size of its files none of whose names lies outside it
        // Every file below it, and for each (in the same order) the files outside it with the
        // same content, other names of the same file among them: the copies removing it rests on.
        QList<CFileInfo*> listFiles;
        QList<QList<CFileInfo*>> listCopiesOf;
        // It and the folders below it, the deepest first: what removing it as a whole removes.
        QList<CFolderRecord> listFolders;
    };
    // A folder holding copies of a kept-elsewhere folder's files, and how many of them.
    struct Copies
    {
        QString strPath;
        int iFiles = 0;
    };

    Kind kind = SameFiles;
    QList<Member> listMembers;
    QList<Copies> listCopies; // KeptElsewhere: the folders holding the most copies first

    // The space removing all members but one (a KeptElsewhere group: its one folder) frees.
    qint64 freedBytes() const;
    // What the group's row says: "2 个目录，各 503 个文件，可释放 1.2 GB".
    QString title() const;
};

Q_DECLARE_METATYPE(CFolderGroup)
