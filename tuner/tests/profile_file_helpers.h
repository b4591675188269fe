#pragma once
// What the tests of the profile import and export share: file dialogs that
// hand out the files a user would choose, and reading and writing the bytes
// of files and records.

#include "tuner/preset/profile_transfer.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace px::testing {

using Bytes = std::vector<std::uint8_t>;

// Answers the open and save dialogs with the files set here (empty: the user
// cancelled) and notes the folder each dialog started in, in order.
class ScriptedDialogs : public ProfileFileDialogs {
public:
    QString openProfileFile(const QString& initialFolder) override {
        startedIn.append(initialFolder);
        return toOpen;
    }
    QString saveProfileFile(const QString& initialFolder) override {
        startedIn.append(initialFolder);
        return toSave;
    }
    QString toOpen, toSave;
    QStringList startedIn;
};

inline Bytes fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

inline bool writeFileBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

template <class Image>
Bytes bytesOf(const Image& image) {
    return Bytes(image.raw.begin(), image.raw.end());
}

}  // namespace px::testing
