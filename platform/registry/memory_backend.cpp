/*
 * Keeps the registry in a hash of keys, each found by a string built from its root and case-folded
 * path, and each holding its values by case-folded name. Every public method takes the one mutex
 * and works on the hash through find(). Keys come into being only through openKey with create,
 * which also makes every ancestor.
 */
#include "platform/registry/memory_backend.h"

namespace px::registry {

std::shared_ptr<Backend> makeMemoryBackend() { return std::make_shared<MemoryBackend>(); }

// Root in hex, then each of the first `count` segments case-folded behind a backslash:
// HKEY_CURRENT_USER with "Software\X" gives "80000001\software\x", and count 0 gives just
// "80000001".
QString MemoryBackend::keyId(RootKey root, const QStringList& segments, qsizetype count) {
    QString id = QString::number(root, 16);
    for (qsizetype i = 0; i < count; ++i) id += QLatin1Char('\\') + segments[i].toCaseFolded();
    return id;
}

QString MemoryBackend::keyId(RootKey root, const KeyPath& path) {
    return keyId(root, path.segments, path.segments.size());
}

// The pointer points into keys_, so callers use it only while they hold mutex_; null when the key
// was never made.
MemoryBackend::KeyData* MemoryBackend::find(RootKey root, const KeyPath& path) {
    auto it = keys_.find(keyId(root, path));
    return it == keys_.end() ? nullptr : &it.value();
}

Error MemoryBackend::openKey(RootKey root, const KeyPath& path, bool create) {
    std::lock_guard lock(mutex_);
    if (find(root, path)) return Error::None;
    if (!create) return Error::KeyNotFound;
    // n runs up to the full count, so the root-only id and every ancestor are made as well as the
    // key itself; existing entries keep their values.
    for (qsizetype n = 0; n <= path.segments.size(); ++n) {
        const QString id = keyId(root, path.segments, n);
        if (!keys_.contains(id)) keys_.insert(id, KeyData{});
    }
    return Error::None;
}

Error MemoryBackend::queryValue(RootKey root, const KeyPath& path, const QString& name, ValueInfo& info) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    auto it = key->values.constFind(name.toCaseFolded());
    if (it == key->values.cend()) return Error::ValueNotFound;
    info.type = it->type;
    info.size = it->data.size();
    return Error::None;
}

Error MemoryBackend::readValue(RootKey root, const KeyPath& path, const QString& name, ValueType& type,
                               std::vector<std::uint8_t>& data, std::size_t maxSize) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    auto it = key->values.constFind(name.toCaseFolded());
    if (it == key->values.cend()) return Error::ValueNotFound;
    // Checked before anything is assigned, so on TooLarge both type and data keep what the caller
    // had.
    if (it->data.size() > maxSize) return Error::TooLarge;
    type = it->type;
    data = it->data;
    return Error::None;
}

Error MemoryBackend::writeValue(RootKey root, const KeyPath& path, const QString& name, ValueType type,
                                std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    const QString folded = name.toCaseFolded();
    // A name already present keeps its place in order while the insert below replaces its stored
    // case, so valueNames lists the newest spelling at the first-written position.
    if (!key->values.contains(folded)) key->order.append(folded);
    key->values.insert(folded, Value{name, type, std::vector<std::uint8_t>(data.begin(), data.end())});
    return Error::None;
}

Error MemoryBackend::deleteValue(RootKey root, const KeyPath& path, const QString& name) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    const QString folded = name.toCaseFolded();
    if (!key->values.remove(folded)) return Error::ValueNotFound;
    key->order.removeOne(folded);
    return Error::None;
}

Error MemoryBackend::valueNames(RootKey root, const KeyPath& path, QStringList& names) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    QStringList result;
    for (const QString& folded : key->order) result.append(key->values.value(folded).name);
    names = std::move(result);
    return Error::None;
}

Error MemoryBackend::keepCopy(RootKey root, const KeyPath& path, const QString& name, KeptCopy& kept) {
    std::lock_guard lock(mutex_);
    KeyData* key = find(root, path);
    if (!key) return Error::KeyNotFound;
    auto it = key->values.constFind(name.toCaseFolded());
    if (it == key->values.cend()) return Error::ValueNotFound;
    // A kept copy with the same type, the same bytes and a name starting with this value's name
    // plus ".damaged-" is reused, so keeping the same damage twice adds nothing.
    for (const Value& earlier : key->kept) {
        if (earlier.type == it->type && earlier.data == it->data && earlier.name.startsWith(it->name + QStringLiteral(".damaged-"))) {
            kept.at = earlier.name;
            return Error::None;
        }
    }
    Value copy = *it;
    // The number is this key's count of kept copies plus one: the first copy of "Foo" becomes
    // "Foo.damaged-1".
    copy.name = it->name + QStringLiteral(".damaged-%1").arg(key->kept.size() + 1);
    key->kept.append(copy);
    kept.at = copy.name;
    return Error::None;
}

}  // namespace px::registry
