#include "search/FindWorker.h"

#include "content/CDigestCache.h"

#include <SQLiteCpp/Exception.h>

#include <new>
#include <system_error>

FindWorker::FindWorker(const CCfg& cfg, const QString& strStoreFile, QObject* parent)
    : QObject(parent), m_cfg(cfg), m_strStoreFile(strStoreFile)
{
    // The records travel in queued signals and in the window's item data.
    qRegisterMetaType<CFileInfo*>("CFileInfo*");
    qRegisterMetaType<QList<CFileInfo*>>("QList<CFileInfo*>");
    qRegisterMetaType<QList<CFileInfo>>("QList<CFileInfo>");
    qRegisterMetaType<CFolderGroup>("CFolderGroup");
    qRegisterMetaType<CPictureGroup>("CPictureGroup");
    // Sent on from the comparing threads as they come.
    connect(&m_fileCache, &CFileCache::filesFound, this, &FindWorker::resultFound, Qt::DirectConnection);
}

FindWorker::~FindWorker() = default;

QString FindWorker::leftOutText() const
{
    const int iFiles = m_fileCache.leftOutFiles();
    const int iFolders = m_fileCache.leftOutFolders();
    return iFiles + iFolders == 0 ? QString()
                                  : tr(" 按查找选项跳过 %1 个文件、%2 个目录。").arg(iFiles).arg(iFolders);
}

QString FindWorker::skippedText() const
{
    const int iSkipped = int(m_fileCache.skipped().size());
    return iSkipped == 0 ? QString() : tr(" 跳过 %1 个无法读取的目录或文件。").arg(iSkipped);
}

void FindWorker::doWork()
{
    connect(&m_fileCache, &CFileCache::stepInfo, this, &FindWorker::stepInfo, Qt::UniqueConnection);
    m_strError.clear();
    emit resultInit();
    if (m_bUsed) {
        m_strError = tr("查找失败：这个查找已经运行过，请重新开始查找。");
        emit stepInfo(m_strError);
        emit resultFini();
        return;
    }
    m_bUsed = true;

    const CCfg& cfg = m_cfg;
    if (!cfg.loadNote().isEmpty())
        emit stepInfo(cfg.loadNote());
    // A failing store, or any failure carried back from a worker thread, must still end the
    // run with a message, or the window would wait for ever.
    m_bStopped = false;
    if (m_bUseDigestCache) {
        m_fileCache.setDigestCacheFile(CDigestCache::defaultFile());
        m_fileCache.setPictureCacheFile(CDigestCache::defaultFile());
    }
    try {
        m_fileCache.open(m_strStoreFile);
        m_fileCache.find(cfg);
        m_fileCache.progress().checkStop();
    } catch (const CSearchStopped&) {
        // Nothing of a stopped run is sent or stored: a tree or a store of part of the
        // folders would pass for the whole.
        m_bStopped = true;
        m_strError = tr("查找已停止");
    } catch (const SQLite::Exception& e) {
        m_strError = tr("查找失败，数据库出错：%1").arg(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        m_strError = tr("查找失败，内存不足。");
    } catch (const std::system_error& e) {
        // A thread that could not be made: no memory for its stack.
        const bool bMemory =
            e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory;
        m_strError =
            bMemory ? tr("查找失败，内存不足。") : tr("查找失败：%1").arg(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        m_strError = tr("查找失败：%1").arg(QString::fromUtf8(e.what()));
    }
    // A run that could walk none of its folders searched nothing: that is no finished search.
    if (m_strError.isEmpty() && m_fileCache.foldersWalked() == 0) {
        m_strError = cfg.listFindPath.isEmpty() ? tr("查找失败：没有要查找的目录。")
                                                : tr("查找失败：没有一个目录可以查找。%1").arg(skippedText());
    }
    if (!m_strError.isEmpty()) {
        // The digest cache may still be written on its own thread (a run that walked no
        // folder did finish its stages): it ends before the run does, or a program ending
        // with the run would leave it mid-write.
        m_fileCache.digestCacheNote();
        // The part of the store written so far goes now, not with this object, which the
        // window keeps and the command-line tool never frees.
        m_fileCache.releaseStore();
        emit stepInfo(m_strError);
        emit resultFini();
        return;
    }

    // The store is put in place first: a store that could not be written is said,
    // and fails the run, but the results stand. The window keeps this worker for as long as it
    // shows them, so what the search alone needed goes before they are sent.
    QString strSaveError;
    const bool bKeepsStore = !m_strStoreFile.isEmpty();
    if (bKeepsStore && m_bRecordResults && !cfg.isFolderSearch() && !cfg.bFindSimilarPictures &&
        m_fileCache.recordResults() != 0)
        strSaveError = tr("无法写入 %1：%2").arg(m_strStoreFile, m_fileCache.saveError());
    else if (bKeepsStore && m_fileCache.save(m_strStoreFile) != 0)
        strSaveError = tr("无法写入 %1：%2").arg(m_strStoreFile, m_fileCache.saveError());
    m_fileCache.releaseStore();
    m_fileCache.releaseCandidates();

    if (cfg.bFindSimilarPictures) {
        reportPictures(strSaveError);
        return;
    }
    if (cfg.isFolderSearch()) {
        reportFolders(strSaveError);
        return;
    }
    int iFiles = 0;
    const CFileGroup& groups = m_fileCache.finalGroups();
    for (QList<CFileInfo*>* pGroup : groups.groups()) {
        if (pGroup->isEmpty())
            continue;
        iFiles += int(pGroup->size());
        emit resultGroup(m_fileCache.groupTitle(pGroup->first()), *pGroup);
    }

    const QString strSummary = tr("完成查找。在 %1 个文件中找到了 %2 个重复的文件组, 总共有 %3 个文件。")
                                   .arg(m_fileCache.fileCount())
                                   .arg(groups.groups().size())
                                   .arg(iFiles);
    finish(strSummary, strSaveError);
}

void FindWorker::reportFolders(const QString& strSaveError)
{
    int iCopies = 0;
    int iKept = 0;
    for (const CFolderGroup& group : m_fileCache.folderGroups()) {
        ++(group.kind == CFolderGroup::KeptElsewhere ? iKept : iCopies);
        emit resultFolderGroup(group);
    }
    QStringList listFound;
    if (m_cfg.bFindFolderCopies)
        listFound.append(tr("%1 组重复的目录").arg(iCopies));
    if (m_cfg.bFindKeptFolders)
        listFound.append(tr("%1 个可整体删除的目录").arg(iKept));
    finish(tr("完成查找。在 %1 个目录、%2 个文件中找到了 %3。")
               .arg(m_fileCache.folderCount())
               .arg(m_fileCache.fileCount())
               .arg(listFound.join(QStringLiteral("，"))),
           strSaveError);
}

void FindWorker::reportPictures(const QString& strSaveError)
{
    int iPictures = 0;
    for (const CPictureGroup& group : m_fileCache.pictureGroups()) {
        iPictures += int(group.listMembers.size());
        emit resultPictureGroup(group);
    }
    finish(tr("完成查找。在 %1 个文件中读了 %2 张图片，找到 %3 组相似的图片，共 %4 张。")
               .arg(m_fileCache.fileCount())
               .arg(m_fileCache.pictureCount())
               .arg(m_fileCache.pictureGroups().size())
               .arg(iPictures),
           strSaveError);
}

void FindWorker::finish(const QString& strSummary, const QString& strSaveError)
{
    m_strError = strSaveError;
    const QString strCacheNote = m_fileCache.digestCacheNote();
    emit stepInfo(strSummary + leftOutText() + skippedText() +
                  (strCacheNote.isEmpty() ? QString() : QLatin1Char(' ') + strCacheNote) +
                  (m_strError.isEmpty() ? QString() : QLatin1Char(' ') + m_strError));
    emit resultFini();
}
