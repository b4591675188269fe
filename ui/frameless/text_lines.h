#pragma once
// Where a dialog's text breaks into lines, as a careful typesetter breaks it:
// between words, between Chinese characters, and inside a word only where
// the word is wider than the line (a long path). No line starts with closing
// punctuation (the character before it goes down with it), no line ends
// with opening punctuation, and a word broken inside does not leave a lone
// character or two for the next line.
//
// The measure is a seam: the labels pass their font's advance, the tests a
// fixed width per character.

#include <QString>
#include <QStringList>

#include <functional>

namespace px {

// The width of a piece of text as it is drawn.
using TextMeasure = std::function<qreal(const QString& text)>;

// The text cut into lines no wider than `width` (trailing spaces do not
// count). The lines joined again give back the text exactly: spaces stay at
// the end of the line before the break and a '\n' ends its line. A single
// character wider than the line still gets a line of its own.
QStringList breakIntoLines(const QString& text, qreal width, const TextMeasure& measure);

// True for the marks that close a phrase and so never start a line.
bool isClosingMark(QChar c);
// True for the marks that open one and so never end a line.
bool isOpeningMark(QChar c);

}  // namespace px
