// The picture search on pictures the tests draw: which variants of a picture it finds and which
// other pictures it leaves apart, every format it reads, the orientation a JPEG records, the
// rule that no chain joins unlike pictures, and a second search that decodes nothing.

#include "EngineSearch.h"
#include "TestFiles.h"
#include "actions/CActionPlan.h"
#include "images/CPictureGroups.h"
#include "images/CPictureHash.h"
#include "images/CPictureReader.h"
#include "search/CFileCache.h"

#include <SQLiteCpp/Database.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>

#include <cstring>

using namespace TestFiles;

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void variantsFoundOthersApart_data();
    void variantsFoundOthersApart();
    void formatsRead_data();
    void formatsRead();
    void heicRead();
    void rawPreviewRead_data();
    void rawPreviewRead();
    void orientationApplied();
    void noChains();
    void secondSearchDecodesNothing();
    void alikePicturesActedOn();
};

namespace {
// A picture with a photograph's kind of content: a gradient sky, and shapes of many colours and
// sizes, the same for the same seed.
QImage drawn(int iSeed, int iWidth = 800, int iHeight = 600)
{
    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    QRandomGenerator generator{quint32(iSeed)};
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, iHeight);
    sky.setColorAt(0, QColor::fromHsv(generator.bounded(360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(generator.bounded(360), 160, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(generator.bounded(360), 60 + generator.bounded(190),
                                         40 + generator.bounded(215)));
        const int iSize = 20 + generator.bounded(iWidth / 3);
        const QRect rect(generator.bounded(iWidth) - iSize / 2, generator.bounded(iHeight) - iSize / 2, iSize,
                         iSize * (50 + generator.bounded(100)) / 100);
        if (i % 2)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    return image;
}

// Qt writes no GIF: the test does, uncompressed (each pixel its own code, the table cleared
// before it grows), in a palette of 6 levels of each colour.
bool saveGif(const QImage& image, const QString& strFile)
{
    QByteArray gif("GIF89a");
    auto word = [&gif](int i) {
        gif += char(i & 0xff);
        gif += char(i >> 8);
    };
    word(image.width());
    word(image.height());
    gif += char(0xf7); // a global table of 256 colours
    gif += char(0);
    gif += char(0);
    for (int i = 0; i < 256; ++i) {
        const int c = i < 216 ? i : 0;
        gif += char(c / 36 * 51);
        gif += char(c / 6 % 6 * 51);
        gif += char(c % 6 * 51);
    }
    gif += ',';
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    gif += char(0);
    gif += char(8); // the smallest code size: codes of 9 bits
    QByteArray codes;
    quint32 iBits = 0;
    int iCount = 0;
    auto put = [&](int iCode) {
        iBits |= quint32(iCode) << iCount;
        iCount += 9;
        while (iCount >= 8) {
            codes += char(iBits & 0xff);
            iBits >>= 8;
            iCount -= 8;
        }
    };
    int iSinceClear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (iSinceClear == 0)
                put(256);
            const QRgb rgb = image.pixel(x, y);
            put((qRed(rgb) + 25) / 51 * 36 + (qGreen(rgb) + 25) / 51 * 6 + (qBlue(rgb) + 25) / 51);
            iSinceClear = (iSinceClear + 1) % 250;
        }
    }
    put(257);
    if (iCount > 0)
        codes += char(iBits & 0xff);
    for (int i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += ';';
    QFile file(strFile);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

bool save(const QImage& image, const QString& strFile, int iQuality)
{
    if (strFile.endsWith(".gif"))
        return saveGif(image, strFile);
    return image.save(strFile, nullptr, iQuality);
}

// A picture's fingerprint as the search makes it: 32 by 32 pixels, then the hash.
CPictureHash hashOf(const QImage& image)
{
    const QImage small = image.convertToFormat(QImage::Format_RGB32)
                             .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    quint32 pixels[32 * 32];
    for (int y = 0; y < 32; ++y)
        std::memcpy(pixels + 32 * y, small.constScanLine(y), 32 * sizeof(quint32));
    return CPictureHash::of(pixels);
}

CCfg pictureCfg(const QString& strFolder, int iLevel = 1, bool bTurns = false)
{
    CCfg cfg;
    cfg.listFindPath = {strFolder};
    cfg.bFindSimilarPictures = true;
    cfg.iPictureLevel = iLevel;
    cfg.bPictureTurns = bTurns;
    return cfg;
}

// The groups as sorted lists of names.
QStringList groupsOf(const QList<CPictureGroup>& listGroups)
{
    QStringList listLines;
    for (const CPictureGroup& group : listGroups) {
        QStringList listNames;
        for (const CPictureGroup::Member& member : group.listMembers)
            listNames.append(member.pFileInfo->strFileName);
        listNames.sort();
        listLines.append(listNames.join(' '));
    }
    listLines.sort();
    return listLines;
}
} // namespace

void TestPictures::variantsFoundOthersApart_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("alike");
    for (const char* pVariant : {"half size", "quarter size", "jpeg quality 50", "png", "webp", "bmp", "tiff",
                                 "gif", "crop 5 %", "brighter", "more contrast", "stamp"})
        QTest::newRow(pVariant) << QString(pVariant) << true;
    QTest::newRow("another picture") << "another" << false;
    QTest::newRow("the same shapes in other colours") << "recoloured" << false;
    QTest::newRow("a quarter turn, without turns") << "turned" << false;
}

void TestPictures::variantsFoundOthersApart()
{
    // At the default level, a picture and one variant of it: one group, or none.
    QFETCH(QString, variant);
    QFETCH(bool, alike);
    QTemporaryDir dir;
    const QImage base = drawn(7);
    QVERIFY(base.save(dir.filePath("base.jpg"), "JPEG", 92));
    QImage image = base;
    QString strSuffix = "jpg";
    int iQuality = 90;
    if (variant == "half size") {
        image = base.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (variant == "quarter size") {
        image = base.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (variant == "jpeg quality 50") {
        iQuality = 50;
    } else if (variant == "png" || variant == "webp" || variant == "bmp" || variant == "tiff" ||
               variant == "gif") {
        strSuffix = variant;
    } else if (variant == "crop 5 %") {
        image = base.copy(10, 8, 780, 584);
    } else if (variant == "brighter" || variant == "more contrast") {
        for (int y = 0; y < image.height(); ++y) {
            QRgb* pRow = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                auto change = [&](int c) {
                    return qBound(0, variant == "brighter" ? c * 11 / 10 : (c - 128) * 12 / 10 + 128, 255);
                };
                pRow[x] = qRgb(change(qRed(pRow[x])), change(qGreen(pRow[x])), change(qBlue(pRow[x])));
            }
        }
    } else if (variant == "stamp") {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawText(QRect(600, 560, 190, 30), Qt::AlignRight, "© 2026 twinsift");
    } else if (variant == "another") {
        image = drawn(8);
    } else if (variant == "recoloured") {
        image = base;
        image.invertPixels();
    } else if (variant == "turned") {
        image = base.transformed(QTransform().rotate(90));
    }
    const QString strVariant = dir.filePath("variant." + strSuffix);
    QVERIFY(save(image, strVariant, strSuffix == "jpg" || strSuffix == "webp" ? iQuality : -1));
    Search search(pictureCfg(dir.path()));
    QCOMPARE(search.cache.pictureCount(), 2);
    QCOMPARE(groupsOf(search.cache.pictureGroups()),
             alike ? QStringList{"base.jpg variant." + strSuffix} : QStringList());
}

void TestPictures::formatsRead_data()
{
    QTest::addColumn<QString>("format");
    for (const char* pFormat : {"jpg", "png", "webp", "gif", "bmp", "tiff"})
        QTest::newRow(pFormat) << QString(pFormat);
}

void TestPictures::formatsRead()
{
    // Each read at its own size, small enough for the fingerprint, and alike with the original.
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QImage image = drawn(3, 640, 480);
    const QString strFile = dir.filePath("p." + format);
    QVERIFY2(save(image, strFile, 95), qPrintable(format));
    CPictureReader::Picture picture;
    QString strError;
    QVERIFY2(CPictureReader::decode(readFile(strFile), CPictureReader::kindOf(format), picture, &strError),
             qPrintable(strError));
    QCOMPARE(QSize(picture.iWidth, picture.iHeight), QSize(640, 480));
    QVERIFY(CPictureHash::likeness(CPictureHash::of(picture.pixels), hashOf(image)) > 0.95);
}

void TestPictures::heicRead()
{
    // A HEIC the test writes with libheif's own encoder.
    heif_encoder* pEncoder = nullptr;
    heif_context* pContext = heif_context_alloc();
    if (heif_context_get_encoder_for_format(pContext, heif_compression_HEVC, &pEncoder).code !=
        heif_error_Ok) {
        heif_context_free(pContext);
        QSKIP("libheif has no HEVC encoder here to write a HEIC with");
    }
    const QImage image = drawn(5, 320, 240).convertToFormat(QImage::Format_RGB888);
    heif_image* pImage = nullptr;
    QCOMPARE(heif_image_create(320, 240, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &pImage).code,
             heif_error_Ok);
    QCOMPARE(heif_image_add_plane(pImage, heif_channel_interleaved, 320, 240, 8).code, heif_error_Ok);
    int iStride = 0;
    uint8_t* pPlane = heif_image_get_plane(pImage, heif_channel_interleaved, &iStride);
    for (int y = 0; y < 240; ++y)
        std::memcpy(pPlane + y * iStride, image.constScanLine(y), 320 * 3);
    heif_encoder_set_lossy_quality(pEncoder, 90);
    QCOMPARE(heif_context_encode_image(pContext, pImage, pEncoder, nullptr, nullptr).code, heif_error_Ok);
    QTemporaryDir dir;
    const QString strFile = dir.filePath("p.heic");
    QCOMPARE(heif_context_write_to_file(pContext, QFile::encodeName(strFile).constData()).code,
             heif_error_Ok);
    heif_encoder_release(pEncoder);
    heif_image_release(pImage);
    heif_context_free(pContext);

    CPictureReader::Picture picture;
    QString strError;
    QVERIFY2(CPictureReader::decode(readFile(strFile), CPictureReader::Heif, picture, &strError),
             qPrintable(strError));
    QCOMPARE(QSize(picture.iWidth, picture.iHeight), QSize(320, 240));
    QVERIFY(CPictureHash::likeness(CPictureHash::of(picture.pixels), hashOf(image)) > 0.95);
}

namespace {
// A DNG the test writes: a sensor of zeros 64 pixels wide and 48 high (the least a RAW reader
// takes) and, in the first directory, jpeg as its preview, as cameras store theirs, with the
// orientation the camera recorded (the EXIF values: 1 upright, 3 half a turn, 6 and 8 quarter
// turns right and left).
QByteArray dngWith(const QByteArray& jpeg, int iOrientation = 1)
{
    const int iWide = 64;
    const int iHigh = 48;
    const QByteArray make("Canon", 6);
    const QByteArray model("TestCam", 8);
    struct Tag
    {
        quint16 iTag;
        quint16 iType; // 1 byte, 2 text, 3 short, 4 long
        quint32 iCount;
        quint32 iValue; // or up to four bytes of the value itself
    };
    const int iFirst = 8;
    const int iFirstTags = 9;
    const int iSecond = iFirst + 2 + iFirstTags * 12 + 4;
    const int iSecondTags = 12;
    const int iData = iSecond + 2 + iSecondTags * 12 + 4;
    const int iMake = iData;
    const int iModel = iMake + int(make.size());
    const int iJpeg = iModel + int(model.size());
    const int iRaw = iJpeg + int(jpeg.size());
    auto bytes = [](quint8 a, quint8 b, quint8 c, quint8 d) {
        return quint32(a | b << 8 | c << 16 | d << 24);
    };
    const QList<Tag> first = {{254, 4, 1, 1},
                              {271, 2, quint32(make.size()), quint32(iMake)},
                              {272, 2, quint32(model.size()), quint32(iModel)},
                              {274, 3, 1, quint32(iOrientation)},
                              {330, 4, 1, quint32(iSecond)},
                              {513, 4, 1, quint32(iJpeg)},
                              {514, 4, 1, quint32(jpeg.size())},
                              {50706, 1, 4, bytes(1, 4, 0, 0)},
                              {50707, 1, 4, bytes(1, 1, 0, 0)}};
    const QList<Tag> second = {{254, 4, 1, 0},
                               {256, 4, 1, quint32(iWide)},
                               {257, 4, 1, quint32(iHigh)},
                               {258, 3, 1, 16},
                               {259, 3, 1, 1},
                               {262, 3, 1, 32803},
                               {273, 4, 1, quint32(iRaw)},
                               {277, 3, 1, 1},
                               {278, 4, 1, quint32(iHigh)},
                               {279, 4, 1, quint32(iWide * iHigh * 2)},
                               {33421, 3, 2, bytes(2, 0, 2, 0)},
                               {33422, 1, 4, bytes(0, 1, 1, 2)}};
    QByteArray dng("II*\0", 4);
    auto put32 = [&dng](quint32 i) { dng.append(reinterpret_cast<const char*>(&i), 4); };
    auto put16 = [&dng](quint16 i) { dng.append(reinterpret_cast<const char*>(&i), 2); };
    put32(quint32(iFirst));
    for (const QList<Tag>* pTags : {&first, &second}) {
        put16(quint16(pTags->size()));
        for (const Tag& tag : *pTags) {
            put16(tag.iTag);
            put16(tag.iType);
            put32(tag.iCount);
            put32(tag.iValue);
        }
        put32(0);
    }
    return dng + make + model + jpeg + QByteArray(iWide * iHigh * 2, '\0');
}
} // namespace

void TestPictures::rawPreviewRead_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("degrees"); // the turn that makes the preview upright
    QTest::newRow("upright") << 1 << 0;
    QTest::newRow("half a turn") << 3 << 180;
    QTest::newRow("a quarter turn right") << 6 << 90;
    QTest::newRow("a quarter turn left") << 8 << 270;
}

void TestPictures::rawPreviewRead()
{
    // A camera's RAW file is read by the preview it carries, through libraw, turned as the
    // camera recorded it was held, its size the sensor's as shown.
    QFETCH(int, orientation);
    QFETCH(int, degrees);
    const QImage preview = drawn(13, 320, 240);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(preview.save(&buffer, "JPEG", 92));
    CPictureReader::Picture picture;
    QString strError;
    QVERIFY2(CPictureReader::decode(dngWith(jpeg, orientation), CPictureReader::Raw, picture, &strError),
             qPrintable(strError));
    QCOMPARE(QSize(picture.iWidth, picture.iHeight), degrees % 180 ? QSize(48, 64) : QSize(64, 48));
    const QImage upright = preview.transformed(QTransform().rotate(degrees));
    QVERIFY(CPictureHash::likeness(CPictureHash::of(picture.pixels), hashOf(upright)) > 0.95);
    if (degrees != 0) // and not merely alike with the preview as stored
        QVERIFY(CPictureHash::likeness(CPictureHash::of(picture.pixels), hashOf(preview)) < 0.8);
    // Not a RAW file: said, not decoded.
    QVERIFY(!CPictureReader::decode(jpeg, CPictureReader::Raw, picture, &strError));
    QVERIFY(!strError.isEmpty());
}

void TestPictures::orientationApplied()
{
    // A JPEG that says it is to be shown turned: read upright, its size as shown, and alike with
    // a copy turned in its pixels (without the turns option).
    QTemporaryDir dir;
    const QImage image = drawn(11, 600, 400);
    QImageWriter writer(dir.filePath("tagged.jpg"));
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(image));
    QVERIFY(image.transformed(QTransform().rotate(90)).save(dir.filePath("turned.jpg"), "JPEG", 92));
    CPictureReader::Picture picture;
    QVERIFY(CPictureReader::decode(readFile(dir.filePath("tagged.jpg")), CPictureReader::QtFormat, picture,
                                   nullptr));
    QCOMPARE(QSize(picture.iWidth, picture.iHeight), QSize(400, 600));
    Search search(pictureCfg(dir.path()));
    QCOMPARE(groupsOf(search.cache.pictureGroups()), QStringList{"tagged.jpg turned.jpg"});
}

void TestPictures::noChains()
{
    // a and b alike, b and c alike, a and c not: a, with the most pixels, takes b; c stays
    // alone rather than joining through b. With b the largest, it takes both.
    CPictureHash a;
    for (int i = 0; i < CPictureHash::kBits; ++i)
        a.coefficients[size_t(i)] = qint8(i % 2 ? 40 + i : -40 - i);
    auto negated = [](CPictureHash hash, int iFrom, int iCount) {
        for (int i = iFrom; i < iFrom + iCount; ++i)
            hash.coefficients[size_t(i)] = qint8(-hash.coefficients[size_t(i)]);
        return hash;
    };
    auto bits = [](CPictureHash hash) {
        hash.iBits = 0;
        for (int i = 0; i < CPictureHash::kBits; ++i)
            hash.iBits |= quint64(hash.coefficients[size_t(i)] > 0) << i;
        return hash;
    };
    a = bits(a);
    const CPictureHash b = bits(negated(a, 0, 6));
    const CPictureHash c = bits(negated(b, 20, 6));
    QCOMPARE(CPictureHash::distance(a.iBits, c.iBits), 12);
    CPictureGroups::Settings settings;
    settings.iMaxBits = 8;
    settings.fMinLikeness = 0.0;
    settings.iMaxColour = 255;
    std::vector<CFileInfo> records(3);
    const char* const kNames[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        records[size_t(i)].strFilePath = "/p";
        records[size_t(i)].strFileName = kNames[i];
        records[size_t(i)].iFileSize = 100;
    }
    auto picture = [&](int i, const CPictureHash& hash, int iSide) {
        return CPictureGroups::Picture{&records[size_t(i)], hash, iSide, iSide};
    };
    QCOMPARE(groupsOf(CPictureGroups::group({picture(0, a, 300), picture(1, b, 200), picture(2, c, 100)},
                                            settings)),
             QStringList{"a b"});
    QCOMPARE(groupsOf(CPictureGroups::group({picture(0, a, 200), picture(1, b, 300), picture(2, c, 100)},
                                            settings)),
             QStringList{"a b c"});
}

void TestPictures::secondSearchDecodesNothing()
{
    // The fingerprints go to the cache (files older than the writeback window); a second search
    // of the same pictures takes every one from there, and a picture changed since is read again.
    // Fingerprints of another make (a cache without its mark) are made again.
    QTemporaryDir dir;
    const QString r = dir.path() + "/pictures";
    QDir().mkpath(r);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(drawn(20 + i).save(r + QString("/p%1.jpg").arg(i), "JPEG", 90));
        QVERIFY(drawn(20 + i).scaled(400, 300).save(r + QString("/p%1-small.png").arg(i)));
    }
    for (const QString& strName : QDir(r).entryList(QDir::Files))
        QVERIFY(setTimes(r + '/' + strName, 1500000000, 1500000000));
    const QString strCache = dir.filePath("cache/digests.db");
    QDir().mkpath(dir.filePath("cache"));
    QVERIFY(
        QFile::setPermissions(dir.filePath("cache"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    auto searchWithCache = [&](int* pHits) {
        CFileCache cache;
        cache.open();
        cache.setPictureCacheFile(strCache);
        cache.setDigestCacheFile(strCache, 0);
        cache.find(pictureCfg(r));
        *pHits = cache.pictureCacheHits();
        return groupsOf(cache.pictureGroups());
    };
    int iHits = -1;
    const QStringList first = searchWithCache(&iHits);
    QCOMPARE(first.size(), 4);
    QCOMPARE(iHits, 0);
    QCOMPARE(searchWithCache(&iHits), first);
    QCOMPARE(iHits, 8);
    QVERIFY(drawn(99).save(r + "/p0.jpg", "JPEG", 90)); // another picture under that name
    QCOMPARE(searchWithCache(&iHits).size(), 3);
    QCOMPARE(iHits, 7);
    {
        SQLite::Database database(strCache.toStdString(), SQLite::OPEN_READWRITE);
        database.exec("DELETE FROM Meta WHERE Key = 'PictureFormat'");
    }
    QCOMPARE(searchWithCache(&iHits).size(), 3);
    QCOMPARE(iHits, 0);
    QCOMPARE(searchWithCache(&iHits).size(), 3);
    QCOMPARE(iHits, 8);
}

void TestPictures::alikePicturesActedOn()
{
    // A group of pictures alike: a delete rests on the reference being there and unchanged, not
    // on equal bytes (they differ); a group all ticked keeps its reference; nothing is linked.
    QTemporaryDir dir;
    QVERIFY(drawn(31).save(dir.filePath("large.jpg"), "JPEG", 92));
    QVERIFY(drawn(31)
                .scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(dir.filePath("small.png")));
    QVERIFY(drawn(32).scaled(200, 150).save(dir.filePath("other small.png")));
    QVERIFY(drawn(32).save(dir.filePath("other.jpg"), "JPEG", 92));
    Search search(pictureCfg(dir.path()));
    const QList<CPictureGroup>& listGroups = search.cache.pictureGroups();
    QCOMPARE(listGroups.size(), 2);
    auto planOf = [&](CFileAction::Kind kind, bool bAlike, const QList<QStringList>& listTicked) {
        auto pPlan = std::make_unique<CActionPlan>(kind);
        pPlan->setAlike(bAlike);
        for (int g = 0; g < listGroups.size(); ++g) {
            QList<CActionPlan::Member> listMembers;
            for (const CPictureGroup::Member& member : listGroups[g].listMembers)
                listMembers.append(
                    {member.pFileInfo, listTicked.value(g).contains(member.pFileInfo->strFileName)});
            pPlan->addGroup(listMembers);
        }
        pPlan->build();
        return pPlan;
    };
    // Without the mark a delete compares bytes, and refuses: the files differ.
    const CActionReport refused = runPlan(*planOf(CFileAction::Delete, false, {{"small.png"}, {}}));
    QCOMPARE(refused.doneCount(), 0);
    QVERIFY(QFile::exists(dir.filePath("small.png")));
    // Nothing alike is linked or shared.
    QVERIFY(planOf(CFileAction::HardLink, true, {{"small.png"}, {"other small.png"}})->steps().isEmpty());
    // With it: the small one goes; in the group all ticked the reference stays.
    const CActionReport done =
        runPlan(*planOf(CFileAction::Delete, true, {{"small.png"}, {"other.jpg", "other small.png"}}));
    QCOMPARE(done.doneCount(), 2);
    QVERIFY(!QFile::exists(dir.filePath("small.png")));
    QVERIFY(!QFile::exists(dir.filePath("other small.png")));
    QVERIFY(QFile::exists(dir.filePath("large.jpg")));
    QVERIFY(QFile::exists(dir.filePath("other.jpg")));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
