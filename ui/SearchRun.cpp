#include "SearchRun.h"

#include "ResultModel.h"
#include "ResultTotals.h"
#include "base/CMemory.h"
#include "search/FindWorker.h"
#include "store/CLastResult.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace {
// Rows put into the model at once while a search runs: a large result still shows as it comes.
const int kBatchRows = 20000;
} // namespace

SearchRun::SearchRun(ResultModel* pModel, QObject* pParent)
    : QObject(pParent), m_pModel(pModel), m_pProgressTimer(new QTimer(this)), m_pFoundTimer(new QTimer(this))
{
    m_pFoundTimer->setSingleShot(true);
    connect(m_pFoundTimer, &QTimer::timeout, this, [this] {
        if (m_bShowingFound) {
            flushGroups();
            m_sinceFound.start();
        }
    });
    qRegisterMetaType<CFileInfo*>("CFileInfo*");
    // A search's worker goes when its thread ends (keepResults): the memory it leaves goes back.
    connect(&m_thread, &QThread::finished, this, [] { CMemory::returnFreed(); });
    m_pProgressTimer->setInterval(250); // a pace a reader can follow
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] {
        // The counts are read from the running search; its texts between stages come as stepInfo.
        const QString strText = m_pWorker ? m_pWorker->progress().text() : QString();
        if (!strText.isEmpty())
            emit progress(strText);
    });
}

SearchRun::~SearchRun()
{
    // A running search stops within a block read; the thread then ends at once.
    if (m_pWorker)
        m_pWorker->requestStop();
    m_thread.quit();
    m_thread.wait();
    clear();
    delete m_pWorker;
    m_pWorker = nullptr;
    m_pLastResult.reset();
}

void SearchRun::start(const CCfg& cfg, const QString& strStoreFile)
{
    m_bContentCompared = cfg.bFullContentIsSame;
    m_bPictures = cfg.bFindSimilarPictures;
    if (m_pWorker) {
        // The rows point at the old worker's records: drop them before the worker goes.
        clear();
        m_pWorker->deleteLater();
        m_pWorker = nullptr;
    }
    m_thread.wait(); // the last search's thread may still be on its way out
    m_pWorker = new FindWorker(cfg, strStoreFile);
    m_pWorker->setRecordResults(true); // offered again at the next start
    m_pWorker->setTellFound(true);
    m_pWorker->moveToThread(&m_thread);
    connect(m_pWorker, &FindWorker::resultInit, this, [this] {
        clear();
        m_pLastResult.reset(); // no row points at its records now
        emit begun();
    });
    // A group and its files in one call: one queued call per file made delivering a large
    // result cost as much as finding it.
    connect(m_pWorker, &FindWorker::resultGroup, this, &SearchRun::onGroup);
    connect(m_pWorker, &FindWorker::resultFound, this, &SearchRun::onFound);
    connect(m_pWorker, &FindWorker::resultFolderGroup, this, &SearchRun::folderGroup);
    connect(m_pWorker, &FindWorker::resultPictureGroup, this, &SearchRun::onPictureGroup);
    connect(m_pWorker, &FindWorker::resultFini, this, &SearchRun::onFinished);
    connect(m_pWorker, &FindWorker::stepInfo, this, &SearchRun::stepInfo);
    m_thread.start();
    m_pProgressTimer->start();
    QMetaObject::invokeMethod(m_pWorker, &FindWorker::doWork, Qt::QueuedConnection);
}

void SearchRun::requestStop()
{
    if (!m_pWorker)
        return;
    m_pWorker->requestStop();
    m_pProgressTimer->stop();
}

void SearchRun::clear()
{
    m_pendingGroups.clear();
    m_iPendingRows = 0;
    m_pModel->clear();
    m_records.clear();      // after the rows that point at them
    m_foundRecords.clear(); // likewise
    m_bShowingFound = false;
    m_pFoundTimer->stop();
    m_sinceFound.invalidate();
    m_iFoundGroups = 0;
    m_iIgnored = 0;
}

void SearchRun::dropFound()
{
    // While a search runs, the rows are those of the sets found alone.
    if (m_bShowingFound)
        clear();
}

void SearchRun::onFound(const QString& strTitle, const QList<CFileInfo>& listFiles, bool bDigested)
{
    if (!m_pWorker)
        return; // a search that has ended
    QList<CFileInfo*> listCopies;
    for (const CFileInfo& record : listFiles) {
        m_foundRecords.push_back(record);
        listCopies.append(&m_foundRecords.back());
    }
    m_bShowingFound = true;
    ResultGroup* pGroup = addGroup(strTitle, listCopies, false);
    if (pGroup) {
        pGroup->bFound = true;
        pGroup->bDigestPending = !bDigested;
    }
    // Into the model once the sets that came together are in, and then at most every 50 ms.
    if (!m_pFoundTimer->isActive())
        m_pFoundTimer->start(
            m_sinceFound.isValid() ? int(qBound(qint64(0), 50 - m_sinceFound.elapsed(), qint64(50))) : 0);
}

void SearchRun::onGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles)
{
    dropFound(); // the groups come after every set found
    // A search's title comes from its first file (the last results bring their own).
    addGroup(strTitle, listFiles, !m_pLastResult);
}

void SearchRun::onPictureGroup(const CPictureGroup& group)
{
    QList<CFileInfo*> listFiles;
    for (const CPictureGroup::Member& member : group.listMembers)
        listFiles.append(member.pFileInfo);
    ResultGroup* pGroup = addGroup(group.title(), listFiles, false);
    if (!pGroup)
        return;
    pGroup->pReference = group.listMembers.first().pFileInfo;
    // Each row's picture by its record: a group of a thousand pictures is no million comparisons.
    QHash<const CFileInfo*, const CPictureGroup::Member*> hashMembers;
    hashMembers.reserve(group.listMembers.size());
    for (const CPictureGroup::Member& member : group.listMembers)
        hashMembers.insert(member.pFileInfo, &member);
    for (ResultFile& file : pGroup->files) {
        if (const CPictureGroup::Member* pMember = hashMembers.value(file.pFileInfo)) {
            file.iWidth = pMember->iWidth;
            file.iHeight = pMember->iHeight;
            file.iDistance = qint16(pMember->iDistance);
        }
    }
}

ResultGroup* SearchRun::addGroup(const QString& strTitle, const QList<CFileInfo*>& listFiles,
                                 bool bTitleFromFile)
{
    if (m_ignored.hides(listFiles)) {
        ++m_iIgnored;
        return nullptr;
    }
    // A group of protected files alone is nothing the user could act on.
    if (!m_protected.isEmpty() && std::all_of(listFiles.begin(), listFiles.end(),
                                              [this](const CFileInfo* p) { return m_protected.covers(*p); }))
        return nullptr;
    // A group is built with its files before it joins the model; groups join in batches.
    if (m_iPendingRows >= kBatchRows)
        flushGroups();
    auto pGroup = std::make_unique<ResultGroup>();
    pGroup->strTitle = strTitle;
    pGroup->iFound = m_iFoundGroups++;
    if (bTitleFromFile)
        pGroup->pTitleFile = listFiles.value(0);
    pGroup->addFiles(listFiles);
    // Unticked; a file with a name in a protected folder is marked and never takes a tick.
    if (!m_protected.isEmpty()) {
        for (ResultFile& file : pGroup->files)
            file.bProtected = pGroup->pOtherNames ? m_protected.coversAny(pGroup->namesOf(file))
                                                  : m_protected.covers(*file.pFileInfo);
    }
    m_iPendingRows += 1 + int(listFiles.size());
    m_pendingGroups.push_back(std::move(pGroup));
    return m_pendingGroups.back().get();
}

void SearchRun::flushGroups()
{
    // One insertion for many groups with their files: the view lays itself out once for them,
    // not once per row.
    m_pModel->appendGroups(std::move(m_pendingGroups));
    m_pendingGroups.clear();
    m_iPendingRows = 0;
}

void SearchRun::onFinished()
{
    dropFound(); // a stopped or failed search, or one whose files all changed meanwhile
    flushGroups();
    m_pProgressTimer->stop();
    // The rows are sorted, filtered and expanded first, amid the search's memory; then the
    // search's peak is over: the rows take copies of their records, the worker goes with
    // everything the search allocated, and its memory goes back.
    emit ended();
    if (m_pWorker)
        keepResults();
}

void SearchRun::keepResults()
{
    // The titles are made again when shown, from the search's columns and the record each was
    // made from: kept, they would hold the memory of the thread that made them (they go last).
    m_pModel->setTitleColumns(m_pWorker->titleColumns());
    // Each group's list of files is made again too. This thread reuses a block it has just
    // freed for the next one of that size, whichever thread's memory it came from: the lists
    // made while the search ran took blocks of the lists its signals carried, and sit amid
    // the search's memory, keeping its pages once the rest is freed. The old lists go only
    // when every new one is made, so that none of the new ones takes their blocks either.
    std::vector<std::vector<ResultFile>> oldLists;
    oldLists.reserve(size_t(m_pModel->groupCount()));
    for (int g = 0; g < m_pModel->groupCount(); ++g) {
        ResultGroup& group = m_pModel->group(g);
        std::vector<ResultFile> files(group.files);
        for (ResultFile& file : files) {
            CFileInfo* pCopy = m_records.adopt(*file.pFileInfo);
            if (file.pFileInfo == group.pTitleFile)
                group.pTitleFile = pCopy;
            if (file.pFileInfo == group.pReference)
                group.pReference = pCopy;
            file.pFileInfo = pCopy;
        }
        group.files.swap(files);
        oldLists.push_back(std::move(files));
        if (group.pOtherNames) {
            for (CFileInfo*& pName : *group.pOtherNames)
                pName = m_records.adopt(*pName);
        }
    }
    oldLists.clear();
    for (int g = 0; g < m_pModel->groupCount(); ++g) {
        ResultGroup& group = m_pModel->group(g);
        if (group.pTitleFile)
            group.strTitle = QString();
    }
    m_records.forgetOriginals();
    // The worker's thread has nothing left to do: it ends (the next search starts it again),
    // and on its way out deletes the worker with all the search allocated, while the window
    // answers; when it has ended, that memory goes back to the system. Freed on that thread,
    // the search's memory goes back whole; freed here, much of it stayed.
    m_pWorker->deleteLater();
    m_pWorker = nullptr;
    m_thread.quit();
}

QString SearchRun::lastResultText(const QDateTime& finished, int iGroups, int iFiles)
{
    return tr("上次查找的结果（%1）：%2 个重复的文件组，共 %3 个文件。")
        .arg(QLocale::c().toString(finished, QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(iGroups)
        .arg(iFiles);
}

QString SearchRun::lastResultOffer(const QString& strStoreFile, const QStringList& listFolders,
                                   bool bNamesOfOneFile, bool* pCanShow)
{
    *pCanShow = false;
    if (!QFileInfo::exists(strStoreFile))
        return QString();
    // The offer counts what would be shown: the rows that can be checked, still on disk.
    CLastResult last;
    QString strError;
    if (!last.read(strStoreFile, &strError))
        return strError.isEmpty() ? QString() : tr("上次查找的结果无法读取，已忽略：%1").arg(strError);
    last.vet(listFolders, bNamesOfOneFile);
    if (last.groupCount() == 0)
        return QString();
    *pCanShow = true;
    return lastResultText(last.finished(), last.groupCount(), last.fileCount());
}

bool SearchRun::showLastResult(const QString& strStoreFile, const QStringList& listFolders,
                               bool bNamesOfOneFile, QString* pText)
{
    if (m_pWorker)
        return false; // a search has begun since
    auto pLast = std::make_unique<CLastResult>();
    QString strError;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool bRead = pLast->read(strStoreFile, &strError);
    // Read back as a stranger's file, and looked up on disk: what is shown is what is still so.
    if (bRead)
        pLast->vet(listFolders, bNamesOfOneFile);
    QApplication::restoreOverrideCursor();
    if (bRead && pLast->groupCount() == 0) {
        *pText = tr("上次查找的结果中的文件都已改变或无法核对。");
        return false;
    }
    if (!bRead) {
        *pText = strError.isEmpty() ? tr("上次查找的结果已不在 %1 中。").arg(strStoreFile)
                                    : tr("上次查找的结果无法读取，已忽略：%1").arg(strError);
        return false;
    }
    clear();
    m_pLastResult = std::move(pLast);
    // Acting on these files checks them as after any search: a file changed since is left alone.
    m_bContentCompared = m_pLastResult->contentCompared();
    m_bPictures = false;
    for (const CLastResult::Group& group : m_pLastResult->groups())
        onGroup(group.strTitle, group.listFiles);
    flushGroups();
    const ResultTotals::Counts counts = ResultTotals::count(*m_pModel);
    *pText = lastResultText(m_pLastResult->finished(), counts.iGroups, counts.iFiles);
    if (m_pLastResult->uncheckable() > 0)
        *pText += tr("上次的结果中有 %1 个文件无法核对，已略去。").arg(m_pLastResult->uncheckable());
    return true;
}
