/*
 * Takes ownership of finished records and deletes them at once or, while held, in release(),
 * outside the lock.
 */
#include "record/CRecordBin.h"

#include "record/CFileInfo.h"

CRecordBin::~CRecordBin()
{
    release();
}

void CRecordBin::hold()
{
    m_bHeld = true;
}

void CRecordBin::release()
{
    std::vector<CFileInfo*> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bHeld = false;
        kept.swap(m_kept);
    }
    for (CFileInfo* pFileInfo : kept)
        delete pFileInfo;
}

void CRecordBin::drop(CFileInfo* pFileInfo)
{
    if (m_bHeld.load()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested again under the lock: a release() since the first test has already emptied the
        // list, and a record added now would stay behind.
        if (m_bHeld.load()) {
            m_kept.push_back(pFileInfo);
            return;
        }
    }
    delete pFileInfo;
}
