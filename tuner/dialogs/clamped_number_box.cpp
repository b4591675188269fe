/*
 * A spin box whose validator admits only digit strings of up to nine characters and keeps
 * out-of-range numbers as Intermediate, so fixup clamps them once the text is confirmed.
 */
#include "tuner/dialogs/clamped_number_box.h"

#include <algorithm>

namespace px {

TClampedNumberBox::TClampedNumberBox(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(1);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAccelerated(false);
    // With this mode QSpinBox calls fixup on an Intermediate text instead of reverting it.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TClampedNumberBox::confirmedValue() {
    // interpretText commits the typed text, through fixup when it is out of range, before value is
    // read.
    interpretText();
    return value();
}

QValidator::State TClampedNumberBox::validate(QString& input, int&) const {
    if (input.isEmpty()) return QValidator::Intermediate;
    // Nine digits stay below INT_MAX, so toInt cannot overflow.
    if (input.size() > 9) return QValidator::Invalid;
    for (const QChar c : input)
        if (!c.isDigit()) return QValidator::Invalid;
    const int v = input.toInt();
    // Out of range is kept while typing and clamped when the value is taken.
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TClampedNumberBox::fixup(QString& input) const {
    bool ok = false;
    const int v = input.toInt(&ok);
    // With range 1 to 100, "250" becomes "100"; an empty text falls back to the current value.
    input = QString::number(ok ? std::clamp(v, minimum(), maximum()) : value());
}

}  // namespace px
