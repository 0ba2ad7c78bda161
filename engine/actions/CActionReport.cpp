/*
 * Collects what became of each file and turns it into text. Counts and byte totals are worked out
 * from the entries whenever asked for, so they cannot drift from them; freed space, removed
 * folders and the note are handed in separately. summary() joins all of these into one line, and
 * details() lists the files that were not done.
 */
#include "actions/CActionReport.h"

#include "base/CSizeText.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>

namespace {
QString tr(const char* pText)
{
    return QCoreApplication::translate("CActionReport", pText);
}
} // namespace

void CActionReport::add(CFileInfo* pFileInfo, const CFileOpResult& result)
{
    // Path and size are copied as they are now, but summary() still reads the link flag through
    // the pointer, so the record must outlive the report.
    m_listEntries.append({pFileInfo, pFileInfo->fullPath(), pFileInfo->iFileSize, result});
}

void CActionReport::add(const QString& strPath, qint64 iSize, const CFileOpResult& result)
{
    // The null pointer marks an entry without a record; summary() tests for it.
    m_listEntries.append({nullptr, strPath, iSize, result});
}

int CActionReport::countIf(bool (CFileOpResult::*pTest)() const) const
{
    int iCount = 0;
    for (const Entry& entry : m_listEntries)
        iCount += (entry.result.*pTest)() ? 1 : 0;
    return iCount;
}

qint64 CActionReport::doneBytes() const
{
    qint64 iBytes = 0;
    // Counts by entry: two hard links to one 10 MB file, both done, give 20 MB here, while the
    // plan's totalBytes() counts that file once.
    for (const Entry& entry : m_listEntries)
        iBytes += entry.result.isDone() ? entry.iSize : 0;
    return iBytes;
}

QString CActionReport::actionText(CFileAction::Kind kind)
{
    switch (kind) {
    case CFileAction::Move:
        return tr("移动");
    case CFileAction::Copy:
        return tr("复制");
    case CFileAction::Trash:
        return tr("移到回收站");
    case CFileAction::Delete:
        return tr("删除");
    case CFileAction::HardLink:
        return tr("替换为硬链接");
    case CFileAction::SharedCopy:
        return tr("替换为共享副本");
    case CFileAction::Restore:
        return tr("恢复");
    }
    // Reached only by a value outside the cases above.
    return QString();
}

QString CActionReport::summary() const
{
    // Once a whole folder has gone, the line counts folders first and puts the files in brackets.
    QString strText = m_listWholeFolders.isEmpty() ? tr("已%1 %2 个文件，共 %3")
                                                         .arg(actionText(m_kind))
                                                         .arg(doneCount())
                                                         .arg(CSizeText::text(doneBytes()))
                                                   : tr("已%1 %2 个目录（%3 个文件，共 %4）")
                                                         .arg(actionText(m_kind))
                                                         .arg(m_listWholeFolders.size())
                                                         .arg(doneCount())
                                                         .arg(CSizeText::text(doneBytes()));
    if (CFileAction::freesSpace(m_kind))
        strText += tr("，释放 %1").arg(CSizeText::text(m_iFreedBytes));
    if (CFileAction::removesCopy(m_kind)) {
        int iLinks = 0;
        for (const Entry& entry : m_listEntries)
            iLinks += entry.result.isDone() && entry.pFileInfo && entry.pFileInfo->bLink ? 1 : 0;
        if (iLinks > 0)
            strText += tr("（其中 %1 个是链接：只去掉了链接本身，没有释放空间）").arg(iLinks);
    }
    // Folders that went with a whole folder are in the removed list too and were counted above: of
    // 5 removed, 3 of them in a whole folder, 2 are reported here.
    if (m_listRemovedFolders.size() > m_iFoldersInWhole)
        strText += tr("，删除了 %1 个空目录").arg(m_listRemovedFolders.size() - m_iFoldersInWhole);
    strText += tr("；跳过 %1 个，失败 %2 个。").arg(skippedCount()).arg(failedCount());
    if (CFileAction::sharesData(m_kind) && doneCount() > 0)
        strText += tr("这一处理不需要撤销：每个文件名都还在，内容也没有丢失。");
    if (!m_strNote.isEmpty())
        strText += m_strNote;
    return strText;
}

QString CActionReport::details() const
{
    QString strText;
    for (const Entry& entry : m_listEntries) {
        if (!entry.result.isDone())
            strText += entry.result.text() + QLatin1Char('\t') + entry.strPath + QLatin1Char('\n');
    }
    // Lists every removed folder, those of whole folders included, so there can be more lines than
    // the empty folders summary() counts.
    for (const QString& strFolder : m_listRemovedFolders)
        strText += tr("已删除空目录") + QLatin1Char('\t') + strFolder + QLatin1Char('\n');
    return strText;
}
