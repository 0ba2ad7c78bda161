#include "images/CPictureReader.h"

#include "content/CFileReader.h"
#include "record/CFileInfo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QTransform>

#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

namespace {
constexpr int kSmallSide = 64; // the small picture's shorter side, where the picture allows

QString text(const char* pText)
{
    return QCoreApplication::translate("CPictureReader", pText);
}

bool fail(QString* pError, const QString& strWhy)
{
    if (pError)
        *pError = strWhy;
    return false;
}

// A size with its shorter side kSmallSide, never larger than the size itself.
QSize smallSize(const QSize& size)
{
    const int iShorter = std::min(size.width(), size.height());
    if (iShorter <= kSmallSide)
        return size;
    return QSize(std::max(1, int(qint64(size.width()) * kSmallSide / iShorter)),
                 std::max(1, int(qint64(size.height()) * kSmallSide / iShorter)));
}

bool decodeQt(const QByteArray& data, CPictureReader::Picture& picture, QString* pError,
              QImageIOHandler::Transformations extra = QImageIOHandler::TransformationNone)
{
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Decoded small where the format can (a JPEG by its DCT scaling); the size is the one
    // before the orientation is applied.
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(smallSize(size));
    QImage image = reader.read();
    if (image.isNull())
        return fail(pError, reader.errorString());
    QSize full = size.isValid() ? size : image.size();
    const bool bTurned = (reader.transformation() | extra) & QImageIOHandler::TransformationRotate90;
    if (bTurned)
        full.transpose();
    if (extra != QImageIOHandler::TransformationNone) {
        QTransform turn;
        if (extra & QImageIOHandler::TransformationRotate90)
            turn.rotate(90);
        if (extra & QImageIOHandler::TransformationMirror)
            turn.scale(-1, 1);
        if (extra & QImageIOHandler::TransformationFlip)
            turn.scale(1, -1);
        image = image.transformed(turn);
    }
    picture.small =
        image.height() > 2 * kSmallSide && image.width() > 2 * kSmallSide
            ? image.scaled(smallSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : image;
    picture.iWidth = full.width();
    picture.iHeight = full.height();
    return true;
}

bool decodeHeif(const QByteArray& data, CPictureReader::Picture& picture, QString* pError)
{
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                  size_t(data.size()), nullptr);
    heif_image_handle* pPrimary = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context.get(), &pPrimary);
    if (error.code != heif_error_Ok)
        return fail(pError, QString::fromUtf8(error.message));
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> primary(pPrimary,
                                                                                   heif_image_handle_release);
    // Its size as shown: libheif applies the rotation and mirror the file records.
    picture.iWidth = heif_image_handle_get_width(pPrimary);
    picture.iHeight = heif_image_handle_get_height(pPrimary);
    // The thumbnail, where the file has one, serves as the small picture.
    heif_image_handle* pDecoded = pPrimary;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> thumbnail(
        nullptr, heif_image_handle_release);
    heif_item_id idThumbnail = 0;
    if (heif_image_handle_get_list_of_thumbnail_IDs(pPrimary, &idThumbnail, 1) == 1) {
        heif_image_handle* pThumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(pPrimary, idThumbnail, &pThumbnail).code == heif_error_Ok) {
            thumbnail.reset(pThumbnail);
            pDecoded = pThumbnail;
        }
    }
    heif_image* pImage = nullptr;
    error = heif_decode_image(pDecoded, &pImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok)
        return fail(pError, QString::fromUtf8(error.message));
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(pImage, heif_image_release);
    int iStride = 0;
    const uint8_t* pPlane = heif_image_get_plane_readonly(pImage, heif_channel_interleaved, &iStride);
    const int iWidth = heif_image_get_width(pImage, heif_channel_interleaved);
    const int iHeight = heif_image_get_height(pImage, heif_channel_interleaved);
    if (!pPlane || iWidth <= 0 || iHeight <= 0)
        return fail(pError, text("无法解码图片"));
    const QImage decoded(pPlane, iWidth, iHeight, iStride, QImage::Format_RGB888);
    picture.small =
        decoded.scaled(smallSize(decoded.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

bool decodeRaw(const QByteArray& data, CPictureReader::Picture& picture, QString* pError)
{
    std::unique_ptr<libraw_data_t, void (*)(libraw_data_t*)> raw(libraw_init(0), libraw_close);
    if (!raw)
        return fail(pError, text("内存不足。"));
    int iError = libraw_open_buffer(raw.get(), const_cast<char*>(data.constData()), size_t(data.size()));
    if (iError == LIBRAW_SUCCESS)
        iError = libraw_unpack_thumb(raw.get());
    if (iError != LIBRAW_SUCCESS)
        return fail(pError, QString::fromUtf8(libraw_strerror(iError)));
    libraw_processed_image_t* pThumb = libraw_dcraw_make_mem_thumb(raw.get(), &iError);
    if (!pThumb)
        return fail(pError, QString::fromUtf8(libraw_strerror(iError)));
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> thumb(
        pThumb, libraw_dcraw_clear_mem);
    // The camera's orientation: 3 half a turn, 5 a quarter turn left, 6 a quarter turn right.
    const int iFlip = raw->sizes.flip;
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    if (iFlip == 3)
        turn = QImageIOHandler::TransformationRotate180;
    else if (iFlip == 5)
        turn = QImageIOHandler::TransformationRotate270;
    else if (iFlip == 6)
        turn = QImageIOHandler::TransformationRotate90;
    if (pThumb->type == LIBRAW_IMAGE_JPEG) {
        if (!decodeQt(
                QByteArray::fromRawData(reinterpret_cast<const char*>(pThumb->data), int(pThumb->data_size)),
                picture, pError, turn))
            return false;
    } else if (pThumb->type == LIBRAW_IMAGE_BITMAP && pThumb->colors == 3 && pThumb->bits == 8) {
        const QImage bitmap(pThumb->data, pThumb->width, pThumb->height, 3 * pThumb->width,
                            QImage::Format_RGB888);
        QTransform transform;
        if (turn & QImageIOHandler::TransformationRotate90)
            transform.rotate(90);
        if (turn == QImageIOHandler::TransformationRotate180 ||
            turn == QImageIOHandler::TransformationRotate270)
            transform.rotate(180);
        picture.small = bitmap.transformed(transform).scaled(smallSize(bitmap.size()), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation);
    } else {
        return fail(pError, text("RAW 文件中没有可用的预览图"));
    }
    // The sensor's size, upright, rather than the preview's.
    const bool bTurned = iFlip == 5 || iFlip == 6;
    picture.iWidth = bTurned ? raw->sizes.height : raw->sizes.width;
    picture.iHeight = bTurned ? raw->sizes.width : raw->sizes.height;
    return true;
}
} // namespace

CPictureReader::Kind CPictureReader::kindOf(QStringView type)
{
    static const char* const kQt[] = {"jpg",  "jpeg", "jpe", "jfif", "png",
                                      "webp", "gif",  "bmp", "tif",  "tiff"};
    static const char* const kHeif[] = {"heic", "heif", "hif", "avif"};
    static const char* const kRaw[] = {"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng", "orf",
                                       "rw2", "raf", "pef", "srw", "x3f", "3fr", "erf", "kdc", "mrw", "iiq"};
    for (const char* pType : kQt) {
        if (type.compare(QLatin1String(pType), Qt::CaseInsensitive) == 0)
            return QtFormat;
    }
    for (const char* pType : kHeif) {
        if (type.compare(QLatin1String(pType), Qt::CaseInsensitive) == 0)
            return Heif;
    }
    for (const char* pType : kRaw) {
        if (type.compare(QLatin1String(pType), Qt::CaseInsensitive) == 0)
            return Raw;
    }
    return NotPicture;
}

bool CPictureReader::decode(const QByteArray& data, Kind kind, Picture& picture, QString* pError)
{
    switch (kind) {
    case QtFormat:
        return decodeQt(data, picture, pError);
    case Heif:
        return decodeHeif(data, picture, pError);
    case Raw:
        return decodeRaw(data, picture, pError);
    case NotPicture:
        break;
    }
    return fail(pError, text("不是图片"));
}

bool CPictureReader::read(const CFileInfo& record, Picture& picture, QString* pError)
{
    const Kind kind = kindOf(record.fileType());
    if (kind == NotPicture)
        return fail(pError, text("不是图片"));
    if (record.iFileSize <= 0 || record.iFileSize > kMaxBytes)
        return fail(pError, text("图片文件太大"));
    CFileReader reader;
    if (!reader.open(record))
        return fail(pError, text("无法读取，或查找中已被修改"));
    QByteArray data(qsizetype(record.iFileSize), Qt::Uninitialized);
    const qint64 iRead = reader.read(data.data(), record.iFileSize, 0);
    if (iRead != record.iFileSize)
        return fail(pError, text("无法读取，或查找中已被修改"));
    return decode(data, kind, picture, pError);
}
