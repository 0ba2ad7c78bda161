#include "ResultExport.h"

#include "ResultModel.h"
#include "base/CPath.h"
#include "record/CFileInfo.h"

#include <QFile>

namespace ResultExport {
bool write(const ResultModel& model, int iCheckState, const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;

    // The list's columns as they always were: the pictures' sizes are no column of it.
    const int iColumns = ResultModel::ResolutionColumn;
    QString strText;
    for (int i = 0; i < iColumns; ++i)
        strText += model.headerData(i, Qt::Horizontal).toString() + QLatin1Char('\t');
    // Every group and file in the tree's order, those the filter hides too.
    for (int g = 0; g < model.groupCount(); ++g) {
        const ResultGroup& group = model.group(g);
        if (iCheckState < 0 || group.eCheck == iCheckState) {
            strText += QStringLiteral("\r\n") + CPath::escaped(model.title(group)) + QLatin1Char('\t');
            for (int i = 1; i < iColumns; ++i)
                strText += QLatin1Char('\t');
        }
        for (int f = 0; f < int(group.files.size()); ++f) {
            const ResultFile& row = group.files[size_t(f)];
            if (iCheckState >= 0 && row.eCheck != iCheckState)
                continue;
            // Each name of the row's file on a line of its own: a list of paths, for other tools.
            for (const CFileInfo* pFileInfo : group.namesOf(row)) {
                strText += QStringLiteral("\r\n");
                for (int i = 0; i < iColumns; ++i) {
                    const QString strCell = i == 0   ? pFileInfo->strFilePath
                                            : i == 1 ? pFileInfo->strFileName
                                            : i == 2 ? QString::number(pFileInfo->iFileSize)
                                                     : model.indexOf(group, f, i).data().toString();
                    strText += CPath::escaped(strCell) + QLatin1Char('\t');
                }
            }
        }
    }

    // QFile buffers writes: a full disk shows only when the buffer is flushed, so that counts too.
    const QByteArray bytes = strText.toUtf8();
    const bool bComplete = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return bComplete;
}
} // namespace ResultExport
