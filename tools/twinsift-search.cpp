// Runs one search as the window does. Without folders on the command line, in the current
// working directory: reads ./twinsift.cfg and writes ./twinsift.db; with folders, searches
// those by the default settings and the flags (SearchArgs) and writes no store. Prints the
// progress texts, the groups with their members and the closing summary, or one JSON document
// (SearchOutput). Exit status 0 when the search finished, 1 when it failed, 2 on bad usage.
// Ctrl+C (SIGINT) or SIGTERM stops the search: nothing more is printed but "查找已停止",
// ./twinsift.db is left as it was, and the exit status is 128 and the signal's number. A
// second signal ends the process at once.
// Files the user's digest cache knows unchanged are not read again; --no-cache reads every
// file and leaves the cache as it is.

#include "base/CCfg.h"
#include "base/CMemory.h"
#include "base/COpenFiles.h"
#include "base/CPath.h"
#include "record/CFileInfo.h"
#include "search/FindWorker.h"

#include "SearchArgs.h"
#include "SearchOutput.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
FindWorker* s_pWorker = nullptr;
volatile std::sig_atomic_t s_iSignal = 0;

extern "C" void onStopSignal(int iSignal)
{
    // Only what a signal handler may do: an atomic store, and the default back for the next one.
    s_iSignal = iSignal;
    std::signal(iSignal, SIG_DFL);
    if (s_pWorker)
        s_pWorker->requestStop();
}

std::terminate_handler s_pDefaultTerminate = nullptr;

// The last resort when memory runs out inside code that may not throw (Qt 6.4 declares its
// hash tables' inserts noexcept, yet they allocate): the search's own word and exit status,
// not an abort. What the search had begun to write is swept by the next run.
[[noreturn]] void onTerminate()
{
    bool bMemory = false;
    if (const std::exception_ptr pError = std::current_exception()) {
        try {
            std::rethrow_exception(pError);
        } catch (const std::bad_alloc&) {
            bMemory = true;
        } catch (...) {
        }
    }
    if (bMemory) {
        static const char kText[] = "twinsift-search: 查找失败，内存不足。\n";
#if defined(Q_OS_UNIX)
        if (::write(STDERR_FILENO, kText, sizeof kText - 1) < 0)
            std::_Exit(1);
#else
        std::fputs(kText, stderr);
#endif
        std::_Exit(1);
    }
    s_pDefaultTerminate();
    std::abort();
}
} // namespace

int main(int argc, char* argv[])
{
    s_pDefaultTerminate = std::set_terminate(onTerminate);
    CMemory::shareArenas(); // as the window does: the search's threads outnumber the cores
    // No QCoreApplication: the search runs on this thread without an event loop, signals go
    // straight to their handlers, and making one would cost 2 ms of every run. The C library
    // takes the user's locale as Qt would have set it.
    std::setlocale(LC_ALL, "");
#if defined(SIGPIPE)
    // A reader that went away is a failed write, reported at the end, not a silent death
    // before the store is written.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QStringList listArgs;
    for (int i = 1; i < argc; ++i)
        listArgs.append(QString::fromLocal8Bit(argv[i]));
    SearchArgs args;
    if (!args.parse(listArgs)) {
        std::fprintf(stderr, "twinsift-search: %s\n%s", args.error().toUtf8().constData(),
                     SearchArgs::usage().toUtf8().constData());
        return 2;
    }
    if (args.wantsHelp()) {
        std::fputs(SearchArgs::usage().toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    // Created on the heap and never freed: the process ends right after the search, and
    // freeing every record first would only make it end later.
    COpenFiles::raiseLimit();
    // Without folders, the tool's two files are those of the folder it runs in.
    CCfg cfg;
    if (!args.hasFolders())
        cfg.load(QStringLiteral("./twinsift.cfg"));
    cfg = args.apply(cfg);
    FindWorker* pWorker =
        new FindWorker(cfg, args.hasFolders() ? QString() : QStringLiteral("./twinsift.db"));
    pWorker->setUseDigestCache(args.useCache());
    pWorker->setThreadsPerCore(2); // the process ends with the search
    s_pWorker = pWorker;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // The stage texts are flushed as they come, so that a reader sees how far the search is.
    SearchOutput output(args.json());
    QObject::connect(pWorker, &FindWorker::stepInfo,
                     [&output](const QString& strInfo) { output.stage(strInfo); });
    QObject::connect(pWorker, &FindWorker::resultGroup,
                     [&output](const QString& strTitle, const QList<CFileInfo*>& listFiles) {
                         output.fileGroup(strTitle, listFiles);
                     });
    QObject::connect(pWorker, &FindWorker::resultFolderGroup,
                     [&output](const CFolderGroup& group) { output.folderGroup(group); });
    QObject::connect(pWorker, &FindWorker::resultPictureGroup,
                     [&output](const CPictureGroup& group) { output.pictureGroup(group); });
    pWorker->doWork();
    const QString strError = pWorker->lastError();
    const bool bStopped = pWorker->wasStopped();
    if (!(bStopped && s_iSignal != 0))
        output.finish(pWorker->skipped(), strError);
    output.flush();
    for (const CSkippedPath& skipped : pWorker->skipped())
        std::fprintf(stderr, "twinsift-search: 跳过 %s：%s\n",
                     CPath::escaped(skipped.strPath).toUtf8().constData(),
                     skipped.strReason.toUtf8().constData());
#if defined(TWINSIFT_ASAN)
    // Freed only in the sanitizer build, whose leak check would take the records for a leak.
    s_pWorker = nullptr;
    delete pWorker;
#endif
    if (!strError.isEmpty()) {
        std::fprintf(stderr, "twinsift-search: %s\n", strError.toUtf8().constData());
        return bStopped && s_iSignal != 0 ? 128 + s_iSignal : 1;
    }
    if (output.error() != 0) {
        std::fprintf(stderr, "twinsift-search: cannot write the output: %s\n", std::strerror(output.error()));
        return 1;
    }
#if !defined(TWINSIFT_ASAN)
    // All is written: the output flushed, the store closed and renamed into place, the digest
    // cache written and closed. Tearing Qt and the libraries down would take another 2.5 ms.
    std::_Exit(0);
#endif
    return 0;
}
