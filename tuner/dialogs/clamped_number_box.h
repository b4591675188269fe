#pragma once
// An integer box that is typed in (no up/down buttons) and clamps: a value
// set from code, or typed and confirmed (Enter, leaving the box, reading the
// value), outside the range becomes the nearest end of the range. Only digits
// are accepted.

#include <QSpinBox>

namespace px {

class TClampedNumberBox : public QSpinBox {
    Q_OBJECT

public:
    TClampedNumberBox(int minimum, int maximum, QWidget* parent = nullptr);

    // The value after what was typed so far has been taken.
    int confirmedValue();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

}  // namespace px
