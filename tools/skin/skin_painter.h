#pragma once
// Drawing routines of the skin's pictures. Each paints one kind of picture
// into the whole of the given rectangle.
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace px::skin {

// Button states: normal, hot (pointer over it), down (pressed or checked).
enum class State { Normal, Hot, Down };

enum class ButtonShape {
    Plain,     // rounded face
    Segment,   // a profile tab
    EndSegment,// the last profile tab, cut at its top right
};

void paintButton(QPainter& p, const QRectF& r, State state, ButtonShape shape = ButtonShape::Plain);

// A mode toggle: "active" shows the lit indicator.
void paintModeButton(QPainter& p, const QRectF& r, bool active);

enum class Glyph { Help, Minimise, Close };
void paintTitleIcon(QPainter& p, const QRectF& r, Glyph glyph, State state);

// A colour choice: the exact colour, edge to edge inside a thin rim.
void paintSwatch(QPainter& p, const QRectF& r, const QColor& colour);

// Window backgrounds.
enum class Window { Main, Message, Help, Macro };
void paintWindowBack(QPainter& p, const QRectF& r, Window window);

void paintSettingPanel(QPainter& p, const QRectF& r);
void paintTrackGroove(QPainter& p, const QRectF& r);
void paintTestArea(QPainter& p, const QRectF& r);
void paintWarning(QPainter& p, const QRectF& r);

enum class RecordGlyph { Start, Stop };
// Record buttons have two pictures: idle, and hot or pressed.
void paintRecordButton(QPainter& p, const QRectF& r, RecordGlyph glyph, bool lit);

void paintRadio(QPainter& p, const QRectF& r, bool checked);

// The tick of a ticked check box, on a transparent ground: the style sheet
// lays it over the box's accent fill (or its dimmed fill when disabled).
void paintCheckTick(QPainter& p, const QRectF& r, const QColor& colour);

// The program icon: a mouse in the accent on a dark tile.
void paintAppIcon(QPainter& p, const QRectF& r);

}  // namespace px::skin
