#include "base/CCfg.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <initializer_list>
#include <limits>
#include <utility>

namespace {
const char* const kGroupFind = "Find";
const char* const kGroupFindPath = "FindPath";
const char* const kGroupProtect = "ProtectedPath"; // not in older files: none protected
const char* const kGroupActions = "Actions";       // not in older files: every choice off
const char* const kGroupOptions = "SearchOptions"; // not in older files: hidden entries left out
const char* const kGroupNames = "Names";           // not in older files: such groups left out
const char* const kGroupIgnored = "IgnoredGroups"; // not in older files: none ignored
const char* const kGroupFolders = "Folders";       // not in older files: files are searched
const char* const kGroupPictures = "Pictures";     // not in older files: files are searched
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

// A yes/no value as this class writes it (true, false), or as people write them by hand in an
// INI file (1/0, yes/no, on/off). Anything else is read as the default, and its key noted.
bool readBool(const QSettings& settings, const char* pKey, bool bDefault, QStringList& listInvalid)
{
    if (!settings.contains(pKey))
        return bDefault;
    static const QStringList s_listYes{"true", "1", "yes", "on"};
    static const QStringList s_listNo{"false", "0", "no", "off"};
    const QString strValue = settings.value(pKey).toString().trimmed().toLower();
    if (s_listYes.contains(strValue))
        return true;
    if (s_listNo.contains(strValue))
        return false;
    listInvalid.append(settings.group() + QLatin1Char('/') + QLatin1String(pKey));
    return bDefault;
}

// A whole number from iLeast to iMost; anything else is the default, noted.
qint64 readInRange(const QSettings& settings, const char* pKey, qint64 iDefault, qint64 iLeast, qint64 iMost,
                   QStringList& listInvalid)
{
    if (!settings.contains(pKey))
        return iDefault;
    bool bOk = false;
    const qint64 iValue = settings.value(pKey).toString().trimmed().toLongLong(&bOk);
    if (bOk && iValue >= iLeast && iValue <= iMost)
        return iValue;
    listInvalid.append(settings.group() + QLatin1Char('/') + QLatin1String(pKey));
    return iDefault;
}

// A size in bytes, 0 or more; anything else is the default, noted.
qint64 readSize(const QSettings& settings, const char* pKey, qint64 iDefault, QStringList& listInvalid)
{
    return readInRange(settings, pKey, iDefault, 0, std::numeric_limits<qint64>::max(), listInvalid);
}

// A group older files do not have: written once it holds anything but its defaults, and from
// then on kept up to date, so that a file gains it only when a choice is made.
void writeOptionalGroup(QSettings& settings, const char* pGroup, bool bNotDefault,
                        std::initializer_list<std::pair<const char*, QVariant>> values)
{
    if (!bNotDefault && !settings.childGroups().contains(QLatin1String(pGroup)))
        return;
    settings.beginGroup(pGroup);
    for (const auto& [pKey, value] : values)
        settings.setValue(pKey, value);
    settings.endGroup();
}
} // namespace

CCfg::CCfg()
    : bFileTypeIsSame(true), bFileNameIsSame(false), bFileSizeIsSame(true), bCreationTimeIsSame(false),
      bLastAccessTimeIsSame(false), bLastWriteTimeIsSame(false), bPartContentIsSame(false),
      bFullContentIsSame(true)
{
}

CCfg::~CCfg() = default;

void CCfg::load(const QString& strFile)
{
    QSettings settings(strFile, QSettings::IniFormat);
    listInvalid.clear();

    settings.beginGroup(kGroupFind);
    bFileTypeIsSame = readBool(settings, "FileTypeIsSame", bFileTypeIsSame, listInvalid);
    bFileNameIsSame = readBool(settings, "FileNameIsSame", bFileNameIsSame, listInvalid);
    bFileSizeIsSame = readBool(settings, "FileSizeIsSame", bFileSizeIsSame, listInvalid);
    bCreationTimeIsSame = readBool(settings, "CreationTimeIsSame", bCreationTimeIsSame, listInvalid);
    bLastAccessTimeIsSame = readBool(settings, "LastAccessTimeIsSame", bLastAccessTimeIsSame, listInvalid);
    bLastWriteTimeIsSame = readBool(settings, "LastWriteTimeIsSame", bLastWriteTimeIsSame, listInvalid);
    bPartContentIsSame = readBool(settings, "PartContentIsSame", bPartContentIsSame, listInvalid);
    bFullContentIsSame = readBool(settings, "FullContentIsSame", bFullContentIsSame, listInvalid);
    settings.endGroup();

    readPaths(settings, kGroupFindPath, listFindPath);
    readPaths(settings, kGroupProtect, listProtectedPath);
    settings.beginGroup(kGroupActions);
    bKeepStructure = readBool(settings, "KeepStructure", bKeepStructure, listInvalid);
    bRemoveEmptied = readBool(settings, "RemoveEmptyFolders", bRemoveEmptied, listInvalid);
    bCompareBeforeDelete = readBool(settings, "CompareBytesBeforeDelete", bCompareBeforeDelete, listInvalid);
    settings.endGroup();
    settings.beginGroup(kGroupOptions);
    iMinFileSize = readSize(settings, "MinFileSize", iMinFileSize, listInvalid);
    bSkipEmptyFiles = readBool(settings, "SkipEmptyFiles", bSkipEmptyFiles, listInvalid);
    bIncludeHidden = readBool(settings, "IncludeHidden", bIncludeHidden, listInvalid);
    listExcludeNames = settings.value("ExcludeNames", listExcludeNames).toStringList();
    listExcludeNames.removeAll(QString());
    settings.endGroup();
    settings.beginGroup(kGroupNames);
    bShowNamesOfOneFile = readBool(settings, "ShowNamesOfOneFile", bShowNamesOfOneFile, listInvalid);
    settings.endGroup();
    settings.beginGroup(kGroupFolders);
    bFindFolderCopies = readBool(settings, "FindCopies", bFindFolderCopies, listInvalid);
    bFolderContentOnly = readBool(settings, "AnyLayout", bFolderContentOnly, listInvalid);
    bFindKeptFolders = readBool(settings, "FindKeptElsewhere", bFindKeptFolders, listInvalid);
    settings.endGroup();
    settings.beginGroup(kGroupPictures);
    bFindSimilarPictures = readBool(settings, "FindSimilar", bFindSimilarPictures, listInvalid);
    bPictureTurns = readBool(settings, "Turns", bPictureTurns, listInvalid);
    iPictureLevel = int(readInRange(settings, "Level", iPictureLevel, 0, 3, listInvalid));
    settings.endGroup();
    settings.beginGroup(kGroupIgnored);
    listIgnoredGroups = settings.value("Groups", listIgnoredGroups).toStringList();
    listIgnoredGroups.removeAll(QString());
    settings.endGroup();
}

QString CCfg::loadNote() const
{
    if (listInvalid.isEmpty())
        return QString();
    return QCoreApplication::translate("CCfg", "设置文件中这些项的值无效，已按默认值读取：%1")
        .arg(listInvalid.join(QStringLiteral("、")));
}

int CCfg::save(const QString& strFile, QString* pError) const
{
    QSettings settings(strFile, QSettings::IniFormat);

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
    writeOptionalGroup(settings, kGroupActions, bKeepStructure || bRemoveEmptied || bCompareBeforeDelete,
                       {{"KeepStructure", bKeepStructure},
                        {"RemoveEmptyFolders", bRemoveEmptied},
                        {"CompareBytesBeforeDelete", bCompareBeforeDelete}});
    writeOptionalGroup(settings, kGroupOptions, hasSearchOptions(),
                       {{"MinFileSize", iMinFileSize},
                        {"SkipEmptyFiles", bSkipEmptyFiles},
                        {"IncludeHidden", bIncludeHidden},
                        {"ExcludeNames", listExcludeNames}});
    writeOptionalGroup(settings, kGroupNames, bShowNamesOfOneFile,
                       {{"ShowNamesOfOneFile", bShowNamesOfOneFile}});
    writeOptionalGroup(settings, kGroupFolders, isFolderSearch() || bFolderContentOnly,
                       {{"FindCopies", bFindFolderCopies},
                        {"AnyLayout", bFolderContentOnly},
                        {"FindKeptElsewhere", bFindKeptFolders}});
    writeOptionalGroup(
        settings, kGroupPictures, bFindSimilarPictures || bPictureTurns || iPictureLevel != 1,
        {{"FindSimilar", bFindSimilarPictures}, {"Level", iPictureLevel}, {"Turns", bPictureTurns}});
    writeOptionalGroup(settings, kGroupIgnored, !listIgnoredGroups.isEmpty(),
                       {{"Groups", listIgnoredGroups}});

    settings.sync();
    if (settings.status() == QSettings::NoError)
        return 0;
    if (pError)
        *pError = writeProblem(strFile);
    return -1;
}
