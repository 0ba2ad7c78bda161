// Draws the program's picture as PNG icons of the given sizes, for the desktop's icon theme:
//   make-icons OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/com.kelvra.twinsift.png
// The drawing is the one resources/make-images.sh makes at 64 x 64 (and resources/desktop/
// twinsift.svg holds), scaled, so that every size is sharp.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {
QImage drawIcon(int iSize)
{
    QImage image(iSize, iSize, QImage::Format_ARGB32);
    image.fill(QColor(0x2f, 0x6f, 0xb3));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(iSize / 64.0, iSize / 64.0);
    painter.setPen(QPen(QColor(0x1d, 0x4a, 0x7a), 2));
    painter.setBrush(QColor(0xdb, 0xe7, 0xf5));
    painter.drawRoundedRect(QRectF(8, 6, 30, 40), 3, 3);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(24, 18, 32, 40), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x6f, 0xb3));
    painter.drawRect(QRectF(31, 32, 19, 4));
    painter.drawRect(QRectF(31, 40, 19, 4));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList listArguments = app.arguments();
    if (listArguments.size() < 3) {
        std::fprintf(stderr, "usage: make-icons OUTDIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < listArguments.size(); ++i) {
        const int iSize = listArguments[i].toInt();
        const QString strFolder = QStringLiteral("%1/%2x%2/apps").arg(listArguments[1]).arg(iSize);
        if (iSize <= 0 || !QDir().mkpath(strFolder) ||
            !drawIcon(iSize).save(strFolder + QStringLiteral("/com.kelvra.twinsift.png"))) {
            std::fprintf(stderr, "make-icons: cannot write the %s icon\n", qPrintable(listArguments[i]));
            return 1;
        }
    }
    return 0;
}
