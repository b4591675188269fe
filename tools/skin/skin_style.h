#pragma once
// The style file of the skin (Images/ko.vgstyle): a Qt style sheet in the
// skin's colours for the controls that are not pictures (labels, tabs, track
// bars, boxes, lists, menus) and the captions of the image buttons.
#include <QString>

namespace px::skin {

QString styleSheet();

}  // namespace px::skin
