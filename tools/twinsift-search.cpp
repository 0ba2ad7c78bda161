// Runs one search as the window does, in the current working directory: reads
// ./twinsift.cfg, writes ./twinsift.db, and prints the progress texts, the groups
// with their files (tab, path, tab, size, tab, digest) and the closing summary.

#include "CFileInfo.h"
#include "FindWorker.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
void printLine(const QString& strLine)
{
    const QByteArray data = strLine.toUtf8();
    std::fwrite(data.constData(), 1, data.size(), stdout);
    std::fputc('\n', stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    FindWorker worker;
    QObject::connect(&worker, &FindWorker::stepInfo, [](const QString& strInfo) { printLine(strInfo); });
    QObject::connect(&worker, &FindWorker::resultGroup, [](const QString& strGroup) { printLine(strGroup); });
    QObject::connect(&worker, &FindWorker::resultItem, [](CFileInfo* pFileInfo) {
        printLine(QStringLiteral("\t%1\t%2\t%3")
                      .arg(pFileInfo->fullPath(), QString::number(pFileInfo->iFileSize), pFileInfo->strFullMD5));
    });
    worker.doWork();
    std::fflush(stdout);
    if (!worker.lastError().isEmpty()) {
        std::fprintf(stderr, "twinsift-search: %s\n", worker.lastError().toUtf8().constData());
        return 1;
    }
    return 0;
}
