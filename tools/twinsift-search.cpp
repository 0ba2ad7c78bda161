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
    if (!pWorker->lastError().isEmpty()) {
        std::fprintf(stderr, "twinsift-search: %s\n", pWorker->lastError().toUtf8().constData());
        return 1;
    }
    return 0;
}
