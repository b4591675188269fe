#pragma once
// TSkinPrefetch: the skin pictures a window draws first, decoded on a worker
// thread while the main thread loads the stores and builds the controls, so
// that the window is shown sooner and looks exactly as if it had read them
// itself.
//
// Given files and folders (a folder stands for the PNG files in it), two
// workers decode the files in the order given into images, each taking the
// next file not yet taken; take() hands out a file's images once they are
// decoded, waiting for them when the workers are not that far yet. A file
// that was not asked for, is missing or cannot be decoded gives no images,
// and the caller reads it itself as before.
//
// take() may be called from one thread at a time; the worker only decodes
// (QImage is safe off the main thread), pixmaps are made by the caller.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace px {

class TSkinPrefetch {
public:
    explicit TSkinPrefetch(const QStringList& paths);
    // Stops after the pictures being decoded and waits for the workers.
    ~TSkinPrefetch();
    TSkinPrefetch(const TSkinPrefetch&) = delete;
    TSkinPrefetch& operator=(const TSkinPrefetch&) = delete;

    // The images of `file` (all of a multi-image file, in order), each given
    // out once; empty when the file is not one of those asked for or did not
    // decode.
    QList<QImage> take(const QString& path);
    // The first image of `file`, already in the form a pixmap keeps
    // (premultiplied when it has alpha), so that QPixmap::fromImage has
    // nothing left to convert on the main thread; given out once, like
    // take(). Null when take() would give nothing.
    QImage takeForScreen(const QString& path);

    // The files decoded so far, whether taken or not (for tests).
    int decodedCount() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // A file the worker will decode: empty list until it is done.
    std::map<QString, QList<QImage>> decoded_;
    // The first image of each, converted for the screen.
    std::map<QString, QImage> forScreen_;
    std::map<QString, bool> pending_;
    // Every file asked for, in order, and the first one no worker took yet.
    QStringList files_;
    qsizetype next_ = 0;
    int done_ = 0;
    std::size_t finishedWorkers_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

// The icon of `file` as QIcon(file) would hold it, every image of the file
// at its own size, made from the images `prefetch` decoded ahead (the image
// plug-in is then loaded on the worker, not here). A file it did not decode
// is read here, as QIcon(file) does. Main thread.
QIcon iconFromPrefetch(TSkinPrefetch* prefetch, const QString& file);

}  // namespace px
