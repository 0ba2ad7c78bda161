#pragma once

#include "actions/CActionReport.h"

#include <atomic>

// Work on files that the window runs on a thread of its own behind a progress dialog: an
// action on the ticked files, or the undo of an earlier one. Progress and cancel are read and
// set from any thread while run goes on; the report is read once run has returned.
class CActionWork
{
public:
    CActionWork() = default;
    CActionWork(const CActionWork&) = delete;
    CActionWork& operator=(const CActionWork&) = delete;
    virtual ~CActionWork() = default;

    virtual void run() = 0;
    virtual const CActionReport& report() const = 0;
    virtual int fileCount() const = 0;
    // The files not yet begun are left alone.
    void cancel() { m_bCancel = true; }
    int filesDone() const { return m_iFilesDone; }
    qint64 bytesDone() const { return m_iBytesDone; }
    qint64 byteCount() const { return m_iByteCount; }

protected:
    std::atomic<bool> m_bCancel{false};
    std::atomic<int> m_iFilesDone{0};
    std::atomic<qint64> m_iBytesDone{0};
    qint64 m_iByteCount = 0;
};
