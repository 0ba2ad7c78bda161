// Runs one search as the window does, in the current working directory: reads
// ./twinsift.cfg, writes ./twinsift.db, and prints the progress texts, the groups
// with their files (tab, path, tab, size, tab, digest) and the closing summary.

#include "CFileInfo.h"
#include "FindWorker.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
int s_iOutputError = 0; // the first error in writing the output

void printLine(const QByteArray& data)
{
    if (std::fwrite(data.constData(), 1, data.size(), stdout) != size_t(data.size()) ||
        std::fputc('\n', stdout) == EOF) {
        if (s_iOutputError == 0)
            s_iOutputError = errno ? errno : EIO;
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
#if defined(SIGPIPE)
    // A reader that went away is a failed write, reported at the end, not a silent death
    // before the store is written.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    // Created on the heap and never freed: the process ends right after the search, and
    // freeing every record first would only make it end later.
    FindWorker* pWorker = new FindWorker;
    QObject::connect(pWorker, &FindWorker::stepInfo,
                     [](const QString& strInfo) { printLine(strInfo.toUtf8()); });
    QObject::connect(pWorker, &FindWorker::resultGroup,
                     [](const QString& strGroup) { printLine(strGroup.toUtf8()); });
    QObject::connect(pWorker, &FindWorker::resultItem, [](CFileInfo* pFileInfo) {
        printLine('\t' + pFileInfo->fullPath().toUtf8() + '\t' + QByteArray::number(pFileInfo->iFileSize) +
                  '\t' + pFileInfo->strFullMD5.toLatin1());
    });
    pWorker->doWork();
    if (std::fflush(stdout) != 0 && s_iOutputError == 0)
        s_iOutputError = errno ? errno : EIO;
    const QString strError = pWorker->lastError();
    for (const CSkippedPath& skipped : pWorker->skipped())
        std::fprintf(stderr, "twinsift-search: 跳过 %s：%s\n", skipped.strPath.toUtf8().constData(),
                     skipped.strReason.toUtf8().constData());
#if defined(__SANITIZE_ADDRESS__)
    // Freed only in the sanitizer build, whose leak check would take the records for a leak.
    delete pWorker;
#endif
    if (!strError.isEmpty()) {
        std::fprintf(stderr, "twinsift-search: %s\n", strError.toUtf8().constData());
        return 1;
    }
    if (s_iOutputError != 0) {
        std::fprintf(stderr, "twinsift-search: cannot write the output: %s\n", std::strerror(s_iOutputError));
        return 1;
    }
    return 0;
}
