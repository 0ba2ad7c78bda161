#pragma once

#include "record/CFileId.h"
#include "record/CFileTime.h"

#include <QMetaType>
#include <QString>

// One scanned file as the search, the window and the file actions handle it.
class CFileInfo
{
public:
    CFileInfo();
    CFileInfo(const CFileInfo& other) = default;
    CFileInfo& operator=(const CFileInfo& other) = default;
    // Not virtual: nothing derives from a record, and a million of them need no vtable.
    ~CFileInfo();

    // "folder/name", the path of the file: one slash between them, none added after a root.
    QString fullPath() const;
    // The type: the part of the name after its last ".", empty without one (QFileInfo::suffix).
    QStringView fileType() const;

    QString strFilePath; // shared by the records of one folder
    QString strFileName;
    qint64 iFileSize;
    // Seconds since 1970; their texts (CTimeText, the store's columns) are made when asked for,
    // so that a million records do not keep three million texts.
    qint64 iCreationTime = 0;
    qint64 iLastAccessTime = 0;
    qint64 iLastWriteTime = 0;
    QString strFullMD5;
    // The store's PartMD5 column: no record has one (no criterion fills it), so it is not kept.

    // Which file the walk recorded, the folder it recorded it in, and its exact times, so that
    // an action can tell whether the file is still the one the search compared, reached the
    // way the search reached it. Kept with the record only, not in the store; zero where the
    // walk could not tell.
    CFileId id;
    CFileId folderId;
    CFileTime lastWrite;
    CFileTime statusChange; // ctime: no one can set it back, and every write changes it
    // The name is a symbolic link to the file, the only way the walk reached it: removing the
    // name removes the link only.
    bool bLink = false;
    // Which of the contents sharing this file's MD5 in its group it has, 0 but where bytes
    // proved the contents different (an MD5 collision, which anyone can make in seconds): the
    // results keep such files apart, never in one group by their digest. Fits beside bLink.
    quint8 iDigestClass = 0;
    // How many names (hard links) the file has on its disk, as the walk saw it, at most 65535:
    // removing the names a result shows frees the data only when they are all of them.
    quint16 iNames = 1;
    // When this run's content comparison began reading the file's bytes (seconds since 1970; a
    // lower bound of the read); 0 where no bytes were read in this run (settled by the digest
    // cache, reopened results, content not a criterion). The actions compare bytes again before
    // a removal that rests on bytes not read, or read while the file could still change unseen
    // (CWriteback). Fits in the padding after bLink.
    quint32 iReadAt = 0;
};

Q_DECLARE_METATYPE(CFileInfo*)
