/*
 * Judges by recorded identities and link counts whether names belong to one file and whether
 * removing them frees its data.
 */
#include "record/CFileNames.h"

#include "record/CFileInfo.h"

bool CFileNames::oneFile(const QList<CFileInfo*>& listRecords)
{
    // Unknown identities are refused first, since two of them would compare equal.
    if (listRecords.size() < 2 || !listRecords.first()->id.isKnown())
        return false;
    const CFileId id = listRecords.first()->id;
    for (const CFileInfo* pFileInfo : listRecords) {
        if (pFileInfo->id != id)
            return false;
    }
    return true;
}

bool CFileNames::freesData(const QList<const CFileInfo*>& listNames)
{
    int iNames = 0;
    int iHas = 0;
    for (const CFileInfo* pFileInfo : listNames) {
        if (pFileInfo->bLink)
            continue;
        ++iNames;
        // Should the records disagree, the highest count decides: two names with counts 2 and 3
        // free nothing.
        iHas = qMax(iHas, int(pFileInfo->iNames));
    }
    return iNames > 0 && iNames >= iHas;
}

bool CFileNames::freesData(const CFileInfo& name)
{
    return !name.bLink && name.iNames <= 1;
}
