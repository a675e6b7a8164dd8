// make-pictures: paints every picture the program shows and writes them as PNG files.
//
//   make-pictures [output-folder [contact-sheet]]
//
// Without arguments it writes into data/pictures of the source tree and the
// contact sheet of the profile pictures into docs/pictures-sheet.png. Run it
// with QT_QPA_PLATFORM=offscreen; it opens no window.
#include "paint.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 3 && args.at(1) == QStringLiteral("--zoom")) {
        // Developer aid: --zoom out.png factor pictures... tiles pictures enlarged, to check pixels.
        const int factor = args.at(3).toInt();
        std::vector<QImage> images;
        int width = 8, height = 0;
        for (int i = 4; i < args.size(); ++i) {
            QImage image(args.at(i));
            images.push_back(image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            width += images.back().width() + 8;
            height = std::max(height, images.back().height());
        }
        QImage sheet(width, height + 16, QImage::Format_ARGB32);
        sheet.fill(QColor(248, 248, 248));
        QPainter p(&sheet);
        int x = 8;
        for (const QImage &image : images) {
            p.drawImage(x, 8, image);
            x += image.width() + 8;
        }
        p.end();
        return sheet.save(args.at(2)) ? 0 : 1;
    }
    art::Writer out;
    out.root = args.size() > 1 ? args.at(1) : QStringLiteral(TESSARY_SOURCE_DIR "/data/pictures");
    const QString sheet =
        args.size() > 2 ? args.at(2) : QStringLiteral(TESSARY_SOURCE_DIR "/docs/pictures-sheet.png");
    art::writeProfileIcons(out, sheet);
    art::writeInterfacePictures(out);
    std::printf("%zu pictures written to %s\n", out.written.size(), qPrintable(out.root));
    return 0;
}
