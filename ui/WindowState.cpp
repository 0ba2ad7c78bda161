/*
 * Loads the window's remembered layout, group order and folders from an INI file when constructed,
 * and writes them back in save(). The public fields are plain values that the owner fills in
 * before saving, while the folders go through remember() and startFolder(). The keep criteria live
 * in a separate group, so they are read and written independently of the rest.
 */
#include "WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char* const kGroup = "Window";
const char* const kGroupKeepOrder = "KeepOrder";
// Indexed by Purpose, so the order here must match that enum; a new purpose needs its key at the
// same place.
const char* const kFolderKeys[] = {"SearchFolder", "TargetFolder", "ExportFolder", "RuleFolder"};
} // namespace

WindowState::WindowState(const QString& strFile) : m_strFile(strFile)
{
    QSettings settings(m_strFile, QSettings::IniFormat);
    listKeepOrder =
        settings.value(QStringLiteral("%1/Criteria").arg(QLatin1String(kGroupKeepOrder))).toStringList();
    // childGroups() lists the groups at the current level, so this has to run before beginGroup().
    if (!settings.childGroups().contains(QLatin1String(kGroup))) {
        // A settings file of the older form keeps the search's order; no file at all is a
        // new user, who sees the largest space to free first.
        if (QFileInfo::exists(m_strFile))
            groupOrder = ResultModel::Found;
        return;
    }
    settings.beginGroup(kGroup);
    geometry = settings.value("Geometry").toByteArray();
    header = settings.value("Header").toByteArray();
    folderSplit = settings.value("FolderSplit").toByteArray();
    detailsSplit = settings.value("DetailsSplit").toByteArray();
    bDetailsShown = settings.value("DetailsShown", false).toBool();
    const int iOrder = settings.value("GroupOrder", int(ResultModel::FreeSpace)).toInt();
    // A stored number outside the enum falls back to FreeSpace. The check relies on FreeSpace
    // being the lowest value and Found the highest.
    groupOrder = iOrder >= ResultModel::FreeSpace && iOrder <= ResultModel::Found ? ResultModel::Order(iOrder)
                                                                                  : ResultModel::FreeSpace;
    for (int i = 0; i < PurposeCount; ++i)
        m_folders[i] = settings.value(kFolderKeys[i]).toString();
    settings.endGroup();
}

QString WindowState::startFolder(Purpose ePurpose) const
{
    const QString& strFolder = m_folders[ePurpose];
    if (!strFolder.isEmpty() && QFileInfo(strFolder).isDir())
        return strFolder;
    return QDir::homePath();
}

void WindowState::remember(Purpose ePurpose, const QString& strPath)
{
    const QFileInfo info(strPath);
    // A path that is not an existing folder is taken as a file, even one not yet written:
    // /home/a/list.txt gives /home/a.
    m_folders[ePurpose] = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Writes the whole state, so the layout fields are stored as they stand at this moment.
    save();
}

int WindowState::save() const
{
    QSettings settings(m_strFile, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.setValue("Geometry", geometry);
    settings.setValue("Header", header);
    settings.setValue("FolderSplit", folderSplit);
    settings.setValue("DetailsSplit", detailsSplit);
    settings.setValue("DetailsShown", bDetailsShown);
    settings.setValue("GroupOrder", int(groupOrder));
    for (int i = 0; i < PurposeCount; ++i) {
        // An empty folder is not written, which leaves a value already in the file as it is; the
        // same goes for the criteria below.
        if (!m_folders[i].isEmpty())
            settings.setValue(kFolderKeys[i], m_folders[i]);
    }
    settings.endGroup();
    if (!listKeepOrder.isEmpty()) {
        settings.beginGroup(kGroupKeepOrder);
        settings.setValue("Criteria", listKeepOrder);
        settings.endGroup();
    }
    // Forces the write now, so that status() reports on it.
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : -1;
}
