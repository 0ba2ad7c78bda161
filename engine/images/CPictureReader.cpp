/*
 * Turns a recorded file into a small picture by way of a plug-in library found at run time. read()
 * judges the type and the recorded size before it opens the file, fills one buffer with all of it
 * and passes that to decode(), which calls the function the plug-in exports. decode() and
 * available() both go through plugin(), whose single result, a function or an error text, serves
 * all threads. A failure returns false, with the reason in *pError where the caller gave one.
 */
#include "images/CPictureReader.h"

#include "base/CPath.h"
#include "content/CFileReader.h"
#include "record/CFileInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace {
// Looked up under the class's name as context, since these free functions have no tr(); a text
// without a translation comes back unchanged.
QString text(const char* pText)
{
    return QCoreApplication::translate("CPictureReader", pText);
}

// Returns false in every case, so that a caller can set the reason and leave in one statement;
// with a null pError the reason is dropped.
bool fail(QString* pError, const QString& strWhy)
{
    if (pError)
        *pError = strWhy;
    return false;
}

// Once loading has run, either decode is set or strError says why it is not.
struct Plugin
{
    TwinsiftDecodePicture decode = nullptr;
    QString strError;
};

// Loaded once, by the first thread that needs it (the search's, before its threads decode; the
// window's own before a picture search), and prepared there; never unloaded.
const Plugin& plugin()
{
    static Plugin s_plugin;
    static std::once_flag s_once;
    // Threads arriving while the first one loads wait here, so none sees a half-filled s_plugin.
    std::call_once(s_once, [] {
        const QString strFolder = CPath::programFolder();
        QStringList listTried;
        for (const QString& strPlace : {strFolder + QStringLiteral("/../lib/twinsift"), strFolder}) {
            // QLibrary adds the platform's own suffix to the name. Its destructor does not unload
            // the library, so the function pointer outlives this object.
            QLibrary library(QFileInfo(strPlace).absoluteFilePath() + QStringLiteral("/twinsift-pictures"));
            if (library.load()) {
                s_plugin.decode =
                    reinterpret_cast<TwinsiftDecodePicture>(library.resolve(TWINSIFT_DECODE_PICTURE));
                const auto prepare =
                    reinterpret_cast<TwinsiftPreparePictures>(library.resolve(TWINSIFT_PREPARE_PICTURES));
                // Both functions must be there: a library with only one of them counts as not
                // found, and the next folder is tried.
                if (s_plugin.decode && prepare) {
                    prepare();
                    return;
                }
                // A decode left set here would make available() report a plug-in that was never
                // prepared.
                s_plugin.decode = nullptr;
            }
            listTried.append(library.errorString());
        }
        s_plugin.strError =
            text("无法读取图片：缺少图片组件（%1）").arg(listTried.join(QStringLiteral("；")));
    });
    return s_plugin;
}
} // namespace

// Expects the suffix without its dot: "JPG" gives QtFormat, while ".jpg" and an empty suffix give
// NotPicture.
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

bool CPictureReader::available(QString* pError)
{
    const Plugin& loaded = plugin();
    return loaded.decode || fail(pError, loaded.strError);
}

bool CPictureReader::decode(const QByteArray& data, Kind kind, Picture& picture, QString* pError)
{
    const Plugin& loaded = plugin();
    if (!loaded.decode)
        return fail(pError, loaded.strError);
    // Zeroed, so that it reads as an empty text if the plug-in fails without writing a reason.
    char error[256] = {};
    if (loaded.decode(data.constData(), data.size(), int(kind), &picture, error, int(sizeof error)))
        return true;
    return fail(pError, QString::fromUtf8(error));
}

bool CPictureReader::read(const CFileInfo& record, Picture& picture, QString* pError)
{
    const Kind kind = kindOf(record.fileType());
    if (kind == NotPicture)
        return fail(pError, text("不是图片"));
    // Checked before the allocation below, which it bounds: 512 << 20 is 536,870,912 bytes, and a
    // file of exactly that size still passes.
    if (record.iFileSize <= 0 || record.iFileSize > kMaxBytes)
        return fail(pError, text("图片文件太大"));
    CFileReader reader;
    if (!reader.open(record))
        return fail(pError, text("无法读取，或查找中已被修改"));
    QByteArray data(qsizetype(record.iFileSize), Qt::Uninitialized);
    // The buffer starts uninitialized, so a short read must fail here or the decoder would be
    // given bytes that never came from the file.
    if (reader.read(data.data(), record.iFileSize, 0) != record.iFileSize)
        return fail(pError, text("无法读取，或查找中已被修改"));
    return decode(data, kind, picture, pError);
}
