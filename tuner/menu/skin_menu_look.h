#pragma once
// The look the skin gives Tuner's pop-up menus, the button menus and the
// PRESET menu alike: white text in a 13-pixel heiti face over the skin's own
// ground and highlights, rows of 30, no check box frames. What sets one menu
// apart from another is given in a TSkinMenuLook.

#include <QColor>

class QPixmap;

namespace px {

class TkoMenuEx;

struct TSkinMenuLook {
    QColor checkFill;             // the check mark when it is drawn
    int margin = 4;               // between the popup's edge and its rows, on every side
    bool marksSelection = true;   // the row of the selection id carries the check mark
    bool checkPicture = false;    // that mark is skinMenuCheckImage() rather than drawn
};

// Gives the menu that look (its custom parameters).
void applySkinMenuLook(TkoMenuEx& menu, const TSkinMenuLook& look);

// The 16 x 14 amber tick of the menus that mark their selection with a picture.
QPixmap skinMenuCheckImage();

}  // namespace px
