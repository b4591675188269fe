#pragma once
// The controls of the settings pages, with the change-event rules the pages
// are written against:
//   - a number box set from code clamps the value to its range and raises no
//     change event; only the user's edits raise `changed`;
//   - a track bar holds whole steps of its frequency between its ends; set
//     from code it snaps and clamps the value and raises `changed` when the
//     value it shows differs from the old one;
//   - check boxes and radio buttons raise their events whenever their state
//     changes, from code too (Qt's own behaviour: a radio button set from code
//     first clears the others of its group, each raising its own event).

#include "tuner/widgets/image_view.h"

#include <QSlider>
#include <QSpinBox>

class QLabel;

namespace px {

// A caption of a page (translated by the language component like every
// label of the window).
// For a page whose controls are built after it took its place: a control
// made under a visible page is not shown by itself, and a new control joins
// the end of the window's focus chain. The page's controls are shown (those
// not hidden on purpose) and moved in the Tab order to where the page sits,
// as if they had been built with it.
void placeLateBuiltControls(QWidget& page);

QLabel* makePageLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

class TNumberBox : public QSpinBox {
    Q_OBJECT

public:
    TNumberBox(QWidget* parent, const char* name, int minimum, int maximum, int step, int initial);

    // The value as code sets it: clamped to the range, no `changed`.
    void setValueFromCode(int value);
    void stepBy(int steps) override;

signals:
    // The user changed the value.
    void changed(TNumberBox* sender);
    // The user pressed the box (anywhere, the arrows included).
    void clicked(TNumberBox* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The skin's style draws the arrow buttons without arrows: they are
    // drawn here, dimmed where the value cannot go further.
    void paintEvent(QPaintEvent* event) override;

private:
    bool settingFromCode_ = false;
};

class TTrackBar : public QSlider {
    Q_OBJECT

public:
    TTrackBar(QWidget* parent, const char* name, int minimum, int maximum, int frequency, int initial);

    int minimumValue() const { return minimum_; }
    int maximumValue() const { return maximum_; }
    // The value shown, a whole step of the frequency from the minimum.
    int trackValue() const;
    // Snaps and clamps; `changed` when the shown value differs.
    void setTrackValue(int value);
    // What a bar made with these bounds shows after setTrackValue(value).
    static int shownValue(int minimum, int maximum, int frequency, int value);

signals:
    void changed(TTrackBar* sender);

private:
    int minimum_;
    int maximum_;
    int frequency_;
};

// A skin picture that answers clicks and double-clicks and can be drawn
// turned about its centre (the test area's animation turns it).
class TPageImage : public ImageView {
    Q_OBJECT
    Q_PROPERTY(qreal rotationAngle READ rotationAngle WRITE setRotationAngle)

public:
    TPageImage(QWidget* parent, const char* name);

    qreal rotationAngle() const { return rotationAngle_; }
    void setRotationAngle(qreal degrees);

signals:
    void clicked(TPageImage* sender);
    void doubleClicked(TPageImage* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    qreal rotationAngle_ = 0;
};

}  // namespace px
