#include "ui/frameless/text_lines.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace px {

namespace {

// A word broken inside leaves at least this many characters for its next
// line, so that a path never ends in a lone "6" under the rest of it.
constexpr int kShortestPiece = 3;

// Spaces, and the '\n' ending a paragraph.
bool isSpace(QChar c) { return c.isSpace(); }

class LineBreaker {
public:
    LineBreaker(const QString& text, qreal width, const TextMeasure& measure)
        : text_(text), width_(width), measure_(measure), cluster_(text.size() + 1, 0), soft_(text.size() + 1, 0) {
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text_);
        for (qsizetype p = 0; p >= 0; p = clusters.toNextBoundary()) cluster_[p] = 1;
        cluster_[0] = cluster_[size()] = 1;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text_);
        for (qsizetype p = breaks.toNextBoundary(); p > 0 && p < size(); p = breaks.toNextBoundary())
            soft_[p] = mayBreakAt(int(p)) ? 1 : 0;
    }

    QStringList lines() {
        QStringList lines;
        std::vector<int> starts;
        int pos = 0;
        while (pos < size()) {
            const int newline = int(text_.indexOf(QLatin1Char('\n'), pos));
            const int end = newline < 0 ? size() : newline + 1;
            // The furthest break of the paragraph the line reaches.
            int best = -1;
            for (int p = pos + 1; p <= end; ++p) {
                if (p != end && !soft_[p]) continue;
                if (!fits(pos, p)) break;
                best = p;
            }
            if (best < 0) {
                // The first word alone is wider than the line: all of its
                // pieces but the last become lines, the last one begins the
                // next line.
                int wordEnd = pos + 1;
                while (wordEnd < end && !soft_[wordEnd]) ++wordEnd;
                const std::vector<int> cuts = cutWord(pos, wordEnd);
                if (cuts.empty()) {
                    best = wordEnd;  // one character wider than the line
                } else {
                    for (int cut : cuts) {
                        starts.push_back(pos);
                        lines << text_.mid(pos, cut - pos);
                        pos = cut;
                    }
                    continue;
                }
            }
            if (best == end && !starts.empty()) keepLastLineFromStandingAlone(starts.back(), pos, end, lines);
            starts.push_back(pos);
            lines << text_.mid(pos, best - pos);
            pos = best;
        }
        return lines;
    }

private:
    int size() const { return int(text_.size()); }

    // A break before `p` leaves no closing mark at the start of a line and
    // no opening mark at the end of one, and splits no character.
    bool mayBreakAt(int p) const {
        return p > 0 && p < size() && cluster_[p] && !isClosingMark(text_[p]) && !isOpeningMark(text_[p - 1]);
    }

    bool fits(int from, int to) const {
        int end = to;
        while (end > from && isSpace(text_[end - 1])) --end;
        return measure_(text_.mid(from, end - from)) <= width_ + 0.01;
    }

    // The characters a reader counts in [from, to): not spaces, not marks.
    int letters(int from, int to) const {
        int count = 0;
        for (int p = from; p < to; ++p)
            if (cluster_[p] && !isSpace(text_[p]) && !isClosingMark(text_[p])) ++count;
        return count;
    }

    // Where the word [from, to) is cut into pieces that fit, the last piece
    // not shorter than kShortestPiece while the piece before it can spare the
    // characters. Empty when it cannot be cut at all.
    std::vector<int> cutWord(int from, int to) const {
        std::vector<int> cuts;
        int start = from;
        while (!fits(start, to)) {
            int cut = -1;
            int anyFit = -1;
            for (int p = start + 1; p < to; ++p) {
                if (!cluster_[p]) continue;
                if (!fits(start, p)) break;
                anyFit = p;
                if (mayBreakAt(p)) cut = p;
            }
            if (cut < 0) cut = anyFit;
            if (cut < 0) {  // not even one character fits: it goes alone
                cut = start + 1;
                while (cut < to && !cluster_[cut]) ++cut;
                if (cut >= to) break;
            }
            cuts.push_back(cut);
            start = cut;
        }
        if (!cuts.empty()) {
            const int before = cuts.size() > 1 ? cuts[cuts.size() - 2] : from;
            cuts.back() = moveBack(before, cuts.back(), to);
        }
        return cuts;
    }

    // The line [start, end) takes characters from the end of the line
    // [before, start) until it has kShortestPiece of them, as long as the
    // line before keeps as many and the break stays a fair one.
    int moveBack(int before, int start, int end) const {
        int q = start;
        while (letters(q, end) < kShortestPiece) {
            int p = q - 1;
            while (p > before && !mayBreakAt(p)) --p;
            if (p <= before || letters(before, p) < kShortestPiece || !fits(p, end)) break;
            q = p;
        }
        return q;
    }

    // The last line of a paragraph that would hold one character broken off
    // the line above (Chinese, or the tail of a long word) takes one more
    // from it: the line above [before, start) gets shorter, `start` earlier.
    void keepLastLineFromStandingAlone(int before, int& start, int end, QStringList& lines) const {
        if (start <= before || isSpace(text_[start - 1]) || letters(start, end) != 1) return;
        int p = start - 1;
        while (p > before && !mayBreakAt(p)) --p;
        if (p <= before || letters(before, p) < 2 || !fits(p, end)) return;
        lines.last() = text_.mid(before, p - before);
        start = p;
    }

    const QString& text_;
    const qreal width_;
    const TextMeasure& measure_;
    std::vector<char> cluster_;  // a character starts at this index
    std::vector<char> soft_;     // a line may break before this index
};

}  // namespace

bool isClosingMark(QChar c) {
    static const QString marks = QStringLiteral(".,;:?!)]}%\u2019\u201D\u2026\u2025\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF01"
                                                "\uFF09\uFF3D\uFF5D\u300D\u300F\u3011\u3015\u3017\u3019\u301B\u3009\u300B\uFF61\uFF64\uFF63");
    return marks.contains(c);
}

bool isOpeningMark(QChar c) {
    static const QString marks =
        QStringLiteral("([{\u2018\u201C\uFF08\uFF3B\uFF5B\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u3008\u300A\uFF62");
    return marks.contains(c);
}

QStringList breakIntoLines(const QString& text, qreal width, const TextMeasure& measure) {
    return LineBreaker(text, width, measure).lines();
}

}  // namespace px
