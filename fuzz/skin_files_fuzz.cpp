// The skin as a user's program folder may hold it, damaged or replaced: the
// input's first byte says which file it is (the style file, or a picture of
// the skin), the rest is the file. Reading it never faults: a style sheet
// of any bytes is taken and drawn by the widgets Tuner styles, and a picture
// is either kept with a size or not kept at all, read directly or decoded
// ahead by the workers.
#include "tuner/widgets/image_data_base.h"
#include "tuner/widgets/skin_prefetch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Rig {
    Rig() {
        QDir().mkpath(px::skinFolder(folder.path()) + QStringLiteral("/buttons"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        layout->addWidget(new QLabel(QStringLiteral("Label")));
        layout->addWidget(new QCheckBox(QStringLiteral("Check")));
        layout->addWidget(new QScrollBar(Qt::Horizontal));
        menu.addAction(QStringLiteral("Config"));
        window.resize(120, 120);
    }
    QTemporaryDir folder;
    QWidget window;
    QMenu menu;
};

bool put(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

Rig* g_rig = nullptr;

}  // namespace

// The application and the widgets are made, and drawn once, before the
// first input: the fonts the desktop's font library loads on the first
// drawing stay for the run and are not an input's leak.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication app(*argc, *argv);
    static Rig rig;
    (void)rig.window.grab();
    (void)rig.menu.grab();
    g_rig = &rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& rig = *g_rig;
    if (size == 0) return 0;
    const bool style = data[0] & 1;
    ++data;
    --size;

    if (style) {
        if (!put(px::skinStyleFile(rig.folder.path()), data, size)) std::abort();
        const QString sheet = px::loadSkinStyleSheet(rig.folder.path());
        rig.window.setStyleSheet(sheet);
        rig.menu.setStyleSheet(sheet);
        (void)rig.window.grab();
        (void)rig.menu.grab();
        return 0;
    }
    const QString skin = px::skinFolder(rig.folder.path()) + QLatin1Char('/');
    const QString path = skin + QStringLiteral("buttons/picture.png");
    if (!put(path, data, size)) std::abort();
    for (const bool ahead : {false, true}) {
        px::TImageDataBase images;
        images.SetImageBasePath(skin);
        if (ahead) images.SetPrefetch(std::make_shared<px::TSkinPrefetch>(QStringList{path}));
        QPixmap picture;
        images.AssignIMAGE(picture, QStringLiteral("picture.png"), QStringLiteral("buttons"));
        const px::TkoImageData* kept = images.FindImage(QStringLiteral("picture.png"));
        if (kept != nullptr && (kept->Image.width() <= 0 || kept->Image.height() <= 0)) std::abort();
        if ((kept == nullptr) != picture.isNull()) std::abort();
    }
    return 0;
}
