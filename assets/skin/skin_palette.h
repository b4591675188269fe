#pragma once
// The colours of the skin: dark greys in a few steps and one accent. Every
// picture and the style sheet take their colours from here, so the windows
// stay of one piece.
#include <QColor>

namespace px::skin {

struct Palette {
    QColor deep{0x15, 0x17, 0x1b};      // window ground
    QColor panel{0x1d, 0x20, 0x25};     // panels, header bands
    QColor raised{0x2a, 0x2e, 0x36};    // button faces
    QColor raisedHot{0x36, 0x3b, 0x45};
    QColor line{0x3a, 0x3f, 0x49};      // borders
    QColor lineSoft{0x2b, 0x2f, 0x37};
    QColor text{0xe6, 0xe8, 0xeb};
    QColor textDim{0x9a, 0xa0, 0xaa};
    QColor accent{0xf5, 0xa6, 0x23};    // the one accent: amber
    QColor accentDeep{0xc9, 0x82, 0x12};
    QColor onAccent{0x15, 0x17, 0x1b};  // text and glyphs on the accent
};

inline const Palette& palette() {
    static const Palette p;
    return p;
}

}  // namespace px::skin
