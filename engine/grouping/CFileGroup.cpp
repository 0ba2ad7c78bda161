#include "CFileGroup.h"

#include "CFileInfo.h"

CFileGroup::CFileGroup() : current(new QList<CFileInfo*>) {}

CFileGroup::~CFileGroup()
{
    qDeleteAll(*current);
    delete current;
    for (QList<CFileInfo*>* pGroup : groups) {
        qDeleteAll(*pGroup);
        delete pGroup;
    }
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
        delete current->takeFirst();
    }
}
