// The picture plug-in: JPEG, PNG, WebP, GIF, BMP and TIFF through Qt's image plugins (a JPEG
// decoded at an eighth or a quarter of its size where that serves), HEIC and HEIF through libheif
// (its thumbnail where it has one), camera RAW files by their embedded preview through libraw;
// each turned upright as its orientation says, then made 32 by 32 pixels.

#include "images/CPictureDecoding.h"
#include "images/CPictureReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTransform>

#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace {
// A picture decoded: small (at least kSmallSide pixels a side where it has them), and its size.
struct Decoded
{
    QImage small;
    int iWidth = 0;
    int iHeight = 0;
};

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

// pForced: the turn to apply in place of the one the picture's own EXIF records (a RAW file's
// preview, turned as the RAW file says).
bool decodeQt(const QByteArray& data, Decoded& picture, QString* pError,
              const QImageIOHandler::Transformations* pForced = nullptr)
{
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(!pForced);
    const QImageIOHandler::Transformations extra = pForced ? *pForced : QImageIOHandler::TransformationNone;
    const QSize size = reader.size();
    // Decoded small where the format can (a JPEG by its DCT scaling); the size is the one
    // before the orientation is applied.
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(smallSize(size));
    QImage image = reader.read();
    if (image.isNull())
        return fail(pError, reader.errorString());
    QSize full = size.isValid() ? size : image.size();
    const bool bTurned =
        (pForced ? extra : reader.transformation()) & QImageIOHandler::TransformationRotate90;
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

bool decodeHeif(const QByteArray& data, Decoded& picture, QString* pError)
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

bool decodeRaw(const QByteArray& data, Decoded& picture, QString* pError)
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
        // libraw writes the orientation into the preview's EXIF as well: the turn is applied
        // once, from the RAW file's own.
        if (!decodeQt(
                QByteArray::fromRawData(reinterpret_cast<const char*>(pThumb->data), int(pThumb->data_size)),
                picture, pError, &turn))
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

bool decodeAny(const QByteArray& data, int iKind, Decoded& picture, QString* pError)
{
    switch (iKind) {
    case CPictureReader::QtFormat:
        return decodeQt(data, picture, pError);
    case CPictureReader::Heif:
        return decodeHeif(data, picture, pError);
    case CPictureReader::Raw:
        return decodeRaw(data, picture, pError);
    default:
        return fail(pError, text("不是图片"));
    }
}
} // namespace

extern "C" Q_DECL_EXPORT void twinsift_prepare_pictures()
{
    // What the image plugins note (libpng's "known incorrect sRGB profile", a bad CRC in an
    // ancillary chunk) would be said on stderr for every such picture, and many photographs of
    // a collection have something of the kind. A picture that cannot be read is reported by
    // the search itself, with the reader's own reason.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio=false"));
    // A handler of each format made once: its plugin is loaded and instantiated here.
    for (const char* pFormat : {"jpeg", "png", "webp", "gif", "bmp", "tiff"}) {
        QByteArray empty;
        QBuffer buffer(&empty);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, pFormat);
        reader.canRead();
    }
}

extern "C" Q_DECL_EXPORT bool twinsift_decode_picture(const char* pData, int64_t iSize, int iKind,
                                                      TwinsiftDecodedPicture* pOut, char* pError,
                                                      int iErrorSize)
{
    Decoded picture;
    QString strError;
    bool bDone = false;
    try {
        bDone = decodeAny(QByteArray::fromRawData(pData, qsizetype(iSize)), iKind, picture, &strError);
    } catch (const std::exception&) {
        strError = text("内存不足。");
    }
    if (bDone) {
        const QImage small = picture.small.convertToFormat(QImage::Format_RGB32)
                                 .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < 32; ++y)
            std::memcpy(pOut->pixels + 32 * y, small.constScanLine(y), 32 * sizeof(uint32_t));
        pOut->iWidth = picture.iWidth;
        pOut->iHeight = picture.iHeight;
        return true;
    }
    const QByteArray error = strError.toUtf8().left(qMax(0, iErrorSize - 1));
    if (iErrorSize > 0) {
        std::memcpy(pError, error.constData(), size_t(error.size()));
        pError[error.size()] = 0;
    }
    return false;
}
