/*
 * Decodes listed image files on up to two threads into maps guarded by one mutex, and hands each
 * file's images out once. The constructor fixes the file list and marks every file pending before
 * any worker starts. Each worker claims the next index under the lock, decodes outside it, then
 * stores the results and wakes the waiters.
 */
#include "tuner/widgets/skin_prefetch.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

namespace px {

namespace {

// Reads the frames in order and stops at the first one that fails, so a missing or unreadable file
// gives an empty list.
QList<QImage> decode(const QString& file) {
    QList<QImage> images;
    QImageReader reader(file);
    do {
        QImage image = reader.read();
        if (image.isNull()) break;
        images.append(std::move(image));
    } while (reader.jumpToNextImage());
    return images;
}

}  // namespace

TSkinPrefetch::TSkinPrefetch(const QStringList& paths) {
    // The files are known before any worker starts, so that take() can tell
    // "not yet" from "never".
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files_ << QDir::cleanPath(path);
            continue;
        }
        // The suffix is compared here: a name filter would compile a regular
        // expression, which the rest of the start never needs.
        const QDir folder(path);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
            if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) files_ << QDir::cleanPath(folder.filePath(name));
    }
    // Files are marked pending before any worker runs, so take() waits for a listed file but
    // returns at once for one that was never listed.
    for (const QString& file : files_) pending_[file] = true;
    // A thread costs about as much to start as a few of these small pictures
    // take to decode: two keep ahead of the window.
    constexpr qsizetype kWorkers = 2;
    // An empty list starts no worker, and a single file starts only one.
    for (qsizetype i = 0; i < std::min(kWorkers, files_.size()); ++i) workers_.emplace_back([this] { run(); });
}

TSkinPrefetch::~TSkinPrefetch() {
    // Workers read the flag only when claiming a file, so each one finishes its current decode
    // before join returns.
    stop_.store(true);
    for (std::thread& worker : workers_) worker.join();
}

void TSkinPrefetch::run() {
    for (;;) {
        QString file;
        {
            std::lock_guard lock(mutex_);
            if (stop_.load() || next_ == files_.size()) break;
            file = files_[next_++];
        }
        QList<QImage> images = decode(file);
        QImage screen;
        if (!images.isEmpty()) {
            screen = images.first();
            if (screen.hasAlphaChannel() && screen.format() != QImage::Format_ARGB32_Premultiplied)
                screen = screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        // An empty decode is still stored and unmarked, so a waiter wakes and gets an empty list.
        std::lock_guard lock(mutex_);
        decoded_[file] = std::move(images);
        forScreen_[file] = std::move(screen);
        pending_.erase(file);
        ++done_;
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // Counted so that a waiter on a file left unclaimed after stop still wakes once every worker
    // has exited.
    ++finishedWorkers_;
    changed_.notify_all();
}

QList<QImage> TSkinPrefetch::take(const QString& path) {
    const QString file = QDir::cleanPath(path);
    std::unique_lock lock(mutex_);
    // Wakes when this file leaves pending or all workers are gone. Taking drops the screen image
    // too, so a file goes out once through either call.
    changed_.wait(lock, [&] { return finishedWorkers_ == workers_.size() || !pending_.contains(file); });
    const auto it = decoded_.find(file);
    if (it == decoded_.end()) return {};
    QList<QImage> images = std::move(it->second);
    decoded_.erase(it);
    forScreen_.erase(file);
    return images;
}

QImage TSkinPrefetch::takeForScreen(const QString& path) {
    const QString file = QDir::cleanPath(path);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finishedWorkers_ == workers_.size() || !pending_.contains(file); });
    const auto it = forScreen_.find(file);
    if (it == forScreen_.end()) return {};
    QImage image = std::move(it->second);
    forScreen_.erase(it);
    decoded_.erase(file);
    return image;
}

int TSkinPrefetch::decodedCount() const {
    std::lock_guard lock(mutex_);
    return done_;
}

QIcon iconFromPrefetch(TSkinPrefetch* prefetch, const QString& file) {
    const QList<QImage> images = prefetch != nullptr ? prefetch->take(file) : QList<QImage>();
    // Reads the file directly when there is no prefetch or it gave nothing, which includes a file
    // already taken.
    if (images.isEmpty()) return QIcon(file);
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace px
