#include "core/services/ko_command_setting.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

using namespace px;

namespace {

QStringList names(const TkoCommands& c) {
    QStringList out;
    for (int i = 0; i < c.Count(); ++i) out.append(c.Items(i).Name);
    return out;
}

TEST(KoCommandSetting, SetDataCallsEveryHandlerInOrderAndSkipsEmptyOnes) {
    TkoCommandSetting setting;
    std::uint8_t record[30964] = {};
    EXPECT_TRUE(setting.SetData(record, sizeof record));  // no commands: nothing to call

    // The commands of Tuner's main window; "SetLED" has no handler.
    QStringList calls;
    for (const char* name : {"SetButton", "SetCPI", "SetMouseParam", "SetProfileBtn", "SetReport", "SetLED"}) {
        TkoCommand& c = setting.Commands().Add(QString::fromLatin1(name));
        if (c.Name == QStringLiteral("SetLED")) continue;
        c.OnExecute = [&calls, &record, name = c.Name](TkoGetSet type, void* buffer, std::uint32_t size) {
            EXPECT_EQ(type, TkoGetSet::koSet);
            EXPECT_EQ(buffer, record);
            EXPECT_EQ(size, 30964u);
            calls.append(name);
        };
    }
    EXPECT_TRUE(setting.SetData(record, sizeof record));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("SetButton"), QStringLiteral("SetCPI"), QStringLiteral("SetMouseParam"),
                                  QStringLiteral("SetProfileBtn"), QStringLiteral("SetReport")}));
    EXPECT_EQ(setting.Commands().GetOwner(), &setting);
}

TEST(KoCommandSetting, UnnamedItemsTakeTheSmallestFreeCommandNumber) {
    struct Step {
        int renameIndex;  // -1: none
        const char* newName;
        const char* nextDefault;
    };
    // After three unnamed items: rename one, then see what the next unnamed item gets.
    const Step steps[] = {
        {0, "SetButton", "Command1"},  // n = 1 is free again
        {1, "command2", "Command4"},   // the same text in lower case still takes n = 2
        {-1, "", "Command4"},
    };
    for (const Step& s : steps) {
        TkoCommands commands;
        for (int i = 0; i < 3; ++i) commands.Add();
        ASSERT_EQ(names(commands), (QStringList{QStringLiteral("Command1"), QStringLiteral("Command2"), QStringLiteral("Command3")}));
        if (s.renameIndex >= 0) commands.Items(s.renameIndex).Name = QString::fromLatin1(s.newName);
        EXPECT_EQ(commands.Add().Name, QString::fromLatin1(s.nextDefault)) << s.newName;
    }
}

TEST(KoCommandSetting, AssigningCommandsCopiesTheItemsIntoTheOwnedCollection) {
    TkoCommands source;
    int calls = 0;
    TkoCommand& a = source.Add(QStringLiteral("SetCPI"));
    a.Description = QStringLiteral("CPI page");
    a.OnExecute = [&](TkoGetSet, void*, std::uint32_t) { ++calls; };
    source.Add();  // unnamed: "Command1"

    TkoCommandSetting setting;
    setting.Commands().Add(QStringLiteral("old"));
    TkoCommands* owned = &setting.Commands();
    setting.SetCommands(source);
    EXPECT_EQ(&setting.Commands(), owned);
    EXPECT_EQ(owned->GetOwner(), &setting);
    EXPECT_EQ(names(*owned), (QStringList{QStringLiteral("SetCPI"), QStringLiteral("Command1")}));
    EXPECT_EQ(owned->Items(0).Description, QStringLiteral("CPI page"));
    setting.SetData(nullptr, 0);
    EXPECT_EQ(calls, 1);
    // The copies are independent of the source.
    source.Items(0).Name = QStringLiteral("changed");
    EXPECT_EQ(owned->Items(0).Name, QStringLiteral("SetCPI"));
}

TEST(KoCommandSetting, HandlersThatChangeTheListDoNotBreakTheRound) {
    TkoCommandSetting setting;
    TkoCommands& commands = setting.Commands();
    QStringList calls;
    // The first handler removes itself and the last command, and adds one.
    commands.Add(QStringLiteral("first")).OnExecute = [&](TkoGetSet, void*, std::uint32_t) {
        calls.append(QStringLiteral("first"));
        commands.Delete(2);
        commands.Delete(0);
        commands.Add(QStringLiteral("late")).OnExecute = [&](TkoGetSet, void*, std::uint32_t) {
            calls.append(QStringLiteral("late"));
        };
    };
    commands.Add(QStringLiteral("second")).OnExecute = [&](TkoGetSet, void*, std::uint32_t) {
        calls.append(QStringLiteral("second"));
    };
    commands.Add(QStringLiteral("third")).OnExecute = [&](TkoGetSet, void*, std::uint32_t) {
        calls.append(QStringLiteral("third"));
    };
    EXPECT_TRUE(setting.SetData(nullptr, 0));
    // Index 1 is now "late"; index 2 no longer exists. Nothing runs twice or
    // from freed memory.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("late")}));

    // A throwing handler stops the rest and reaches the caller.
    TkoCommandSetting throwing;
    int after = 0;
    throwing.Commands().Add().OnExecute = [](TkoGetSet, void*, std::uint32_t) { throw std::runtime_error("x"); };
    throwing.Commands().Add().OnExecute = [&](TkoGetSet, void*, std::uint32_t) { ++after; };
    EXPECT_THROW(throwing.SetData(nullptr, 0), std::runtime_error);
    EXPECT_EQ(after, 0);
}

}  // namespace
