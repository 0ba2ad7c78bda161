// No memory on a worker thread: every allocation of C++ objects off the test's own thread
// fails, as when memory runs out while the pool lists folders or the writer stores rows. The
// search must end with a message, not abort, and the next search must work.

#include "TestFiles.h"
#include "content/CDigestCache.h"
#include "record/CFileInfo.h"
#include "search/FindWorker.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
std::atomic<bool> g_bFailOffMainThread(false);
std::thread::id g_mainThread;
} // namespace

// Replaces the allocation of the whole test program, so that the engine's threads meet it.
void* operator new(std::size_t iSize)
{
    if (g_bFailOffMainThread && std::this_thread::get_id() != g_mainThread)
        throw std::bad_alloc();
    if (void* p = std::malloc(iSize ? iSize : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t iSize)
{
    return operator new(iSize);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace TestFiles;

class TestNoMemory : public QObject
{
    Q_OBJECT

private slots:
    void searchEndsWithAMessage();
    void digestCacheGivesItselfUp();
};

void TestNoMemory::searchEndsWithAMessage()
{
    g_mainThread = std::this_thread::get_id();
    WorkingDir work;
    for (int d = 0; d < 30; ++d) {
        for (int f = 0; f < 5; ++f)
            QVERIFY(write(work.filePath(QStringLiteral("tree/d%1/f%2.txt").arg(d).arg(f)), "same"));
    }
    CCfg cfg;
    cfg.listFindPath = {work.filePath("tree")};

    FindWorker failing(cfg, "./twinsift.db");
    int iFini = 0;
    connect(&failing, &FindWorker::resultFini, [&iFini] { ++iFini; });
    g_bFailOffMainThread = true;
    failing.doWork();
    g_bFailOffMainThread = false;
    QCOMPARE(iFini, 1);
    QCOMPARE(failing.lastError(), QString("查找失败，内存不足。"));

    FindWorker next(cfg, "./twinsift.db");
    next.doWork();
    QCOMPARE(next.lastError(), QString());
}

void TestNoMemory::digestCacheGivesItselfUp()
{
    // No memory on the cache's own thread as it writes its last rows and closes: the cache gives
    // itself up and says why, the process goes on, and the next search opens the cache again.
    g_mainThread = std::this_thread::get_id();
    QTemporaryDir dir;
    const QString strFile = dir.filePath("digests.db");
    CFileInfo record;
    record.id = {1, 2};
    record.iFileSize = 5;
    record.lastWrite = record.statusChange = CFileTime{1600000000, 0};
    CCachedFile entry;
    entry.iFirstBlock = 42;
    {
        CDigestCache cache(strFile, 0);
        QVERIFY(cache.usable());
        cache.record(record, entry);
        g_bFailOffMainThread = true;
        cache.wait();
        g_bFailOffMainThread = false;
        QVERIFY(!cache.usable());
        QCOMPARE(cache.note(), QString("摘要缓存无法使用（out of memory），本次查找的结果未受影响。"));
    }
    CDigestCache again(strFile, 0);
    QVERIFY(again.usable());
    QCOMPARE(again.note(), QString());
}

QTEST_GUILESS_MAIN(TestNoMemory)
#include "tst_nomemory.moc"
