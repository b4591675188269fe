#pragma once
// TkoCommandSetting: an ordered list of named commands, each with a handler,
// and one call (SetData) that runs every handler in order with one buffer.
// Tuner's main window refreshes all its controls from the data module through
// it whenever the settings change as a whole: one command per group of
// controls.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace px {

enum class TkoGetSet { koGet, koSet };

using TOnGetAndSetSetting = std::function<void(TkoGetSet AType, void* Buffer, std::uint32_t BufferSize)>;

class TkoCommandSetting;

// One named command. An item without OnExecute is skipped by SetData.
class TkoCommand {
public:
    QString Name;
    QString Description;
    TOnGetAndSetSetting OnExecute;
};

// The owned, ordered collection of commands. Items keep their address for
// as long as they are in the collection.
class TkoCommands {
public:
    explicit TkoCommands(TkoCommandSetting* owner = nullptr) : owner_(owner) {}
    TkoCommands(const TkoCommands&) = delete;
    TkoCommands& operator=(const TkoCommands&) = delete;

    // Appends an item. An empty `name` gives the default name "Command<n>"
    // with the smallest n >= 1 that no item carries (compared without case).
    TkoCommand& Add(const QString& name = QString());
    void Delete(int index);
    void Clear();
    // Replaces the items with copies of `other`'s (name, description, handler).
    void Assign(const TkoCommands& other);

    int Count() const { return static_cast<int>(items_.size()); }
    TkoCommand& Items(int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TkoCommand& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

    // The TkoCommandSetting that owns this collection (null for a free one).
    TkoCommandSetting* GetOwner() const { return owner_; }

private:
    QString defaultName() const;

    TkoCommandSetting* owner_;
    std::vector<std::unique_ptr<TkoCommand>> items_;
};

class TkoCommandSetting {
public:
    TkoCommandSetting() : commands_(this) {}
    TkoCommandSetting(const TkoCommandSetting&) = delete;
    TkoCommandSetting& operator=(const TkoCommandSetting&) = delete;

    TkoCommands& Commands() { return commands_; }
    const TkoCommands& Commands() const { return commands_; }
    // Copies the items of `commands` into the owned collection; the owned
    // collection object itself stays.
    void SetCommands(const TkoCommands& commands) { commands_.Assign(commands); }

    // Calls the handler of every command, in order, with (koSet, Buffer,
    // Count). Always returns true. A handler that throws stops the rest; the
    // exception reaches the caller.
    bool SetData(void* Buffer, int Count);

private:
    TkoCommands commands_;
};

}  // namespace px
