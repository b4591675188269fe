#pragma once
// ko.local files for the language tests: a table of the three shipped
// languages with a handful of texts, and a folder holding a given ko.local.
#include "core/services/ko_local_format.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace px::testing {

inline QString languageTableText(const QStringList& lines) { return kolocal::joinLines(lines); }

// The three shipped languages with a handful of texts, in file order.
inline kolocal::Contents threeLanguages() {
    kolocal::Contents c;
    c.sourceText = languageTableText({"Apply", "Cancel", "Gaming Mouse Driver", "Tip"});
    c.languages = {
        {"0409", languageTableText({"Apply=Apply", "Cancel=Cancel", "Gaming Mouse Driver=Gaming Mouse Driver", "Tip=Tip"})},
        {"0804", languageTableText({"Apply=应用", "Cancel=取消", "Gaming Mouse Driver=游戏鼠标驱动程序", "Tip=提示"})},
        {"0404", languageTableText({"Apply=套用", "Cancel=取消", "Gaming Mouse Driver=遊戲滑鼠驅動程式", "Tip=提示"})},
    };
    return c;
}

inline QByteArray encodedLanguages(const kolocal::Contents& contents) {
    QByteArray bytes;
    EXPECT_TRUE(kolocal::encode(contents, bytes));
    return bytes;
}

// A new folder whose ko.local holds these bytes.
inline QString languageFolderWith(const QByteArray& bytes) {
    const QString folder = makeTempDir(QStringLiteral("lang"));
    QFile file(QDir(folder).filePath(QStringLiteral("ko.local")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return folder;
}

}  // namespace px::testing
