// Runs one search as the window does, in the current working directory: reads
// ./twinsift.cfg, writes ./twinsift.db, and prints the progress texts, the groups
// with their files (tab, path, tab, size, tab, digest) and the closing summary.

#include "CFileInfo.h"
#include "FindWorker.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
void printLine(const QByteArray& data)
{
    std::fwrite(data.constData(), 1, data.size(), stdout);
    std::fputc('\n', stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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
    std::fflush(stdout);
    const QString strError = pWorker->lastError();
#if defined(__SANITIZE_ADDRESS__)
    // Freed only in the sanitizer build, whose leak check would take the records for a leak.
    delete pWorker;
#endif
    if (!strError.isEmpty()) {
        std::fprintf(stderr, "twinsift-search: %s\n", strError.toUtf8().constData());
        return 1;
    }
    return 0;
}
