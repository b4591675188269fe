#pragma once
// A picture control: shows its skin picture scaled to its own size (window
// backgrounds, icons). Without a picture it draws nothing. A background whose
// height follows its window keeps its top and bottom rows as drawn and
// stretches only the rows between them.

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

    // The picture's first `top` and last `bottom` rows keep their height;
    // the rows between take up the rest. Both 0 (the default): the whole
    // picture is scaled.
    void setFixedRows(int top, int bottom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    int fixedTop_ = 0;
    int fixedBottom_ = 0;
};

}  // namespace px
