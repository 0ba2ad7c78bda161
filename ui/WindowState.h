#pragma once

#include "ResultModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// What the window keeps of itself between runs, in a group of its own ([Window]) of the
// settings file: its geometry, the result header (column widths and sort), the splitters and
// the details pane, the group order,
// and the last folder each chooser was left in. A settings file without the group is one
// written before the window kept any of this: its groups keep the search's order, while a
// new settings file starts with the largest space to free first.
class WindowState
{
public:
    // The choosers that remember a folder of their own.
    enum Purpose
    {
        SearchFolder = 0,
        TargetFolder,
        ExportFolder,
        RuleFolder,
        PurposeCount
    };

    explicit WindowState(const QString& strFile);

    QByteArray geometry;
    QByteArray header;
    // Where the splitters were left: between the folders and the results, and between the
    // results and the details pane; and whether that pane is shown.
    QByteArray folderSplit;
    QByteArray detailsSplit;
    bool bDetailsShown = false;
    // The criteria of "按条件排序保留…" as KeepOrder writes them; in a group of their own.
    QStringList listKeepOrder;
    ResultModel::Order groupOrder = ResultModel::FreeSpace;

    // The folder a chooser for the purpose opens in: the last one used there while it still
    // exists, else the home folder; never the working folder, which holds the program's data.
    QString startFolder(Purpose ePurpose) const;
    // Remembers the folder of a chosen path (a folder, or a file's folder) and saves it.
    void remember(Purpose ePurpose, const QString& strFolder);

    // Writes the group; 0, or -1 when the file could not be written.
    int save() const;

private:
    QString m_strFile;
    QString m_folders[PurposeCount];
};
