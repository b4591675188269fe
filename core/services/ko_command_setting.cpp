#include "core/services/ko_command_setting.h"

namespace px {

QString TkoCommands::defaultName() const {
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("Command%1").arg(n);
        bool taken = false;
        for (const auto& item : items_) {
            if (item->Name.compare(candidate, Qt::CaseInsensitive) == 0) {
                taken = true;
                break;
            }
        }
        if (!taken) return candidate;
    }
}

TkoCommand& TkoCommands::Add(const QString& name) {
    auto item = std::make_unique<TkoCommand>();
    item->Name = name.isEmpty() ? defaultName() : name;
    items_.push_back(std::move(item));
    return *items_.back();
}

void TkoCommands::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

void TkoCommands::Clear() { items_.clear(); }

void TkoCommands::Assign(const TkoCommands& other) {
    if (&other == this) return;
    Clear();
    for (const auto& source : other.items_) {
        // As when items are streamed in: the item is added with its default
        // name first, then takes the source's name.
        TkoCommand& copy = Add();
        copy.Name = source->Name;
        copy.Description = source->Description;
        copy.OnExecute = source->OnExecute;
    }
}

bool TkoCommandSetting::SetData(void* Buffer, int Count) {
    const auto size = static_cast<std::uint32_t>(Count < 0 ? 0 : Count);
    const int count = commands_.Count();
    // Handlers may add or remove commands. The commands present at the start
    // are the ones called; an index that no longer exists ends the round, and
    // each handler runs from a copy so that removing its own command cannot
    // destroy it mid-call.
    for (int i = 0; i < count && i < commands_.Count(); ++i) {
        const TOnGetAndSetSetting handler = commands_.Items(i).OnExecute;
        if (handler) handler(TkoGetSet::koSet, Buffer, size);
    }
    return true;
}

}  // namespace px
