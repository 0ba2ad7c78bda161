#pragma once

#include "CFileCache.h"

#include <QObject>
#include <QString>

class CFileInfo;

// Runs one search on the thread it lives on and reports it through signals:
// resultInit, progress texts, one resultGroup per group followed by its resultItems,
// the closing summary, and resultFini last in every run.
class FindWorker : public QObject
{
    Q_OBJECT

public:
    explicit FindWorker(QObject* parent = nullptr);
    ~FindWorker() override;

    // Why the last run failed (the search, or the copy of its store); empty after a run that
    // finished.
    QString lastError() const { return m_strError; }
    // The folders and files the last run could not take in, with the reasons.
    const QList<CSkippedPath>& skipped() const { return m_fileCache.skipped(); }

signals:
    void resultInit();
    void resultGroup(const QString& strGroup);
    void resultItem(CFileInfo* pFileInfo);
    void resultFini();
    void stepInfo(const QString& strGroup);

public slots:
    void doWork();

private:
    QString skippedText() const;

    CFileCache m_fileCache;
    QString m_strError;
};
