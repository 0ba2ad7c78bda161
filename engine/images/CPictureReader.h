#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringView>

class CFileInfo;

// Reads a picture small: JPEG, PNG, WebP, GIF, BMP and TIFF through Qt's image plugins (a JPEG
// decoded at an eighth or a quarter of its size where that serves), HEIC and HEIF through
// libheif (its thumbnail where it has one), camera RAW files by their embedded preview through
// libraw; each turned upright as its orientation says. The file is read as the content
// comparison reads (CFileReader: only the recorded regular file, never past its size), whole,
// and decoded from memory.
class CPictureReader
{
public:
    enum Kind
    {
        NotPicture,
        QtFormat,
        Heif,
        Raw
    };
    // By the name's type (its suffix), case ignored.
    static Kind kindOf(QStringView type);

    struct Picture
    {
        QImage small;   // at least about 64 pixels a side where the picture has them
        int iWidth = 0; // the picture's own size, upright
        int iHeight = 0;
    };
    // False with the reason when the file cannot be read or decoded.
    static bool read(const CFileInfo& record, Picture& picture, QString* pError);
    static bool decode(const QByteArray& data, Kind kind, Picture& picture, QString* pError);
    // The largest file read (a RAW file is tens of MB; more is no picture to compare).
    static constexpr qint64 kMaxBytes = qint64(512) << 20;
};
