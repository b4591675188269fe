/*
 * Draws every skin picture with QPainter in colours from the shared palette, each painter filling
 * the rectangle it is handed. Private helpers build the common pieces: button outlines, faces in
 * three states, rounded panels, a stylised mouse, and the window frame with its header band and
 * accent rule. The public painters combine these pieces. Most sizes are fractions of the
 * rectangle, so one painter serves any size, while window backgrounds use fixed pixel offsets for
 * their known layouts. Painters that change clip or render hints wrap the change in save/restore,
 * so the painter's state is unchanged for the next call.
 */
#include "tools/skin/skin_painter.h"

#include "assets/skin/skin_layout.h"
#include "assets/skin/skin_palette.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace px::skin {

namespace {

// This is a short alias; every call fetches the palette again instead of caching it.
const Palette& c() { return palette(); }

// The colour is taken by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

QPainterPath faceOutline(const QRectF& r, ButtonShape shape, qreal radius) {
    QPainterPath path;
    // Plain and Segment differ only in the corner radius the caller passes. Only EndSegment takes
    // the longer path below.
    if (shape != ButtonShape::EndSegment) {
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    // The last tab of the row ends in a cut corner.
    const qreal cut = r.height() * 0.35;
    // The path is traced clockwise from the end of the top-left corner: along the top to the cut,
    // diagonally down to the right edge, then round the three rounded corners (quadratic curves)
    // back to the start.
    path.moveTo(r.left() + radius, r.top());
    path.lineTo(r.right() - cut, r.top());
    path.lineTo(r.right(), r.top() + cut);
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - radius);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.closeSubpath();
    return path;
}

// A face in one of the three states: raised grey, lit grey with an accent
// rim, or filled with the accent.
void paintFace(QPainter& p, const QPainterPath& outline, const QRectF& r, State state) {
    // A vertical gradient from the top to the bottom of r; the state picks its stops and the
    // border colour.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    QColor border;
    switch (state) {
        case State::Normal:
            // The top stop is 12% lighter than the bottom, so a raised face reads as lit from
            // above.
            fill.setColorAt(0, c().raised.lighter(112));
            fill.setColorAt(1, c().raised);
            border = c().line;
            break;
        case State::Hot:
            fill.setColorAt(0, c().raisedHot.lighter(112));
            fill.setColorAt(1, c().raisedHot);
            border = c().accent;
            break;
        // A pressed face reverses the gradient, darker accentDeep on top, so it reads as sunk. Its
        // border is darker still.
        case State::Down:
            fill.setColorAt(0, c().accentDeep);
            fill.setColorAt(1, c().accent);
            border = c().accentDeep.darker(120);
            break;
    }
    // The fill is drawn first without a pen, and the border last over it, so the border sits on
    // top of both the fill and the highlight line.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(outline);
    // A hairline of light along the top of a raised face, a shadow along
    // the top of a pressed one.
    p.save();
    // Clipping to the outline keeps the hairline inside the rounded corners. restore drops the
    // clip before the border is drawn.
    p.setClipPath(outline);
    p.setPen(QPen(state == State::Down ? withAlpha(Qt::black, 70) : withAlpha(Qt::white, 22), 1));
    p.drawLine(QPointF(r.left() + 2, r.top() + 1.5), QPointF(r.right() - 2, r.top() + 1.5));
    p.restore();
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// Shrinks every side by d. For example, inset(r, 0.5) turns 0..26 into 0.5..25.5, so a 1-pixel pen
// centred there covers whole pixels 0..1 and 25..26.
QRectF inset(const QRectF& r, qreal d) { return r.adjusted(d, d, -d, -d); }

// A stylised mouse seen from above, inside `r`.
QPainterPath mouseOutline(const QRectF& r) {
    QPainterPath body;
    // The corner radii are about half the width, so the top and bottom of the body become round
    // ends.
    body.addRoundedRect(r, r.width() * 0.5, r.width() * 0.55);
    return body;
}

void paintMouse(QPainter& p, const QRectF& r, const QColor& colour, qreal width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mouseOutline(r));
    // The split at 42% of the height separates the buttons from the palm. The vertical line from
    // the top down to the split divides the left and right buttons.
    const qreal split = r.top() + r.height() * 0.42;
    // The split line is inset by the pen width at both ends, so its round caps stay inside the
    // outline.
    p.drawLine(QPointF(r.left() + width, split), QPointF(r.right() - width, split));
    p.drawLine(QPointF(r.center().x(), r.top() + width), QPointF(r.center().x(), split));
    // The wheel is 14% of the width, centred, and starts 14% down the body; its corner radius is
    // half its width, so its ends are round.
    const QRectF wheel(r.center().x() - r.width() * 0.07, r.top() + r.height() * 0.14, r.width() * 0.14,
                       r.height() * 0.16);
    p.drawRoundedRect(wheel, wheel.width() / 2, wheel.width() / 2);
}

void paintPanel(QPainter& p, const QRectF& r, qreal radius) {
    p.setPen(QPen(c().lineSoft, 1));
    p.setBrush(c().panel);
    // The half-pixel adjustment puts the 1-pixel border on whole pixels.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Ground, frame and header band shared by every window background.
void paintWindowFrame(QPainter& p, const QRectF& r, qreal header) {
    // The layers are painted from back to front: the ground, the header band, a 2-pixel accent
    // rule directly under the header, and finally the 1-pixel outer frame.
    p.fillRect(r, c().deep);
    QLinearGradient band(r.topLeft(), QPointF(r.left(), r.top() + header));
    band.setColorAt(0, c().panel.lighter(115));
    band.setColorAt(1, c().panel);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), header), band);
    // The accent runs under the header, fading out towards both ends.
    QLinearGradient rule(r.topLeft(), r.topRight());
    // The rule is transparent at both ends and fully opaque between 20% and 80% of the width.
    rule.setColorAt(0, withAlpha(c().accent, 0));
    rule.setColorAt(0.2, c().accent);
    rule.setColorAt(0.8, c().accent);
    rule.setColorAt(1, withAlpha(c().accent, 0));
    p.fillRect(QRectF(r.left(), r.top() + header, r.width(), 2), rule);
    p.setPen(QPen(c().line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace

void paintButton(QPainter& p, const QRectF& r, State state, ButtonShape shape) {
    const QRectF face = inset(r, 0.5);
    // Plain buttons get a corner radius of 4, segment tabs 3.
    paintFace(p, faceOutline(face, shape, shape == ButtonShape::Plain ? 4 : 3), face, state);
}

void paintModeButton(QPainter& p, const QRectF& r, bool active) {
    const QRectF face = inset(r, 0.5);
    paintFace(p, faceOutline(face, ButtonShape::Plain, 4), face, active ? State::Down : State::Normal);
    // The dot's diameter is 32% of the height, and it starts 35% of the height from the left. For
    // 34 pixels that is a 10.88-pixel dot 11.9 pixels in.
    const qreal d = r.height() * 0.32;
    const QRectF dot(r.left() + r.height() * 0.35, r.center().y() - d / 2, d, d);
    // The active toggle gets a filled dot on the accent face; the inactive one gets a ring only.
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(c().onAccent);
    } else {
        p.setPen(QPen(c().textDim, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(dot);
}

void paintTitleIcon(QPainter& p, const QRectF& r, Glyph glyph, State state) {
    QColor ink = c().textDim;
    // Normal draws only the glyph, in textDim, with no background. Hot adds a raisedHot backing
    // with text ink, and Down adds an accent backing with onAccent ink.
    if (state != State::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == State::Hot ? c().raisedHot : c().accent);
        p.drawRoundedRect(inset(r, 1), 5, 5);
        ink = state == State::Hot ? c().text : c().onAccent;
    }
    const qreal s = r.width();
    const QPointF m = r.center();
    // The stroke is 1/13 of the width but at least 1.6; for 26 pixels it is 2.0.
    p.setPen(QPen(ink, std::max<qreal>(1.6, s / 13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case Glyph::Close: {
            // The cross's arms reach 0.2 of the width from the centre, which is 5.2 pixels at 26.
            const qreal a = s * 0.2;
            p.drawLine(m + QPointF(-a, -a), m + QPointF(a, a));
            p.drawLine(m + QPointF(-a, a), m + QPointF(a, -a));
            break;
        }
        case Glyph::Minimise:
            // The bar lies 0.12 of the width below the centre and spans 0.44 of it, so it sits low
            // like a taskbar dash.
            p.drawLine(m + QPointF(-s * 0.22, s * 0.12), m + QPointF(s * 0.22, s * 0.12));
            break;
        case Glyph::Help: {
            // A question mark: a hook over a dot.
            QPainterPath hook;
            // The hook is two cubic curves: up over the top and back down to 0.7a below the
            // centre. The dot is then placed 1.75a below the centre.
            const qreal a = s * 0.15;
            hook.moveTo(m + QPointF(-a, -a * 0.9));
            hook.cubicTo(m + QPointF(-a, -a * 2.3), m + QPointF(a * 1.25, -a * 2.3), m + QPointF(a * 1.05, -a * 0.8));
            hook.cubicTo(m + QPointF(a * 0.9, -a * 0.1), m + QPointF(0, 0), m + QPointF(0, a * 0.7));
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(m + QPointF(0, a * 1.75), s * 0.055, s * 0.055);
            break;
        }
    }
}

void paintSwatch(QPainter& p, const QRectF& r, const QColor& colour) {
    // Drawn without smoothing so every inner pixel is exactly the colour.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The whole rectangle is filled with the line colour, and the colour fills the rectangle inset
    // by 2, leaving a 2-pixel frame. At 26 pixels, 22 x 22 pixels are the exact colour.
    p.fillRect(r, c().line);
    p.fillRect(inset(r, 2), colour);
    p.restore();
}

void paintWindowBack(QPainter& p, const QRectF& r, Window window) {
    switch (window) {
        case Window::Main: {
            // 850 x 655: title row, the mouse panel on the left, the settings
            // panel on the right, the row of OK / Apply / Cancel / Reset All.
            paintWindowFrame(p, r, 46);
            // The layout has 14-pixel margins. The right panel starts 14 pixels after the left
            // panel's 400 pixels, and its width of width - 442 leaves 14 pixels on the right (408
            // at 850).
            const QRectF left(r.left() + 14, r.top() + 60, 400, 534);
            const QRectF right(r.left() + 428, r.top() + 60, r.width() - 442, 534);
            paintPanel(p, left, 8);
            paintPanel(p, right, 8);
            // The mouse drawn faintly in the middle of its panel, the button
            // boxes are laid around it.
            const qreal w = 150;
            paintMouse(p, QRectF(left.center().x() - w / 2, left.top() + 120, w, 250), c().lineSoft.lighter(135), 3);
            // A 1-pixel separator 50 pixels above the bottom marks off the button row.
            p.fillRect(QRectF(r.left() + 14, r.bottom() - 50, r.width() - 28, 1), c().lineSoft);
            // The program's mark at the left of the title row.
            paintMouse(p, QRectF(r.left() + 18, r.top() + 11, 16, 24), c().accent, 1.6);
            break;
        }
        case Window::Message:
            // Fills its dialogs (458 x 246 less a 5-pixel margin, and the
            // 446 x 230 key and macro-name dialogs).
            paintWindowFrame(p, r, message_back::kHeaderHeight);
            // The separator's distance from the bottom comes from the same layout constants as the
            // picture size.
            p.fillRect(QRectF(r.left() + 20, r.bottom() - message_back::kSeparatorFromBottom, r.width() - 40, 1), c().lineSoft);
            break;
        case Window::Help:
            paintWindowFrame(p, r, 48);
            paintMouse(p, QRectF(r.center().x() - 22, r.top() + 66, 44, 70), c().accent, 2.2);
            p.fillRect(QRectF(r.left() + 20, r.bottom() - 46, r.width() - 40, 1), c().lineSoft);
            break;
        case Window::Macro: {
            // 753 x 662: the macro list on the left, the action editor on the
            // right, options and OK / CANCEL below.
            paintWindowFrame(p, r, 46);
            // There are three panels with 16-pixel margins: the list, the editor (its width of
            // width - 278 ends 16 pixels from the right) and a full-width strip below starting 544
            // pixels down.
            paintPanel(p, QRectF(r.left() + 16, r.top() + 62, 230, 470), 6);
            paintPanel(p, QRectF(r.left() + 262, r.top() + 62, r.width() - 278, 470), 6);
            paintPanel(p, QRectF(r.left() + 16, r.top() + 544, r.width() - 32, 60), 6);
            break;
        }
    }
}

void paintSettingPanel(QPainter& p, const QRectF& r) {
    const QRectF box = inset(r, 0.5);
    p.setPen(QPen(c().line, 1));
    p.setBrush(c().panel.lighter(108));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(QPen(c().lineSoft, 1));
    // A rule every 40 pixels, kept while it is more than 10 pixels above the bottom. For a
    // 210-pixel panel that gives rules at 40, 80, 120 and 160.
    for (qreal y = r.top() + 40; y < r.bottom() - 10; y += 40)
        p.drawLine(QPointF(r.left() + 12, y + 0.5), QPointF(r.right() - 12, y + 0.5));
}

void paintTrackGroove(QPainter& p, const QRectF& r) {
    const qreal h = 6;
    // The 6-pixel groove is centred 3 pixels above the middle, which leaves room below it for the
    // ticks.
    const QRectF groove(r.left() + 4, r.center().y() - h / 2 - 3, r.width() - 8, h);
    p.setPen(QPen(c().line, 1));
    p.setBrush(c().deep);
    p.drawRoundedRect(groove, h / 2, h / 2);
    p.setPen(QPen(c().textDim.darker(140), 1));
    // There are 11 ticks spread across the groove less 3 pixels at each end. Ticks 0, 5 and 10 are
    // 6 pixels long; the rest are 3.
    for (int i = 0; i <= 10; ++i) {
        const qreal x = groove.left() + 3 + (groove.width() - 6) * i / 10.0;
        const qreal len = (i % 5 == 0) ? 6 : 3;
        p.drawLine(QPointF(x, groove.bottom() + 3), QPointF(x, groove.bottom() + 3 + len));
    }
}

void paintTestArea(QPainter& p, const QRectF& r) {
    const QPointF m = r.center();
    // The radius is 2 pixels short of half the shorter side, so the 1.5-pixel outline stays inside
    // the picture.
    const qreal radius = std::min(r.width(), r.height()) / 2 - 2;
    QRadialGradient glow(m, radius);
    glow.setColorAt(0, c().raised);
    glow.setColorAt(1, c().panel);
    p.setPen(QPen(c().line, 1.5));
    p.setBrush(glow);
    p.drawEllipse(m, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c().lineSoft.lighter(130), 1));
    p.drawEllipse(m, radius * 0.62, radius * 0.62);
    p.drawLine(QPointF(m.x() - radius * 0.85, m.y()), QPointF(m.x() + radius * 0.85, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - radius * 0.85), QPointF(m.x(), m.y() + radius * 0.85));
    // An arc with an arrow head, so that the rotation can be seen.
    const QRectF arc(m.x() - radius * 0.8, m.y() - radius * 0.8, radius * 1.6, radius * 1.6);
    p.setPen(QPen(c().accent, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // arc runs from 30° to 150°.
    p.drawArc(arc, 30 * 16, 120 * 16);
    // The arrow tip sits at 150°, the arc's end. Its y is subtracted because screen y grows
    // downwards.
    const qreal a = 150.0 * M_PI / 180.0;
    const QPointF tip(m.x() + std::cos(a) * radius * 0.8, m.y() - std::sin(a) * radius * 0.8);
    QPainterPath head;
    head.moveTo(tip + QPointF(-7, -2));
    head.lineTo(tip + QPointF(1, 6));
    head.lineTo(tip + QPointF(4, -6));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c().accent);
    p.drawPath(head);
    p.drawEllipse(m, radius * 0.09, radius * 0.09);
}

void paintWarning(QPainter& p, const QRectF& r) {
    // The glyph is drawn in a centred square on the shorter side, so a non-square rectangle
    // doesn't stretch the triangle.
    const qreal s = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + s * 0.08);
    triangle.lineTo(box.right() - s * 0.05, box.bottom() - s * 0.1);
    triangle.lineTo(box.left() + s * 0.05, box.bottom() - s * 0.1);
    triangle.closeSubpath();
    // The pen and brush are the same colour, and the wide round-joined pen rounds off the
    // triangle's corners.
    p.setPen(QPen(c().accent, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c().accent);
    p.drawPath(triangle);
    p.setPen(QPen(c().onAccent, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    const qreal x = box.center().x();
    p.drawLine(QPointF(x, box.top() + s * 0.36), QPointF(x, box.top() + s * 0.62));
    p.setPen(Qt::NoPen);
    p.setBrush(c().onAccent);
    p.drawEllipse(QPointF(x, box.top() + s * 0.76), s * 0.055, s * 0.055);
}

void paintRecordButton(QPainter& p, const QRectF& r, RecordGlyph glyph, bool lit) {
    const QPointF m = r.center();
    // The radius is 1.5 pixels short of half the shorter side, so the 1.5-pixel stroke stays
    // inside the picture.
    const qreal radius = std::min(r.width(), r.height()) / 2 - 1.5;
    p.setPen(QPen(lit ? c().accent : c().line, 1.5));
    p.setBrush(lit ? c().raisedHot : c().raised);
    p.drawEllipse(m, radius, radius);
    p.setPen(Qt::NoPen);
    if (glyph == RecordGlyph::Start) {
        p.setBrush(c().accent);
        // The lit start dot is larger, 52% of the radius against 42%, so it visibly swells when
        // lit.
        const qreal d = radius * (lit ? 0.52 : 0.42);
        p.drawEllipse(m, d, d);
    } else {
        p.setBrush(lit ? c().accent : c().textDim);
        const qreal d = radius * 0.72;
        // The stop square's side is 72% of the radius, centred, with 2-pixel corners.
        p.drawRoundedRect(QRectF(m.x() - d / 2, m.y() - d / 2, d, d), 2, 2);
    }
}

void paintRadio(QPainter& p, const QRectF& r, bool checked) {
    const QPointF m = r.center();
    const qreal radius = std::min(r.width(), r.height()) / 2 - 1.5;
    // Unchecked radios get a darker textDim ring; checked ones get an accent ring and a centre dot
    // half the radius.
    p.setPen(QPen(checked ? c().accent : c().textDim.darker(130), 1.5));
    p.setBrush(c().deep);
    p.drawEllipse(m, radius, radius);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(c().accent);
        p.drawEllipse(m, radius * 0.5, radius * 0.5);
    }
}

void paintCheckTick(QPainter& p, const QRectF& r, const QColor& colour) {
    const qreal w = r.width();
    const qreal h = r.height();
    // The stroke is 16% of the width but at least 1.6; for 12 pixels it is 1.92.
    QPen pen(colour, std::max<qreal>(1.6, w * 0.16));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The three points make a short stroke down to the lower middle, then a long one up to the
    // upper right.
    const QPointF tick[] = {QPointF(r.left() + w * 0.18, r.top() + h * 0.52), QPointF(r.left() + w * 0.42, r.top() + h * 0.76),
                            QPointF(r.left() + w * 0.84, r.top() + h * 0.26)};
    p.drawPolyline(tick, 3);
}

void paintAppIcon(QPainter& p, const QRectF& r) {
    const qreal s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c().panel);
    // The backing is inset 3% with corners 20% of the size: 1.92 and 12.8 pixels for the 64-pixel
    // icon.
    p.drawRoundedRect(inset(r, s * 0.03), s * 0.2, s * 0.2);
    // The mouse is 40% wide and 68% tall with a stroke of 6% of the size (at least 1.5). At 64
    // pixels that is 25.6 x 43.52 with a 3.84-pixel stroke.
    paintMouse(p, QRectF(r.left() + s * 0.3, r.top() + s * 0.16, s * 0.4, s * 0.68), c().accent,
               std::max<qreal>(1.5, s * 0.06));
}

}  // namespace px::skin
