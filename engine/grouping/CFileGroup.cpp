/*
 * Collects records into groups and owns them. Records with equal keys must arrive one after
 * another, and the caller ends with closeGroup(), since until then the last group is only in
 * current.
 */
#include "grouping/CFileGroup.h"

#include "record/CFileInfo.h"
#include "record/CRecordBin.h"

CFileGroup::CFileGroup() : current(new QList<CFileInfo*>) {}

CFileGroup::~CFileGroup()
{
    clear();
    delete current;
}

void CFileGroup::clear()
{
    qDeleteAll(*current);
    current->clear();
    for (QList<CFileInfo*>* pGroup : groups) {
        qDeleteAll(*pGroup);
        delete pGroup;
    }
    groups.clear();
}

void CFileGroup::add(CFileInfo* pFileInfo, bool sameKey)
{
    if (!sameKey)
        closeGroup();
    current->append(pFileInfo);
}

void CFileGroup::closeGroup()
{
    if (current->size() > 1) {
        groups.append(current);
        current = new QList<CFileInfo*>;
    } else if (current->size() == 1) {
        // Taking the record out leaves current empty, ready for the next key.
        CFileInfo* pSingle = current->takeFirst();
        if (pBin)
            pBin->drop(pSingle);
        else
            delete pSingle;
    }
}
