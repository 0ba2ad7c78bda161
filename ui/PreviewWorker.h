#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>

// Makes previews on a thread of its own: a picture decoded at the size it is shown (a large
// JPEG decoded scaled, not whole), or the first lines of a text. Requests are numbered; one
// overtaken by a later request before it began is passed over, so that moving through the
// rows quickly never leaves a queue of pictures to decode.
class PreviewWorker : public QObject
{
    Q_OBJECT

public:
    struct Preview
    {
        QImage image;    // a picture, at most the size asked for
        QString strText; // or a text's first lines
        QString strNote; // or why there is none
    };

    // Every request before iRequest is stale from now on.
    void supersede(quint64 iRequest) { m_iLatest.store(iRequest); }
    // What a file's preview is, made here and now (the worker's slot calls it).
    static Preview make(const QString& strPath, const QSize& maxSize);

public slots:
    void load(quint64 iRequest, const QString& strPath, const QSize& maxSize);

signals:
    void loaded(quint64 iRequest, const QImage& image, const QString& strText, const QString& strNote);

private:
    std::atomic<quint64> m_iLatest{0};
};
