#pragma once
// A button drawn from three skin pictures: normal, hot (the pointer is over
// it) and down (pressed, or checked for a toggle button). Its caption, if
// any, is drawn over the picture. A missing hot picture falls back to the
// normal one, a missing down picture to the hot one; a disabled button shows
// its normal picture dimmed.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace px {

class TImageDataBase;

class ImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor downTextColor READ downTextColor WRITE setDownTextColor)

public:
    enum class Face { Normal, Hot, Down };

    explicit ImageButton(QWidget* parent = nullptr);

    // The pictures, for the image cache to assign into.
    QPixmap& normalImage() { return normal_; }
    QPixmap& hotImage() { return hot_; }
    QPixmap& downImage() { return down_; }

    // Assigns the three pictures from the cache, then repaints.
    void assignImages(TImageDataBase& cache, const QString& subPath, const QString& normal, const QString& hot,
                      const QString& down);

    // The face the button shows now.
    Face face() const;
    // The picture of that face after the fallbacks.
    QPixmap facePixmap() const;

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& c);
    QColor downTextColor() const { return downTextColor_; }
    void setDownTextColor(const QColor& c);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap normal_;
    QPixmap hot_;
    QPixmap down_;
    bool hovered_ = false;
    QColor textColor_;
    QColor downTextColor_;
};

}  // namespace px
