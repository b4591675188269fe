#pragma once
// A button drawn from three skin pictures: normal, hot (the pointer is over
// it) and down (pressed, or checked for a toggle button). Its caption, if
// any, is drawn over the picture. A missing hot picture falls back to the
// normal one, a missing down picture to the hot one; a disabled button shows
// its normal picture dimmed.
//
// A caption wider than the button is drawn whole only with ElideNone (the
// default); with ElideRight its beginning is kept and the rest elided with
// "…" to fit the button at its font.
//
// A button whose pictures were asked for but are not in the skin (a missing
// or broken skin folder) is drawn plainly instead: a frame and its caption,
// or its symbol (setSymbol) when it has none, so that it can still be seen
// and used.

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

    // The mark a button without caption shows when its pictures are missing
    // ("×" for a close button).
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // True when pictures were assigned but the normal one could not be had.
    bool drawnPlainly() const { return picturesMissing_; }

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

    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    // The caption as it is drawn, and whether it had to be shortened.
    QString shownText() const;
    bool isTextElided() const { return shownText() != text(); }
    // Where the caption is drawn: the button less a margin on either side,
    // as wide as the rounding of the skin's button faces (a 1-pixel frame
    // with corners of 4): a caption that clears the frame there is shown
    // whole. A wider one would cut "6.Macro<mac1>" (101 pixels in English,
    // its angle brackets each as wide as an "M") in a box of 112.
    QRect textArea() const;
    static constexpr int kTextMargin = 4;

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
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
    QString symbol_;
    bool picturesMissing_ = false;
};

}  // namespace px
