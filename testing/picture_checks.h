#pragma once
// What the picture tests look for in a screenshot as a user would: the
// lines of text drawn on a known ground, rows and columns of that ground,
// and colours.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace px::testing {

// The largest difference of one channel.
inline int colourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

inline bool near(QRgb a, const QColor& b, int tolerance = 6) { return colourDistance(a, b.rgb()) <= tolerance; }

// A pixel of text (or of anything else drawn) on `ground`: faint edges of
// the glyphs count too.
inline bool inked(QRgb pixel, const QColor& ground) { return colourDistance(pixel, ground.rgb()) > 24; }

inline bool rowHasInk(const QImage& image, int y, int left, int right, const QColor& ground) {
    for (int x = left; x <= right; ++x)
        if (inked(image.pixel(x, y), ground)) return true;
    return false;
}

// One line of text as drawn: the rows from its highest to its lowest pixel.
struct Band {
    int top;
    int bottom;  // inclusive
    int height() const { return bottom - top + 1; }
};

// The lines of text within `area`: runs of rows holding ink, parted by at
// least one row of bare ground.
inline std::vector<Band> inkBands(const QImage& image, const QRect& area, const QColor& ground) {
    std::vector<Band> bands;
    int open = -1;  // the first row of the band being read
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        const bool ink = y <= area.bottom() && rowHasInk(image, y, area.left(), area.right(), ground);
        if (ink && open < 0) open = y;
        if (!ink && open >= 0) {
            bands.push_back({open, y - 1});
            open = -1;
        }
    }
    return bands;
}

// How many pixels of `area` are near `colour`.
inline int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 12) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(image.pixel(x, y), colour, tolerance)) ++n;
    return n;
}

// Near-white: what a surface the skin did not draw looks like.
inline bool nearWhite(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200; }

// The first row from `from` towards `to` (either way) whose pixels from
// `left` to `right` are all near `colour`.
inline std::optional<int> findRuleRow(const QImage& image, int from, int to, int left, int right, const QColor& colour) {
    const int step = to >= from ? 1 : -1;
    for (int y = from; y != to + step; y += step) {
        bool all = true;
        for (int x = left; x <= right && all; ++x) all = near(image.pixel(x, y), colour);
        if (all) return y;
    }
    return std::nullopt;
}

// The row from `from` to `to` whose pixels from `left` to `right` come
// nearest to `colour` on average, when that average is within `tolerance`:
// a rule that a scaled picture has blurred over two rows is still found.
inline std::optional<int> nearestRow(const QImage& image, int from, int to, int left, int right, const QColor& colour,
                                     int tolerance) {
    std::optional<int> best;
    int bestSum = 0;
    const int count = right - left + 1;
    for (int y = std::min(from, to); y <= std::max(from, to); ++y) {
        int sum = 0;
        for (int x = left; x <= right; ++x) sum += colourDistance(image.pixel(x, y), colour.rgb());
        if (sum <= tolerance * count && (!best || sum < bestSum)) {
            best = y;
            bestSum = sum;
        }
    }
    return best;
}

// How many distinct colours a picture has (every other pixel): a blank or
// failed drawing has one.
inline int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// What a user sees wrong with the title of a skinned window: the accent
// rule under its title band missing, the title not one line of `text`
// within `titleArea` (the band less its icon and buttons), or reaching the
// rule. Empty when nothing is.
inline QStringList titleFaults(const QImage& shot, const QRect& titleArea, const QColor& accent, const QColor& text) {
    const int w = shot.width();
    const std::optional<int> rule = nearestRow(shot, 20, 70, w / 4, w * 3 / 4, accent, 60);
    if (!rule) return {QStringLiteral("no accent rule under the title")};
    const QRect area = titleArea.intersected(QRect(0, 0, w, *rule - 1));
    const QColor ground = shot.pixelColor(area.topLeft());
    const std::vector<Band> title = inkBands(shot, area, ground);
    if (title.size() != 1) return {QStringLiteral("the title shows %1 lines").arg(title.size())};
    QStringList faults;
    if (title.front().height() < 10 || title.front().bottom > *rule - 4)
        faults << QStringLiteral("the title is at rows %1..%2, the rule at %3").arg(title.front().top).arg(title.front().bottom).arg(*rule);
    if (countNear(shot, area, text, 40) < 40) faults << QStringLiteral("the title is not in the text colour");
    return faults;
}

}  // namespace px::testing
