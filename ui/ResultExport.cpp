#include "ResultExport.h"

#include "FileRow.h"
#include "GroupRow.h"
#include "base/CPath.h"
#include "record/CFileInfo.h"

#include <QFile>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace ResultExport {
bool write(const QTreeWidget* pTree, int iCheckState, const QString& strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;

    const int iColumns = pTree->columnCount();
    QString strText;
    for (int i = 0; i < iColumns; ++i)
        strText += pTree->headerItem()->text(i) + QLatin1Char('\t');
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(pTree)); *it; ++it) {
        const QTreeWidgetItem* pRow = *it;
        if (iCheckState >= 0 && pRow->checkState(0) != iCheckState)
            continue;
        strText += QStringLiteral("\r\n");
        const CFileInfo* pFileInfo =
            pRow->type() == CFileRow::Type ? static_cast<const CFileRow*>(pRow)->fileInfo() : nullptr;
        const bool bGroup = pRow->type() == CGroupRow::Type;
        for (int i = 0; i < iColumns; ++i) {
            const QString strCell = bGroup
                                        ? (i == 0 ? static_cast<const CGroupRow*>(pRow)->title() : QString())
                                    : !pFileInfo ? pRow->text(i)
                                    : i == 0     ? pFileInfo->strFilePath
                                    : i == 1     ? pFileInfo->strFileName
                                    : i == 2     ? QString::number(pFileInfo->iFileSize)
                                                 : pRow->text(i);
            strText += CPath::escaped(strCell) + QLatin1Char('\t');
        }
    }

    // QFile buffers writes: a full disk shows only when the buffer is flushed, so that counts too.
    const QByteArray bytes = strText.toUtf8();
    const bool bComplete = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return bComplete;
}
} // namespace ResultExport
