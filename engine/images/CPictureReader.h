#pragma once

#include "images/CPictureDecoding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

class CFileInfo;

// Reads a picture small: the file read as the content comparison reads (CFileReader: only the
// recorded regular file, never past its size), whole, and decoded from memory by the picture
// plug-in (CPictureDecoding.h), loaded the first time from the folder lib/twinsift beside the
// program's own folder (where the build and the package put it). Without the plug-in the
// picture search says why and reads nothing.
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

    using Picture = TwinsiftDecodedPicture;
    // False with the reason when the file cannot be read or decoded.
    static bool read(const CFileInfo& record, Picture& picture, QString* pError);
    static bool decode(const QByteArray& data, Kind kind, Picture& picture, QString* pError);
    // Whether the plug-in is there; why not in *pError. Loads and prepares it on the calling
    // thread the first time.
    static bool available(QString* pError = nullptr);
    // The largest file read (a RAW file is tens of MB; more is no picture to compare).
    static constexpr qint64 kMaxBytes = qint64(512) << 20;
};
