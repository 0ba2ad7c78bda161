// The pool of worker threads every stage shares: bounded, nested without deadlock, and a
// task's exception carried back to the thread that waits.

#include "Mounts.h"
#include "base/CWorkerPool.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <stdexcept>

class TestWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void nestedGroupsStayWithinThePool_data();
    void nestedGroupsStayWithinThePool();
    void exceptionReachesTheWaiter();
    void waiterRunsOnlyItsOwnTasks();
    void loopDeviceGoesByItsFilesDisk();
};

void TestWorkerPool::nestedGroupsStayWithinThePool_data()
{
    QTest::addColumn<int>("helpers");
    QTest::newRow("no helper") << 0;
    QTest::newRow("one helper") << 1;
    QTest::newRow("three helpers") << 3;
}

void TestWorkerPool::nestedGroupsStayWithinThePool()
{
    // Tasks that start groups of their own and wait for them, as a content comparison that
    // splits a crowd does: every task runs once, and never more at once than the pool has threads.
    QFETCH(int, helpers);
    CWorkerPool pool(helpers);
    QCOMPARE(pool.threadCount(), helpers + 1);
    std::atomic<int> iRunning(0);
    std::atomic<int> iMostAtOnce(0);
    std::atomic<int> iDone(0);
    auto work = [&] {
        const int iNow = ++iRunning;
        int iMost = iMostAtOnce;
        while (iNow > iMost && !iMostAtOnce.compare_exchange_weak(iMost, iNow)) {
        }
        QThread::usleep(200);
        ++iDone;
        --iRunning;
    };
    CTaskGroup outer(pool);
    for (int i = 0; i < 20; ++i) {
        outer.run([&] {
            CTaskGroup inner(pool);
            for (int j = 0; j < 10; ++j)
                inner.run(work);
            inner.wait();
        });
    }
    outer.wait();
    QCOMPARE(iDone.load(), 200);
    QVERIFY(iMostAtOnce <= pool.threadCount());
}

void TestWorkerPool::exceptionReachesTheWaiter()
{
    CWorkerPool pool(2);
    std::atomic<int> iRan(0);
    CTaskGroup tasks(pool);
    for (int i = 0; i < 8; ++i) {
        tasks.run([&iRan, i] {
            ++iRan;
            if (i == 3)
                throw std::bad_alloc();
        });
    }
    bool bCaught = false;
    try {
        tasks.wait();
    } catch (const std::bad_alloc&) {
        bCaught = true;
    }
    QVERIFY(bCaught);
    QCOMPARE(iRan.load(), 8); // the others still ran
    // Claimed once: the group is usable again.
    tasks.run([&iRan] { ++iRan; });
    tasks.wait();
    QCOMPARE(iRan.load(), 9);
}

void TestWorkerPool::waiterRunsOnlyItsOwnTasks()
{
    // A thread waiting for its group must not take up another group's task (a stage's loop
    // over all its work): it would be gone for as long as that runs, and the pool's other
    // threads would have nothing left to do. With no helpers, only waiters run tasks.
    CWorkerPool pool(0);
    bool bOwnRan = false;
    bool bOtherRan = false;
    CTaskGroup own(pool);
    CTaskGroup other(pool);
    own.run([&] { bOwnRan = true; });
    other.run([&] { bOtherRan = true; }); // queued last, so first in line
    own.wait();
    QVERIFY(bOwnRan);
    QVERIFY(!bOtherRan);
    other.wait();
    QVERIFY(bOtherRan);
}

void TestWorkerPool::loopDeviceGoesByItsFilesDisk()
{
    // A loop device calls itself rotating whatever holds its image: a folder on it gets the
    // threads of the disk its image lies on, not the one thread of a rotating disk.
    QTemporaryDir dir;
    const TestFiles::LoopMount mount(QStringLiteral("ext4"), dir.filePath(QStringLiteral("fs")));
    if (!mount.ok())
        QSKIP(qPrintable(mount.why()));
    QCOMPARE(CWorkerPool::threadsFor({dir.filePath(QStringLiteral("fs"))}, 1),
             CWorkerPool::threadsFor({dir.path()}, 1));
}

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
