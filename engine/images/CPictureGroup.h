#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

class CFileInfo;

// One group of the picture search: pictures alike, the reference first (the one with the most
// pixels, then the largest file), each within the search's distance of it. The records are the
// search's.
struct CPictureGroup
{
    struct Member
    {
        CFileInfo* pFileInfo = nullptr;
        int iWidth = 0;
        int iHeight = 0;
        int iDistance = 0; // to the reference, of CPictureHash::kBits; 0 for the reference
    };
    QList<Member> listMembers;

    int largestDistance() const;
    // What removing every picture but the reference frees, each file (not each name) once.
    qint64 freedBytes() const;
    // "3 张相似的图片，差异 0–5，可释放 2.1 MB".
    QString title() const;
};

Q_DECLARE_METATYPE(CPictureGroup)
