// Draws the skin into a program folder's Images folder:
//   skin_generator <program folder>/Images
// writes every picture of the catalogue under Images/0409, the program icon
// Images/0409/icons/mainicon.ico and the style file Images/ko.vgstyle. Run by
// the build; each file is replaced whole, so a half-drawn skin never shows.
#include "tools/skin/skin_catalog.h"
#include "tools/skin/skin_painter.h"
#include "tools/skin/skin_style.h"

#include <QDir>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

namespace {

QImage draw(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

bool saveImage(const QImage& image, const QString& path, const char* format) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image)) return false;
    return file.commit();
}

bool saveText(const QString& text, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

int fail(const QString& what) {
    std::fprintf(stderr, "skin_generator: cannot write %s\n", qPrintable(what));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures only, no windows or text: no platform plugin is needed.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_generator <program folder>/Images\n");
        return 2;
    }
    const QString images = QString::fromLocal8Bit(argv[1]);
    const QString skin = images + QStringLiteral("/0409");
    for (const px::skin::SkinImage& entry : px::skin::skinImages()) {
        const QString folder = entry.subFolder.isEmpty() ? skin : skin + QLatin1Char('/') + entry.subFolder;
        const QString path = folder + QLatin1Char('/') + entry.name;
        if (!saveImage(draw(entry.size, entry.paint), path, "png")) return fail(path);
    }
    const QString icon = skin + QStringLiteral("/icons/mainicon.ico");
    const QSize iconSize(px::skin::kAppIconSize, px::skin::kAppIconSize);
    if (!saveImage(draw(iconSize, [](QPainter& p, const QRectF& r) { px::skin::paintAppIcon(p, r); }), icon, "ico"))
        return fail(icon);
    const QString style = images + QStringLiteral("/ko.vgstyle");
    if (!saveText(px::skin::styleSheet(), style)) return fail(style);
    return 0;
}
