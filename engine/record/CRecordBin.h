#pragma once

#include <atomic>
#include <mutex>
#include <vector>

class CFileInfo;

// Where the stages put the records they are done with. Freed at once, except while something
// may still read them on another thread (the walk's rows, written to the store on a thread of
// their own while the search goes on): held, the bin keeps them until it is released.
class CRecordBin
{
public:
    CRecordBin() = default;
    CRecordBin(const CRecordBin&) = delete;
    CRecordBin& operator=(const CRecordBin&) = delete;
    ~CRecordBin(); // frees what it keeps

    // From now on drop() keeps the records.
    void hold();
    // Frees what was kept; drop() frees at once again. From any thread.
    void release();
    // From any thread.
    void drop(CFileInfo* pFileInfo);

private:
    std::atomic<bool> m_bHeld{false};
    std::mutex m_mutex;
    std::vector<CFileInfo*> m_kept; // under m_mutex
};
