#pragma once
// A picture control: shows its skin picture scaled to its own size (window
// backgrounds, icons). Without a picture it draws nothing.

#include <QPixmap>
#include <QWidget>

namespace px {

class TImageDataBase;

class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    QPixmap& image() { return image_; }
    const QPixmap& image() const { return image_; }
    void assignImage(TImageDataBase& cache, const QString& subPath, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};

}  // namespace px
