#include "PreviewWorker.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace {
const qint64 kTextBytes = 4096;
const int kTextLines = 40;
} // namespace

PreviewWorker::Preview PreviewWorker::make(const QString& strPath, const QSize& maxSize)
{
    Preview preview;
    // A regular file only: whatever took its name since the search (a pipe) would wait for ever.
    const QFileInfo info(strPath);
    if (!info.isFile()) {
        preview.strNote = tr("文件已不在原处。");
        return preview;
    }
    // What the file is by its name and first bytes: a picture reader alone takes some other
    // files for pictures of a loose format.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(strPath);
    QImageReader reader(strPath);
    reader.setAutoTransform(true); // turned as the camera said
    if (type.name().startsWith(QLatin1String("image/")) && !reader.format().isEmpty()) {
        const QSize size = reader.size();
        // Decoded at the size shown: a JPEG's decoder then skips most of the work.
        if (size.isValid() && (size.width() > maxSize.width() || size.height() > maxSize.height()))
            reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio));
        preview.image = reader.read();
        if (!preview.image.isNull()) {
            if (preview.image.width() > maxSize.width() || preview.image.height() > maxSize.height())
                preview.image = preview.image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return preview;
        }
        preview.strNote = tr("无法显示这张图片：%1").arg(reader.errorString());
        return preview;
    }
    if (!type.inherits(QStringLiteral("text/plain"))) {
        preview.strNote = tr("没有预览（%1）。").arg(type.comment());
        return preview;
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        preview.strNote = tr("无法读取：%1").arg(file.errorString());
        return preview;
    }
    const QByteArray bytes = file.read(kTextBytes);
    const QStringList listLines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    preview.strText = listLines.mid(0, kTextLines).join(QLatin1Char('\n'));
    return preview;
}

void PreviewWorker::load(quint64 iRequest, const QString& strPath, const QSize& maxSize)
{
    if (iRequest < m_iLatest.load())
        return; // overtaken before it began
    const Preview preview = make(strPath, maxSize);
    emit loaded(iRequest, preview.image, preview.strText, preview.strNote);
}
