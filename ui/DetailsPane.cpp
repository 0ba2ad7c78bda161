/*
 * Shows the facts of the selected row at once and its preview later. showRow writes the text,
 * raises a request number for each of the two workers and emits the requests; the workers load on
 * one shared low-priority thread and answer through onLoaded and onReferenceLoaded, which drop an
 * answer whose number is no longer current. The images are kept as they were delivered, so that
 * fitPicture can scale them afresh on each resize. The destructor must stop the thread before the
 * members go.
 */
#include "DetailsPane.h"

#include "PreviewWorker.h"
#include "ResultModel.h"
#include "base/CSizeText.h"
#include "record/CFileInfo.h"
#include "record/CTimeText.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextOption>
#include <QVBoxLayout>

namespace {
// The largest picture the pane decodes: about its width, a little more for a high-density screen.
const QSize kPictureSize(640, 480);
} // namespace

DetailsPane::DetailsPane(QWidget* pParent)
    : QWidget(pParent), m_pWorker(new PreviewWorker), m_pReferenceWorker(new PreviewWorker)
{
    setObjectName(QStringLiteral("wgDetails"));
    // Text that wraps anywhere (a digest, a long name without spaces) and can be copied.
    m_pFacts = new QPlainTextEdit(this);
    m_pFacts->setObjectName(QStringLiteral("teDetails"));
    m_pFacts->setReadOnly(true);
    m_pFacts->setFrameShape(QFrame::NoFrame);
    m_pFacts->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_pFacts->viewport()->setAutoFillBackground(false);
    m_pPicture = new QLabel(this);
    m_pPicture->setObjectName(QStringLiteral("lbPreview"));
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setMinimumSize(160, 120);
    // With the Ignored policy the label takes the room the layout gives it; otherwise each new
    // pixmap would change its size hint and so the very size it is fitted to.
    m_pPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pReference = new QLabel(this);
    m_pReference->setObjectName(QStringLiteral("lbReference"));
    m_pReference->setAlignment(Qt::AlignCenter);
    m_pReference->setMinimumSize(80, 120);
    m_pReference->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pReference->setToolTip(tr("本组的参照图片"));
    m_pReference->hide();
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QStringLiteral("tePreview"));
    m_pText->setReadOnly(true);
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pText->hide();
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 0, 0, 0);
    pLayout->addWidget(m_pFacts, 2);
    auto* pPictures = new QHBoxLayout;
    pPictures->setContentsMargins(0, 0, 0, 0);
    pPictures->addWidget(m_pPicture, 1);
    pPictures->addWidget(m_pReference, 1);
    pLayout->addLayout(pPictures, 3);
    pLayout->addWidget(m_pText, 3);
    setMinimumWidth(200);

    // The workers have no parent, which moveToThread requires, so the thread's finished signal
    // deletes them. From here on the signals between pane and worker are queued, and each slot
    // runs on its own object's thread.
    m_pWorker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_pWorker, &QObject::deleteLater);
    connect(this, &DetailsPane::requested, m_pWorker, &PreviewWorker::load);
    connect(m_pWorker, &PreviewWorker::loaded, this, &DetailsPane::onLoaded);
    m_pReferenceWorker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_pReferenceWorker, &QObject::deleteLater);
    connect(this, &DetailsPane::referenceRequested, m_pReferenceWorker, &PreviewWorker::load);
    connect(m_pReferenceWorker, &PreviewWorker::loaded, this, &DetailsPane::onReferenceLoaded);
    m_thread.start(QThread::LowPriority);
    // Comes last, as it uses the labels and both workers.
    showRow(nullptr, nullptr);
}

DetailsPane::~DetailsPane()
{
    // The highest possible number outdates whatever is queued. supersede is called directly, not
    // through a signal, which would wait behind a load in progress; quit and wait then end the
    // thread before the QThread member is destroyed.
    m_pWorker->supersede(~quint64(0)); // what waits is not begun
    m_pReferenceWorker->supersede(~quint64(0));
    m_thread.quit();
    m_thread.wait();
}

void DetailsPane::showRow(const ResultGroup* pGroup, const ResultFile* pFile, const QString& strGroupTitle)
{
    clearPreview();
    // Both numbers rise on every call, even when nothing is requested: if row A asked as 5 and a
    // group row is selected next, the number is 6 and A's late answer is dropped.
    m_pWorker->supersede(++m_iRequest);
    m_pReferenceWorker->supersede(++m_iReferenceRequest);
    if (!pGroup) {
        m_pFacts->setPlainText(tr("选中一行，这里显示它的详细信息和预览。"));
        return;
    }
    if (!pFile) {
        m_pFacts->setPlainText(tr("%1\n\n%2 个文件，共 %3\n只保留一个可释放 %4")
                                   .arg(strGroupTitle.trimmed())
                                   .arg(pGroup->iFiles)
                                   .arg(CSizeText::exact(pGroup->iBytes))
                                   .arg(CSizeText::exact(pGroup->iFreeable)));
        return;
    }
    // The record is read only during this call; what the pane keeps are the path strings, so a
    // late answer never reads a row that is gone.
    const CFileInfo& record = *pFile->pFileInfo;
    QString strText = QDir::toNativeSeparators(record.fullPath()) + QStringLiteral("\n\n");
    strText +=
        tr("大小：%1（%2）\n").arg(CSizeText::text(record.iFileSize), CSizeText::exact(record.iFileSize));
    strText += tr("创建时间：%1\n").arg(CTimeText::text(record.iCreationTime));
    strText += tr("修改时间：%1\n").arg(CTimeText::text(record.iLastWriteTime));
    strText += tr("访问时间：%1\n").arg(CTimeText::text(record.iLastAccessTime));
    if (!record.strFullMD5.isEmpty())
        strText += tr("MD5：%1\n").arg(record.strFullMD5);
    if (record.bLink)
        strText += tr("\n这是指向文件的链接，文件本身在别处。\n");
    if (!record.bLink && record.iNames > 1)
        strText += QLatin1Char('\n') + ResultModel::namesText(*pGroup, *pFile) + QLatin1Char('\n');
    if (pFile->bProtected)
        strText += tr("\n此文件位于受保护的目录中。\n");
    // A picture of the picture search: its size, and beside it its group's reference.
    const bool bBeside = pGroup->pReference && pGroup->pReference != pFile->pFileInfo;
    if (pFile->iWidth > 0)
        strText += tr("\n分辨率：%1 × %2\n").arg(pFile->iWidth).arg(pFile->iHeight);
    // Left out for a group without a reference and for the reference row itself, which would be
    // compared with its own picture.
    if (bBeside) {
        strText += tr("与右边的参照图片的差异：%1（越小越相似）\n参照图片：%2\n")
                       .arg(pFile->iDistance)
                       .arg(QDir::toNativeSeparators(pGroup->pReference->fullPath()));
    }
    m_pFacts->setPlainText(strText);
    m_strPreviewPath = record.fullPath();
    m_pPicture->setText(tr("正在载入预览……"));
    m_pPicture->show();
    emit requested(m_iRequest, m_strPreviewPath, kPictureSize);
    // Both workers share one thread, so this request waits until the picture's own load is done.
    if (bBeside) {
        m_strReferencePath = pGroup->pReference->fullPath();
        m_pReference->setText(tr("正在载入参照图片……"));
        m_pReference->show();
        emit referenceRequested(m_iReferenceRequest, m_strReferencePath, kPictureSize);
    }
}

void DetailsPane::clearPreview()
{
    m_strPreviewPath.clear();
    // The images go along with the labels, or the next resize would draw the old picture again
    // through fitPicture.
    m_shownImage = QImage();
    m_strReferencePath.clear();
    m_referenceImage = QImage();
    m_pReference->clear();
    m_pReference->hide();
    m_pPicture->clear();
    m_pText->clear();
    m_pText->hide();
    m_pPicture->show();
}

void DetailsPane::onLoaded(quint64 iRequest, const QImage& image, const QString& strText,
                           const QString& strNote)
{
    if (iRequest != m_iRequest)
        return; // for a row left since
    if (!image.isNull()) {
        m_shownImage = image;
        fitPicture();
    } else if (!strText.isNull()) {
        // The test above is isNull and not isEmpty, so an empty text that is not null still opens
        // the text view instead of the note.
        m_pPicture->hide();
        m_pText->setPlainText(strText);
        m_pText->show();
    } else {
        m_pPicture->setText(strNote);
    }
    emit previewShown();
}

void DetailsPane::onReferenceLoaded(quint64 iRequest, const QImage& image, const QString&,
                                    const QString& strNote)
{
    if (iRequest != m_iReferenceRequest || m_strReferencePath.isEmpty())
        return; // for a row left since
    m_referenceImage = image;
    if (image.isNull())
        m_pReference->setText(strNote);
    else
        fitPicture();
    // A row with a reference can therefore emit this twice, once for each picture.
    emit previewShown();
}

QString DetailsPane::factsText() const
{
    return m_pFacts->toPlainText();
}

void DetailsPane::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    fitPicture();
}

void DetailsPane::fitPicture()
{
    // Never larger than decoded, and all of it in view.
    auto fit = [](QLabel* pLabel, const QImage& image) {
        if (image.isNull())
            return;
        // A 640×480 image in a 300×400 label becomes 300×225; a 100×50 image is bounded to its own
        // size and stays as it is.
        const QSize room = pLabel->size().boundedTo(image.size());
        pLabel->setPixmap(
            QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    };
    fit(m_pPicture, m_shownImage);
    fit(m_pReference, m_referenceImage);
}
