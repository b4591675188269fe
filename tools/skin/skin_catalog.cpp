/*
 * Builds, once, the list of every skin picture: for each one its sub-folder, file name, pixel size
 * and a painter callback. Small factory helpers bind a painter's extra arguments (state, glyph,
 * colour, window, flags) into closures of one common shape. addStates turns one stem into three
 * numbered pictures for the normal, hot and down states. buildList fills the vector group by
 * group, and skinImages keeps it in a function-local static, so every caller shares the same
 * vector, built on the first call.
 */
#include "tools/skin/skin_catalog.h"

#include "assets/skin/skin_layout.h"
#include "tools/skin/skin_painter.h"
#include "assets/skin/skin_palette.h"

namespace px::skin {

namespace {

using Paint = std::function<void(QPainter&, const QRectF&)>;

// Each factory captures its arguments by value. The closure therefore stays valid after the
// factory returns, and the generator can run it later.
Paint button(State s, ButtonShape shape = ButtonShape::Plain) {
    return [=](QPainter& p, const QRectF& r) { paintButton(p, r, s, shape); };
}
Paint titleIcon(Glyph g, State s) {
    return [=](QPainter& p, const QRectF& r) { paintTitleIcon(p, r, g, s); };
}
Paint swatch(int red, int green, int blue) {
    return [=](QPainter& p, const QRectF& r) { paintSwatch(p, r, QColor(red, green, blue)); };
}
Paint windowBack(Window w) {
    return [=](QPainter& p, const QRectF& r) { paintWindowBack(p, r, w); };
}
Paint mode(bool active) {
    return [=](QPainter& p, const QRectF& r) { paintModeButton(p, r, active); };
}
Paint record(RecordGlyph g, bool lit) {
    return [=](QPainter& p, const QRectF& r) { paintRecordButton(p, r, g, lit); };
}
Paint radio(bool checked) {
    return [=](QPainter& p, const QRectF& r) { paintRadio(p, r, checked); };
}

// A button's three pictures "<stem>1.png" (normal), "<stem>2.png" (hot) and
// "<stem>3.png" (down).
void addStates(std::vector<SkinImage>& list, const QString& folder, const QString& stem, QSize size,
               const std::function<Paint(State)>& painter) {
    // The order fixes the file suffixes: index 0 gives "1" (normal), index 1 gives "2" (hot) and
    // index 2 gives "3" (down). For example, the stem "preset-" yields preset-1.png, preset-2.png
    // and preset-3.png.
    const State states[] = {State::Normal, State::Hot, State::Down};
    for (int i = 0; i < 3; ++i)
        list.push_back({folder, stem + QString::number(i + 1) + QStringLiteral(".png"), size, painter(states[i])});
}

std::vector<SkinImage> buildList() {
    std::vector<SkinImage> list;
    const QString buttons = QStringLiteral("buttons");
    const QString dialog = QStringLiteral("dialog");
    const QString controls = QStringLiteral("controls");
    // An empty sub-folder puts the file directly in the skin folder; the generator checks isEmpty
    // so that no extra separator is added.
    const QString base;

    // Main window (850 x 655): title row icons, PRESET, the profile tabs,
    // the button boxes and the Defaults / Preview / Restore light buttons,
    // the mode toggles and the six light colours.
    addStates(list, buttons, QStringLiteral("preset-"), {96, 30}, [](State s) { return button(s); });
    // The tab pictures use the segment shapes, with smaller corners than plain buttons. Only the
    // "Profile5-" set ends in the cut corner.
    addStates(list, buttons, QStringLiteral("profile1-"), {100, 34},
              [](State s) { return button(s, ButtonShape::Segment); });
    addStates(list, buttons, QStringLiteral("Profile5-"), {100, 34},
              [](State s) { return button(s, ButtonShape::EndSegment); });
    addStates(list, buttons, QStringLiteral("ButtonAssign-"), {160, 30}, [](State s) { return button(s); });
    addStates(list, buttons, QStringLiteral("help-"), {26, 26}, [](State s) { return titleIcon(Glyph::Help, s); });
    addStates(list, buttons, QStringLiteral("min-"), {26, 26}, [](State s) { return titleIcon(Glyph::Minimise, s); });
    addStates(list, buttons, QStringLiteral("close-"), {26, 26}, [](State s) { return titleIcon(Glyph::Close, s); });
    // mode-1 is the inactive toggle, drawn with a normal face and an outlined dot; mode-2 is the
    // active one, with a pressed face and a filled dot.
    list.push_back({buttons, QStringLiteral("mode-1.png"), {120, 34}, mode(false)});
    list.push_back({buttons, QStringLiteral("mode-2.png"), {120, 34}, mode(true)});
    // Each swatch is filled with exactly the RGB value given. The preset lights 255,0,0, 0,255,0
    // and 255,0,255 are the colours of c1, c3 and c5.
    list.push_back({buttons, QStringLiteral("c1.png"), {26, 26}, swatch(255, 0, 0)});
    list.push_back({buttons, QStringLiteral("c2.png"), {26, 26}, swatch(255, 255, 0)});
    list.push_back({buttons, QStringLiteral("c3.png"), {26, 26}, swatch(0, 255, 0)});
    list.push_back({buttons, QStringLiteral("c4.png"), {26, 26}, swatch(3, 97, 96)});
    list.push_back({buttons, QStringLiteral("c5.png"), {26, 26}, swatch(255, 0, 255)});
    list.push_back({buttons, QStringLiteral("c6.png"), {26, 26}, swatch(0, 0, 255)});

    // Window backgrounds and the dialogs' own pictures.
    list.push_back({dialog, QStringLiteral("mainback.png"), {850, 655}, windowBack(Window::Main)});
    // The size comes from the shared layout constants that the painter also uses for the header
    // and separator. The picture and its drawing therefore stay in step.
    list.push_back({dialog, QStringLiteral("messagedialog.png"), {message_back::kWidth, message_back::kHeight},
                    windowBack(Window::Message)});
    list.push_back({dialog, QStringLiteral("HelpPage-back.png"), {446, 446}, windowBack(Window::Help)});
    list.push_back({dialog, QStringLiteral("macrodialog.png"), {753, 662}, windowBack(Window::Macro)});
    addStates(list, dialog, QStringLiteral("DLG-OK-"), {92, 30}, [](State s) { return button(s); });
    // This has the same stem as buttons/close-, but it sits in the dialog sub-folder, so both sets
    // are written as separate files.
    addStates(list, dialog, QStringLiteral("close-"), {26, 26}, [](State s) { return titleIcon(Glyph::Close, s); });
    // Painters that take only the painter and the rectangle are stored directly, with no factory,
    // since they already match the callback's shape.
    list.push_back({dialog, QStringLiteral("warning-icon.png"), {56, 56}, paintWarning});
    // Record buttons have two pictures each instead of three: -1 unlit and -2 lit.
    list.push_back({dialog, QStringLiteral("startrecord-1.png"), {40, 40}, record(RecordGlyph::Start, false)});
    list.push_back({dialog, QStringLiteral("startrecord-2.png"), {40, 40}, record(RecordGlyph::Start, true)});
    list.push_back({dialog, QStringLiteral("stoprecord-1.png"), {40, 40}, record(RecordGlyph::Stop, false)});
    list.push_back({dialog, QStringLiteral("stoprecord-2.png"), {40, 40}, record(RecordGlyph::Stop, true)});

    // Settings pages.
    list.push_back({controls, QStringLiteral("DPISetting-back.png"), {380, 210}, paintSettingPanel});
    list.push_back({controls, QStringLiteral("Trackbar-back.png"), {300, 26}, paintTrackGroove});
    list.push_back({controls, QStringLiteral("testarea.png"), {110, 110}, paintTestArea});
    // The ticks of the check boxes, named in the style file.
    list.push_back({controls, QStringLiteral("check-tick.png"), {12, 12},
                    [](QPainter& p, const QRectF& r) { paintCheckTick(p, r, palette().onAccent); }});
    list.push_back({controls, QStringLiteral("check-tick-disabled.png"), {12, 12},
                    [](QPainter& p, const QRectF& r) { paintCheckTick(p, r, palette().textDim); }});

    // Asked for in the skin folder itself by the macro manager.
    addStates(list, base, QStringLiteral("min-"), {26, 26}, [](State s) { return titleIcon(Glyph::Minimise, s); });
    list.push_back({base, QStringLiteral("radio-unchecked.png"), {18, 18}, radio(false)});
    list.push_back({base, QStringLiteral("radio-checked.png"), {18, 18}, radio(true)});
    return list;
}

}  // namespace

const std::vector<SkinImage>& skinImages() {
    // The local static is initialised once, and initialisation is thread-safe under C++11. Every
    // later call returns a reference to that same vector.
    static const std::vector<SkinImage> list = buildList();
    return list;
}

}  // namespace px::skin
