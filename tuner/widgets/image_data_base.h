#pragma once
// The skin image cache shared by every window of Tuner.
//
// Windows ask for their pictures by file name and sub-folder of the skin
// folder (Images/0409 beside the program: "buttons", "dialog", "controls").
// Each file is read at most once per run: the first request for a name loads
// it and keeps it, later requests for the same name get a copy of that
// picture whatever sub-folder they name, because the name alone is the key
// (case-sensitive). A control that gets an image gets its own copy and may
// change it freely.
//
// A missing or empty file is not an error: the control keeps the picture it
// had and nothing is cached, so a later request looks for the file again.
// The name "EMPTY" clears the control's picture without reading anything.
//
// Main thread only (pictures are QPixmaps). The pictures may have been
// decoded ahead on a worker (SetPrefetch): a file found there is not read again.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

namespace px {

class TSkinPrefetch;

// One cache entry: the name asked for, the file it came from, the picture.
struct TkoImageData {
    QString ImageName;
    QString ImagePath;
    QPixmap Image;
};

class TImageDataBase {
public:
    // An empty cache whose base folder is the program's folder.
    TImageDataBase();

    // Base folder := APath, with "/" appended when it does not end with one;
    // the cache is emptied. An empty path is ignored.
    void SetImageBasePath(const QString& APath);
    QString basePath() const { return FBasePath; }

    // Gives ATargetImage a copy of the named picture (see the file comment).
    void AssignIMAGE(QPixmap& ATargetImage, const QString& AImageName, const QString& AImageSubPath = QString());

    // The first entry of that exact name, or null.
    const TkoImageData* FindImage(const QString& AImageName) const;

    // The entries in the order they were first loaded.
    const QList<TkoImageData>& entries() const { return IMGDB; }
    // The files asked for that are missing or hold no picture, each once, in
    // the order they were first asked for: a skin that is not whole.
    const QStringList& unusablePictures() const { return unusable_; }

    // Pictures decoded ahead; null: every file is read when first asked for.
    void SetPrefetch(std::shared_ptr<TSkinPrefetch> prefetch) { prefetch_ = std::move(prefetch); }

    // The name that clears a picture.
    static constexpr const char* kEmptyImageName = "EMPTY";

private:
    QString FBasePath;
    QList<TkoImageData> IMGDB;
    QStringList unusable_;
    std::shared_ptr<TSkinPrefetch> prefetch_;
};

// The process-wide cache, created on first use with its base folder set to
// the program folder + "Images/0409/"; freed when the application object goes.
TImageDataBase& ImageDataBase();

// The skin folder of a program folder: <folder>/Images/0409.
QString skinFolder(const QString& programFolder);
// The style file of a program folder: <folder>/Images/ko.vgstyle.
QString skinStyleFile(const QString& programFolder);
// The style sheet of that file (empty when it cannot be read). The pictures
// it names ("skin:controls/...") are found in the program folder's skin
// folder from now on.
QString loadSkinStyleSheet(const QString& programFolder);

}  // namespace px
