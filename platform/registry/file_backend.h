#pragma once
// The registry kept as a folder tree: one folder per key, one file per value.
// Only registry.cpp and the layer's tests include this header.
//
// A key segment "Foo" is the folder "foo.k", a value "Bar" the file "bar.v".
// Names are case-folded and percent-encoded (only a-z, 0-9, "_", "-" and a
// "." that is not the first character stay as they are; the empty value name
// is "@"), so names that differ only in case meet in one file and no name can
// leave its key's folder. The suffixes keep a value and a sub-key of the same
// name apart.
//
// A value file holds a 16-byte header and then the data:
//   0  "PXRV"           magic
//   4  u32 version (1)
//   8  u32 value type   (3 binary, 4 integer)
//   12 u32 N            bytes of the value's name
//   16 N bytes          the name in UTF-8, in the case it was written with
//   16+N                the value's data
// All numbers little-endian.
//
// The kept copy of a damaged value (keepCopy) is the value file's bytes as
// they were, in "<value file>.damaged-<UTC time>" beside it: no value file
// name ends that way, so no reader takes it for a value.

#include "platform/registry/registry.h"

namespace px::registry {

class FileBackend final : public Backend {
public:
    FileBackend(QString userRoot, QString machineRoot);

    Error openKey(RootKey root, const KeyPath& path, bool create) override;
    Error queryValue(RootKey root, const KeyPath& path, const QString& name, ValueInfo& info) override;
    Error readValue(RootKey root, const KeyPath& path, const QString& name, ValueType& type,
                    std::vector<std::uint8_t>& data, std::size_t maxSize) override;
    Error writeValue(RootKey root, const KeyPath& path, const QString& name, ValueType type,
                     std::span<const std::uint8_t> data) override;
    Error deleteValue(RootKey root, const KeyPath& path, const QString& name) override;
    Error valueNames(RootKey root, const KeyPath& path, QStringList& names) override;
    Error keepCopy(RootKey root, const KeyPath& path, const QString& name, KeptCopy& kept) override;
    QString location(RootKey root, const KeyPath& path, const QString& name) const override;

    // The encoded form of one name (without suffix); empty when the name
    // cannot be stored.
    static QString encodeName(const QString& name);

    // The folder of a key and the file of a value; empty on an invalid root
    // or name.
    QString keyFolder(RootKey root, const KeyPath& path) const;
    QString valueFile(RootKey root, const KeyPath& path, const QString& name) const;

private:
    QString userRoot_;
    QString machineRoot_;
};

}  // namespace px::registry
