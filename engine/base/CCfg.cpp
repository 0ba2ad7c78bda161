#include "base/CCfg.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <limits>

namespace {
const char* const kGroupFind = "Find";
const char* const kGroupFindPath = "FindPath";
const char* const kGroupProtect = "ProtectedPath"; // not in older files: none protected
const char* const kGroupActions = "Actions";       // not in older files: both choices off
const char* const kGroupOptions = "SearchOptions"; // not in older files: hidden entries left out
const char* const kPathKey = "Path%1";

// A list of paths kept as Count and Path0, Path1, ... in a group of its own. Appends to the
// list: callers load into a fresh object. The count is taken at its word only as far as the
// file holds entries: a count of two thousand million in a file whose last entry is Path2
// reads three, not two thousand million empty ones.
void readPaths(QSettings& settings, const char* pGroup, QStringList& listPaths)
{
    settings.beginGroup(pGroup);
    int iHeld = 0;
    for (const QString& strKey : settings.childKeys()) {
        bool bNumber = false;
        const int iIndex = strKey.startsWith(QLatin1String("Path")) ? strKey.mid(4).toInt(&bNumber) : -1;
        if (bNumber && iIndex >= 0 && iIndex < std::numeric_limits<int>::max())
            iHeld = qMax(iHeld, iIndex + 1);
    }
    const int iCount = qBound(0, settings.value("Count", 0).toInt(), iHeld);
    for (int i = 0; i < iCount; ++i)
        listPaths.append(settings.value(QString::fromLatin1(kPathKey).arg(i), QString()).toString());
    settings.endGroup();
}

// Keys PathN beyond Count from an earlier, longer list are left alone; readPaths never reads them.
void writePaths(QSettings& settings, const char* pGroup, const QStringList& listPaths)
{
    settings.beginGroup(pGroup);
    settings.setValue("Count", int(listPaths.size()));
    for (int i = 0; i < listPaths.size(); ++i)
        settings.setValue(QString::fromLatin1(kPathKey).arg(i), listPaths.at(i));
    settings.endGroup();
}

// Why a settings file cannot be written: QSettings only says that it could not. It writes a
// new file beside the old one and renames it over, so both the file and its folder count.
QString writeProblem(const QString& strFile)
{
    const QFileInfo info(strFile);
    QFile file(strFile);
    if (info.exists() && !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    file.close();
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.twinsift.cfg-probe-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    return QCoreApplication::translate("CCfg", "无法写入");
}

QString fileOrDefault(const QString& strFile)
{
    return strFile.length() < 1 ? CCfg::defaultFile() : strFile;
}
} // namespace

CCfg::CCfg()
    : bFileTypeIsSame(true), bFileNameIsSame(false), bFileSizeIsSame(true), bCreationTimeIsSame(false),
      bLastAccessTimeIsSame(false), bLastWriteTimeIsSame(false), bPartContentIsSame(false),
      bFullContentIsSame(true)
{
}

CCfg::~CCfg() = default;

QString CCfg::defaultFile()
{
    return QStringLiteral("./twinsift.cfg");
}

int CCfg::load(const QString& strFile)
{
    QSettings settings(fileOrDefault(strFile), QSettings::IniFormat);

    settings.beginGroup(kGroupFind);
    bFileTypeIsSame = settings.value("FileTypeIsSame", bFileTypeIsSame).toBool();
    bFileNameIsSame = settings.value("FileNameIsSame", bFileNameIsSame).toBool();
    bFileSizeIsSame = settings.value("FileSizeIsSame", bFileSizeIsSame).toBool();
    bCreationTimeIsSame = settings.value("CreationTimeIsSame", bCreationTimeIsSame).toBool();
    bLastAccessTimeIsSame = settings.value("LastAccessTimeIsSame", bLastAccessTimeIsSame).toBool();
    bLastWriteTimeIsSame = settings.value("LastWriteTimeIsSame", bLastWriteTimeIsSame).toBool();
    bPartContentIsSame = settings.value("PartContentIsSame", bPartContentIsSame).toBool();
    bFullContentIsSame = settings.value("FullContentIsSame", bFullContentIsSame).toBool();
    settings.endGroup();

    readPaths(settings, kGroupFindPath, listFindPath);
    readPaths(settings, kGroupProtect, listProtectedPath);
    settings.beginGroup(kGroupActions);
    bKeepStructure = settings.value("KeepStructure", bKeepStructure).toBool();
    bRemoveEmptied = settings.value("RemoveEmptyFolders", bRemoveEmptied).toBool();
    settings.endGroup();
    settings.beginGroup(kGroupOptions);
    iMinFileSize = qMax<qint64>(0, settings.value("MinFileSize", iMinFileSize).toLongLong());
    bSkipEmptyFiles = settings.value("SkipEmptyFiles", bSkipEmptyFiles).toBool();
    bIncludeHidden = settings.value("IncludeHidden", bIncludeHidden).toBool();
    listExcludeNames = settings.value("ExcludeNames", listExcludeNames).toStringList();
    listExcludeNames.removeAll(QString());
    settings.endGroup();
    return 0;
}

int CCfg::save(const QString& strFile, QString* pError) const
{
    const QString strPath = fileOrDefault(strFile);
    QSettings settings(strPath, QSettings::IniFormat);

    settings.beginGroup(kGroupFind);
    settings.setValue("FileTypeIsSame", bFileTypeIsSame);
    settings.setValue("FileNameIsSame", bFileNameIsSame);
    settings.setValue("FileSizeIsSame", bFileSizeIsSame);
    settings.setValue("CreationTimeIsSame", bCreationTimeIsSame);
    settings.setValue("LastAccessTimeIsSame", bLastAccessTimeIsSame);
    settings.setValue("LastWriteTimeIsSame", bLastWriteTimeIsSame);
    settings.setValue("PartContentIsSame", bPartContentIsSame);
    settings.setValue("FullContentIsSame", bFullContentIsSame);
    settings.endGroup();

    writePaths(settings, kGroupFindPath, listFindPath);
    // A file of the older form gains the group only once a folder is protected.
    if (!listProtectedPath.isEmpty() || settings.childGroups().contains(QLatin1String(kGroupProtect)))
        writePaths(settings, kGroupProtect, listProtectedPath);
    if (bKeepStructure || bRemoveEmptied || settings.childGroups().contains(QLatin1String(kGroupActions))) {
        settings.beginGroup(kGroupActions);
        settings.setValue("KeepStructure", bKeepStructure);
        settings.setValue("RemoveEmptyFolders", bRemoveEmptied);
        settings.endGroup();
    }

    if (hasSearchOptions() || settings.childGroups().contains(QLatin1String(kGroupOptions))) {
        settings.beginGroup(kGroupOptions);
        settings.setValue("MinFileSize", iMinFileSize);
        settings.setValue("SkipEmptyFiles", bSkipEmptyFiles);
        settings.setValue("IncludeHidden", bIncludeHidden);
        settings.setValue("ExcludeNames", listExcludeNames);
        settings.endGroup();
    }

    settings.sync();
    if (settings.status() == QSettings::NoError)
        return 0;
    if (pError)
        *pError = writeProblem(strPath);
    return -1;
}
