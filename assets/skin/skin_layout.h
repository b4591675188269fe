#pragma once
// Where the skin's pictures draw their rules, for the windows that place
// their controls around them.
namespace px::skin {

// "messagedialog.png", 448 x 236, the ground of the message dialog and of
// the key and macro-name dialogs: a title band with the accent rule under
// it, and a thin separator above the buttons.
namespace message_back {
constexpr int kWidth = 448;
constexpr int kHeight = 236;
constexpr int kHeaderHeight = 44;        // the title band, from the top
constexpr int kRuleHeight = 2;           // the accent rule right under it
constexpr int kSeparatorFromBottom = 50; // the separator's row, from the bottom edge
// The picture's rows from kStretchTop to kHeight - kStretchBottom hold only
// the ground and the frame's sides: a taller or shorter window stretches
// these and keeps the title band and the bottom strip as drawn.
constexpr int kStretchTop = 60;
constexpr int kStretchBottom = 60;
}  // namespace message_back

}  // namespace px::skin
