#pragma once

#include <QImage>
#include <QThread>
#include <QWidget>

class PreviewWorker;
class QLabel;
class QPlainTextEdit;
class QResizeEvent;
struct ResultFile;
struct ResultGroup;

// The pane beside the results: what the current row is (the whole path, the exact size, the
// times, every name of the file) and a preview of it: a picture scaled to the pane, or a
// text's first lines. Previews are made on a thread of the pane's own, so that a large
// picture never holds the window up; a row left before its preview came shows none of it.
class DetailsPane : public QWidget
{
    Q_OBJECT

public:
    explicit DetailsPane(QWidget* pParent = nullptr);
    ~DetailsPane() override;

    // A file row of a group, or the group's own row (pFile null); nothing for a null group.
    void showRow(const ResultGroup* pGroup, const ResultFile* pFile,
                 const QString& strGroupTitle = QString());
    // The file whose preview is on its way or shown; empty for none.
    const QString& previewPath() const { return m_strPreviewPath; }
    // The picture shown now (null while it is on its way, or for no picture).
    QImage shownImage() const { return m_shownImage; }
    // A picture of the picture search: its group's reference, shown beside it (empty for none).
    const QString& referencePath() const { return m_strReferencePath; }
    QImage referenceImage() const { return m_referenceImage; }
    // The facts shown, as text.
    QString factsText() const;

signals:
    // The preview of the file now shown is on screen (or its note, when it has none).
    void previewShown();
    // Asks the worker's thread.
    void requested(quint64 iRequest, const QString& strPath, const QSize& maxSize);
    void referenceRequested(quint64 iRequest, const QString& strPath, const QSize& maxSize);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void fitPicture();
    void onLoaded(quint64 iRequest, const QImage& image, const QString& strText, const QString& strNote);
    void onReferenceLoaded(quint64 iRequest, const QImage& image, const QString& strText,
                           const QString& strNote);
    void clearPreview();

    QPlainTextEdit* m_pFacts;
    QLabel* m_pPicture;
    QLabel* m_pReference; // beside the picture: its group's reference
    QPlainTextEdit* m_pText;
    QThread m_thread;
    PreviewWorker* m_pWorker;
    PreviewWorker* m_pReferenceWorker; // on the same thread, with requests of its own
    quint64 m_iRequest = 0;
    QString m_strPreviewPath;
    QImage m_shownImage;
    quint64 m_iReferenceRequest = 0;
    QString m_strReferencePath;
    QImage m_referenceImage;
};
