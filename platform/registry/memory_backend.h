#pragma once
// The registry kept in this process's memory, for tests and tools. Only
// registry.cpp and the layer's tests include this header.

#include "platform/registry/registry.h"

#include <QHash>

#include <mutex>

namespace px::registry {

class MemoryBackend final : public Backend {
public:
    Error openKey(RootKey root, const KeyPath& path, bool create) override;
    Error queryValue(RootKey root, const KeyPath& path, const QString& name, ValueInfo& info) override;
    Error readValue(RootKey root, const KeyPath& path, const QString& name, ValueType& type,
                    std::vector<std::uint8_t>& data, std::size_t maxSize) override;
    Error writeValue(RootKey root, const KeyPath& path, const QString& name, ValueType type,
                     std::span<const std::uint8_t> data) override;
    Error deleteValue(RootKey root, const KeyPath& path, const QString& name) override;
    Error valueNames(RootKey root, const KeyPath& path, QStringList& names) override;
    // The copy stays in memory beside the key's values, never listed.
    Error keepCopy(RootKey root, const KeyPath& path, const QString& name, KeptCopy& kept) override;

private:
    struct Value {
        QString name;  // as last written
        ValueType type = ValueType::Binary;
        std::vector<std::uint8_t> data;
    };
    struct KeyData {
        QHash<QString, Value> values;  // by case-folded name
        QStringList order;             // case-folded names in creation order
        QList<Value> kept;             // copies of damaged values, by their copies' names
    };

    static QString keyId(RootKey root, const KeyPath& path);
    static QString keyId(RootKey root, const QStringList& segments, qsizetype count);
    KeyData* find(RootKey root, const KeyPath& path);

    std::mutex mutex_;
    QHash<QString, KeyData> keys_;  // by root and case-folded path
};

}  // namespace px::registry
