#pragma once
#include "assets/skin/skin_palette.h"
#include "testing/picture_checks.h"

#include <QStringList>

#include <initializer_list>

namespace px::testing {

// What a user sees wrong in a picture of the 446 x 230 dialogs (new macro,
// keys, fire): the title reaching the accent rule under it, OK and CANCEL on
// the separator or against the frame. `buttonColumns`: a column through each
// button, clear of its text. Empty when nothing is.
inline QStringList smallDialogFaults(const QImage& shot, std::initializer_list<int> buttonColumns) {
    const skin::Palette& c = skin::palette();
    QStringList faults;
    const int w = shot.width();
    const int h = shot.height();
    std::optional<int> rule = nearestRow(shot, 6, h / 2, w / 2 - 20, w / 2 + 20, c.accent, 60);
    const std::optional<int> separator = nearestRow(shot, h / 2, h - 7, 30, 60, c.lineSoft, 10);
    if (!rule || !separator) return {QStringLiteral("no accent rule or no separator found")};
    // The rule's first row.
    while (*rule > 6 && nearestRow(shot, *rule - 1, *rule - 1, w / 2 - 20, w / 2 + 20, c.accent, 60)) --*rule;
    const std::vector<Band> title = inkBands(shot, QRect(20, 6, w - 40, *rule - 6), c.panel);
    if (title.empty()) faults << QStringLiteral("no title");
    else if (title.back().bottom > *rule - 5)
        faults << QStringLiteral("the title reaches row %1, the rule is at %2").arg(title.back().bottom).arg(*rule);
    // Down the left part of each button: ground, the separator, ground,
    // the button's face, ground, the frame.
    for (const int x : buttonColumns) {
        if (!near(shot.pixel(x, *separator), c.lineSoft, 10)) {
            faults << QStringLiteral("a button covers the separator at column %1").arg(x);
            continue;
        }
        int above = 0;
        for (int y = *separator - 1; y > *rule && near(shot.pixel(x, y), c.deep); --y) ++above;
        int below = 0;
        int y = *separator + 1;
        for (; y < h && near(shot.pixel(x, y), c.deep); ++y) ++below;
        int face = 0;
        for (; y < h && !near(shot.pixel(x, y), c.deep); ++y) ++face;
        int under = 0;
        for (; y < h && near(shot.pixel(x, y), c.deep); ++y) ++under;
        if (above < 4 || below < 5 || face < 20 || under < 5)
            faults << QStringLiteral("at column %1: %2 rows of ground above the separator, %3 below it, a face of %4 rows, then %5 "
                                     "rows of ground")
                          .arg(x)
                          .arg(above)
                          .arg(below)
                          .arg(face)
                          .arg(under);
    }
    return faults;
}

}  // namespace px::testing
