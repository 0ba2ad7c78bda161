/*
 * Gathers records that arrive with equal keys side by side into lists, and owns them until they
 * are freed or handed to the bin. The last group has no successor to close it, so it reaches
 * groups() only through a closeGroup() call after the final add().
 */
#include "grouping/CFileGroup.h"

#include "record/CFileInfo.h"
#include "record/CFileNames.h"
#include "record/CRecordBin.h"

CFileGroup::CFileGroup() : m_pCurrent(new QList<CFileInfo*>) {}

CFileGroup::~CFileGroup()
{
    clear();
    delete m_pCurrent;
}

void CFileGroup::clear()
{
    qDeleteAll(*m_pCurrent);
    m_pCurrent->clear();
    for (QList<CFileInfo*>* pGroup : m_groups) {
        qDeleteAll(*pGroup);
        delete pGroup;
    }
    m_groups.clear();
}

void CFileGroup::add(CFileInfo* pFileInfo, bool sameKey)
{
    if (!sameKey)
        closeGroup();
    m_pCurrent->append(pFileInfo);
}

void CFileGroup::closeGroup()
{
    if (m_pCurrent->size() > 1) {
        m_groups.append(m_pCurrent);
        // m_groups owns the old list now; m_pCurrent must never be null, as add() appends
        // unchecked.
        m_pCurrent = new QList<CFileInfo*>;
    } else if (m_pCurrent->size() == 1) {
        CFileInfo* pSingle = m_pCurrent->takeFirst();
        if (m_pBin)
            m_pBin->drop(pSingle);
        else
            delete pSingle;
    }
}

void CFileGroup::dropNamesOfOneFile()
{
    m_groups.removeIf([](QList<CFileInfo*>* pGroup) {
        if (!CFileNames::oneFile(*pGroup))
            return false;
        qDeleteAll(*pGroup);
        delete pGroup;
        return true;
    });
}
