#include "DataFiles.h"
#include "MainWindow.h"
#include "Translations.h"
#include "base/CMemory.h"
#include "base/COpenFiles.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {
// Started from the desktop's menu (the entry passes --data-folder), the program keeps its two
// files in a folder of its own under the user's data folder rather than wherever the menu
// started it. From a terminal it keeps them in the current folder.
QString dataFolder(const QStringList& listArguments)
{
    if (!listArguments.contains(QStringLiteral("--data-folder")))
        return QStringLiteral(".");
    const QString strFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (strFolder.isEmpty() || !QDir().mkpath(strFolder)) {
        std::fprintf(stderr, "twinsift: cannot use the data folder %s; staying in the current folder\n",
                     qPrintable(strFolder));
        return QStringLiteral(".");
    }
    return strFolder;
}
} // namespace

int main(int argc, char* argv[])
{
    CMemory::shareArenas();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("twinsift"));
    const DataFiles files(dataFolder(app.arguments()));
    CTranslations::install(app);
    COpenFiles::raiseLimit();
    MainWindow window(files);
    window.show();
    return app.exec();
}
