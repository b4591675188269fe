#pragma once
// What a user checks in a picture of the message dialog: the title above the
// accent rule, every line of the texts whole, above the separator and inside
// the frame, no line a lone character, and OK and CANCEL clear of them.
#include "assets/skin/skin_palette.h"
#include "testing/picture_checks.h"

#include <QStringList>

#include <algorithm>

namespace px::testing {

// Empty when the picture shows nothing of the kind.
inline QStringList messageDialogFaults(const QImage& shot) {
    const skin::Palette& c = skin::palette();
    QStringList faults;
    const int w = shot.width();
    const int h = shot.height();
    if (w < 200 || h < 200) return {QStringLiteral("no dialog in the picture")};

    // The accent rule under the title, then the separator above the buttons
    // (left of them, where nothing else is drawn).
    const std::optional<int> rule = findRuleRow(shot, 6, h / 2, w / 2 - 20, w / 2 + 20, c.accent);
    const std::optional<int> separator = findRuleRow(shot, h - 7, h / 2, 30, 60, c.lineSoft);
    if (!rule || !separator) return {QStringLiteral("no accent rule or no separator found")};

    const std::vector<Band> title = inkBands(shot, QRect(40, 6, w - 100 - 40, *rule - 6), c.panel);  // left of the close button
    if (title.empty()) faults << QStringLiteral("no title");
    else if (title.back().bottom > *rule - 4)
        faults << QStringLiteral("the title reaches row %1, the rule is at %2").arg(title.back().bottom).arg(*rule);

    // The texts: right of the warning icon, between the rule and the separator.
    const QRect texts(100, *rule + 3, w - 100 - 6, *separator - *rule - 3);
    std::vector<Band> lines;
    // A glyph's top stroke apart from the rest of it (as in 示) is part of
    // the line below it.
    for (const Band& b : inkBands(shot, texts, c.deep)) {
        if (!lines.empty() && lines.back().height() <= 2 && b.top - lines.back().bottom <= 4) lines.back().bottom = b.bottom;
        else lines.push_back(b);
    }
    if (lines.empty()) return faults << QStringLiteral("no text");
    if (lines.back().bottom > *separator - 4)
        faults << QStringLiteral("the text reaches row %1, the separator is at %2").arg(lines.back().bottom).arg(*separator);
    // A line cut by its box keeps only its upper part: less than the height
    // of a line of digits, which has no descenders.
    int tallest = 0;
    for (const Band& b : lines) tallest = std::max(tallest, b.height());
    for (const Band& b : lines)
        if (b.height() * 10 < tallest * 6)
            faults << QStringLiteral("the line at rows %1..%2 is %3 rows high, the tallest %4").arg(b.top).arg(b.bottom).arg(b.height()).arg(tallest);
    // No line holds a lone character broken off the line above it (the end
    // of a long path): a line's ink is at least one and a half lines wide.
    for (const Band& b : lines) {
        int left = texts.right();
        int right = texts.left();
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = texts.left(); x <= texts.right(); ++x)
                if (inked(shot.pixel(x, y), c.deep)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right - left + 1 < tallest * 3 / 2)
            faults << QStringLiteral("the line at rows %1..%2 is %3 columns wide: a lone character").arg(b.top).arg(b.bottom).arg(right - left + 1);
    }
    // Nothing leaves the frame on the right.
    for (int y = texts.top(); y <= texts.bottom(); ++y)
        for (int x = w - 27; x < w - 6; ++x)
            if (inked(shot.pixel(x, y), c.deep)) {
                faults << QStringLiteral("text at (%1, %2), in the frame's right margin").arg(x).arg(y);
                y = texts.bottom();
                break;
            }
    // Bare ground between the separator and the buttons.
    for (int y = *separator + 1; y <= *separator + 4; ++y)
        if (rowHasInk(shot, y, 30, w - 31, c.deep)) {
            faults << QStringLiteral("row %1 under the separator is not clear").arg(y);
            break;
        }
    return faults;
}

}  // namespace px::testing
