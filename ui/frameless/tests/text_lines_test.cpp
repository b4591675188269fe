#include "ui/frameless/text_lines.h"

#include <gtest/gtest.h>

#include <ostream>

// The lines as a reader sees them, in a failure.
inline void PrintTo(const QStringList& lines, std::ostream* os) { *os << '"' << lines.join(QStringLiteral("|")).toStdString() << '"'; }

using namespace px;

namespace {

// Every character one unit wide, a Chinese character or full-width mark two,
// as they are drawn beside Latin letters.
qreal units(const QString& text) {
    qreal w = 0;
    for (QChar c : text) w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

QString joined(const QStringList& lines) { return lines.join(QString()); }

QString shownLine(const QString& line) {
    QString s = line;
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
    return s;
}

// What a picky reader checks in any breaking: the text whole, every line
// inside the width, no line starting with a closing mark or ending with an
// opening one, no lone character broken off the line above.
void expectReadable(const QString& text, qreal width, const QStringList& lines) {
    EXPECT_EQ(joined(lines), text) << "the text is kept whole";
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = shownLine(lines[i]);
        SCOPED_TRACE(QStringLiteral("line %1: \"%2\"").arg(i).arg(line).toStdString());
        EXPECT_FALSE(line.isEmpty() && i + 1 < lines.size() && !lines[i].endsWith(QLatin1Char('\n')));
        if (line.size() > 1) {
            EXPECT_LE(units(line), width);
        }
        if (line.isEmpty()) continue;
        EXPECT_FALSE(isClosingMark(line.front())) << "a line starts with a closing mark";
        EXPECT_FALSE(isOpeningMark(line.back()) && i + 1 < lines.size()) << "a line ends with an opening mark";
        const bool brokenOff = i > 0 && !lines[i - 1].back().isSpace();
        int letters = 0;
        for (QChar c : line)
            if (!isClosingMark(c) && !c.isSpace()) ++letters;
        if (brokenOff && i + 1 == lines.size()) {
            EXPECT_GE(letters, 2) << "a lone character broken off the line above";
        }
    }
}

}  // namespace

TEST(TextLines, BreaksAsAReaderExpectsInEveryLanguage) {
    struct Case {
        const char* what;
        QString text;
        qreal width;
        QStringList expected;  // empty: only the reader's checks
    };
    const QString path = QStringLiteral("/home/someone/.config/px740/ProfileSettingGroup_083506");
    const Case cases[] = {
        {"words", QStringLiteral("Please connect your mouse device!"), 14,
         {QStringLiteral("Please connect "), QStringLiteral("your mouse "), QStringLiteral("device!")}},
        {"a text that fits", QStringLiteral("Warning"), 40, {QStringLiteral("Warning")}},
        {"an empty text", QString(), 40, {}},
        {"a path, broken after its slashes", path, 26,
         {QStringLiteral("/home/someone/.config/"), QStringLiteral("px740/"), QStringLiteral("ProfileSettingGroup_083506")}},
        // 12 + 12 would leave "06"; the last piece takes one more.
        {"a name wider than the line", QStringLiteral("ProfileSettingGroup_083506"), 12,
         {QStringLiteral("ProfileSetti"), QStringLiteral("ngGroup_083"), QStringLiteral("506")}},
        // A full line would leave "u" alone.
        {"a word one character longer than the line", QStringLiteral("Cannot read ") + QStringLiteral("abcdefghijklmnopqrstu"), 20,
         {QStringLiteral("Cannot read "), QStringLiteral("abcdefghijklmnopqr"), QStringLiteral("stu")}},
        {"a file name as it is kept", QStringLiteral("profilesettinggroup.pfd.v.damaged-20261217-093425"), 24, {}},
        {"a closing mark after a path", QStringLiteral("Cannot read \"") + QStringLiteral("abcdefghijklmnopqrst") + QStringLiteral("\"."), 20,
         {}},
        {"a full stop where the line ends", QStringLiteral("The value was reset to its default value."), 40,
         {QStringLiteral("The value was reset to its default "), QStringLiteral("value.")}},
        {"a dot of a path at a break", QStringLiteral("abcdefghij.klmnopqrst"), 10, {}},
        {"Simplified Chinese", QStringLiteral("配置文件已损坏，已恢复为默认设置。请重新设置。"), 16, {}},
        {"Simplified Chinese, the full stop at the end of a full line",
         QStringLiteral("鼠标设置值已损坏，已恢复默认值提示。"), 32, {}},
        {"Traditional Chinese", QStringLiteral("設定檔已損壞，已還原為預設設定（請重新設定）。"), 14, {}},
        {"Chinese with a path", QStringLiteral("无法写入文件：") + path + QStringLiteral("。"), 30, {}},
        {"a paragraph break", QStringLiteral("First line\nsecond line of the text"), 14,
         {QStringLiteral("First line\n"), QStringLiteral("second line of "), QStringLiteral("the text")}},
        {"a line narrower than a character", QStringLiteral("配置"), 1, {QStringLiteral("配"), QStringLiteral("置")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = breakIntoLines(c.text, c.width, units);
        if (!c.expected.isEmpty() || c.text.isEmpty()) {
            EXPECT_EQ(lines, c.expected) << lines.join(QStringLiteral("|")).toStdString();
        }
        if (c.width > 2) expectReadable(c.text, c.width, lines);
    }
}

TEST(TextLines, TheCharacterBeforeAClosingMarkGoesDownWithIt) {
    // 标 fills the first line exactly; 。 may not start the next one, and
    // 标 does not go down alone either.
    EXPECT_EQ(breakIntoLines(QStringLiteral("请连接您的鼠标。"), 14, units),
              (QStringList{QStringLiteral("请连接您的"), QStringLiteral("鼠标。")}));
    EXPECT_EQ(breakIntoLines(QStringLiteral("请连接您的鼠标，谢谢。"), 14, units),
              (QStringList{QStringLiteral("请连接您的鼠"), QStringLiteral("标，谢谢。")}));
    // Nor does a comma, in Latin text without a space before it.
    EXPECT_EQ(breakIntoLines(QStringLiteral("abcdefgh,ij"), 8, units),
              (QStringList{QStringLiteral("abcdefg"), QStringLiteral("h,ij")}));
}
