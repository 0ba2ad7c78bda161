#pragma once

#include "content/CContentDigest.h"

#include <QList>

class CFileHash;
class CFileInfo;

// The whole-content digest of a class of files found identical, still to be read from one of
// them: the members are tried in order until one reads whole at its recorded size.
struct CDigestJob
{
    QList<CFileInfo*> members;   // not owned
    CFileHash* pOwner = nullptr; // counts the reads, when given
    bool bSha256 = false;        // the SHA-256 too, for the digest cache

    // The outcome: members[0, iFailed) could not be read whole at their recorded size; the
    // digest is known unless fewer than two members were left.
    bool bDone = false;
    int iFailed = 0;
    bool bDigest = false;
    CWholeDigest digest;
};
