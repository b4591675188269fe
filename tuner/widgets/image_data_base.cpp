/*
 * Caches skin pictures in a list keyed by name: AssignIMAGE builds the path from the base folder,
 * sub-folder and name, takes a prefetched decode when there is one, and otherwise reads the file.
 * Paths that yield no picture are recorded once. The process-wide instance is created on first
 * use, pointed at the skin folder, and freed by a post routine; SetImageBasePath empties both
 * lists.
 */
#include "tuner/widgets/image_data_base.h"

#include "tuner/widgets/skin_prefetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace px {

namespace {

QString withSeparator(const QString& path) {
    // Lets AssignIMAGE append names directly: "/opt/px" becomes "/opt/px/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

std::unique_ptr<TImageDataBase>& instance() {
    static std::unique_ptr<TImageDataBase> cache;
    return cache;
}

// Pictures must go before the GUI application does; a post routine runs
// while the application object is being destroyed.
void freeInstance() { instance().reset(); }

}  // namespace

TImageDataBase::TImageDataBase() : FBasePath(withSeparator(QCoreApplication::applicationDirPath())) {}

void TImageDataBase::SetImageBasePath(const QString& APath) {
    if (APath.isEmpty()) return;
    FBasePath = withSeparator(APath);
    // Entries are keyed by name alone, so without this, pictures from the old folder would keep
    // being returned.
    IMGDB.clear();
    unusable_.clear();
}

const TkoImageData* TImageDataBase::FindImage(const QString& AImageName) const {
    // Linear search; names stay unique because entries are appended only after a miss.
    for (const TkoImageData& entry : IMGDB)
        if (entry.ImageName == AImageName) return &entry;
    return nullptr;
}

void TImageDataBase::AssignIMAGE(QPixmap& ATargetImage, const QString& AImageName, const QString& AImageSubPath) {
    if (AImageName == QLatin1String(kEmptyImageName)) {
        ATargetImage = QPixmap();
        return;
    }
    // A hit ignores the sub-path.
    if (const TkoImageData* cached = FindImage(AImageName)) {
        ATargetImage = cached->Image;
        return;
    }
    QString path = FBasePath;
    // Base ".../Images/0409/", sub-path "buttons" and name "ok.png" give
    // ".../Images/0409/buttons/ok.png".
    if (!AImageSubPath.isEmpty()) path += AImageSubPath + QLatin1Char('/');
    path += AImageName;
    const auto unusable = [&] {
        if (!unusable_.contains(path)) unusable_.append(path);
    };
    // The target keeps its old picture.
    if (!QFileInfo(path).isFile()) return unusable();
    QPixmap picture;
    if (prefetch_) {
        QImage image = prefetch_->takeForScreen(path);
        if (!image.isNull()) picture = QPixmap::fromImage(std::move(image));
    }
    if (picture.isNull()) picture.load(path);
    // A failed load leaves a null pixmap of width 0, which lands here.
    if (picture.width() <= 0 || picture.height() <= 0) return unusable();
    IMGDB.append(TkoImageData{AImageName, path, picture});
    ATargetImage = picture;
}

TImageDataBase& ImageDataBase() {
    auto& cache = instance();
    if (!cache) {
        cache = std::make_unique<TImageDataBase>();
        cache->SetImageBasePath(skinFolder(QCoreApplication::applicationDirPath()));
        // Runs whenever the cache is created again after being freed, so each instance has its own
        // release.
        qAddPostRoutine(freeInstance);
    }
    return *cache;
}

QString skinFolder(const QString& programFolder) { return programFolder + QStringLiteral("/Images/0409"); }

QString skinStyleFile(const QString& programFolder) { return programFolder + QStringLiteral("/Images/ko.vgstyle"); }

QString loadSkinStyleSheet(const QString& programFolder) {
    // Set even when the style file cannot be read, so "skin:" paths resolve either way.
    QDir::setSearchPaths(QStringLiteral("skin"), {skinFolder(programFolder)});
    QFile style(skinStyleFile(programFolder));
    if (!style.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(style.readAll());
}

}  // namespace px
