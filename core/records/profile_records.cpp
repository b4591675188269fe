/*
 * Repairs game-profile, profile-group and all-settings records in place after they are read, and
 * adds one note to a RecordRepairs for each change. The three public validate overloads share the
 * anonymous helpers. clampI32 handles signed counts and indexes. validateEntryFields fixes a
 * storage entry's flag and text terminators. validateButtonMacro hands each macro-kind button
 * record to the macro validator and prefixes its notes. The profile overload also appends the
 * repairs of its macro list.
 */
#include "core/records/profile_records.h"

namespace px {

namespace {

template <class T>
T clampTo(T v, T lo, T hi) {
    // Uses only operator<; e.g. clampTo(20, 0, 15) gives 15 and clampTo(-3, 0, 15) gives 0.
    return v < lo ? lo : (hi < v ? hi : v);
}

void clampI32(std::int32_t& v, std::int32_t lo, std::int32_t hi, const char* what, RecordRepairs& r) {
    const std::int32_t fixed = clampTo(v, lo, hi);
    // An in-range value is neither written nor noted. For example, ButtonCount -3 with bounds
    // 0..15 becomes 0 with the note "ButtonCount -3 set to 0".
    if (fixed != v) {
        r.note(QStringLiteral("%1 %2 set to %3").arg(QLatin1String(what)).arg(v).arg(fixed));
        v = fixed;
    }
}

// Storage flag and text terminators of one storage entry; `prefix` names it
// in the notes.
void validateEntryFields(ProfileSettingEntryView<std::uint8_t> e, const QString& prefix, RecordRepairs& r) {
    using E = ProfileSettingEntryView<std::uint8_t>;
    const std::uint8_t flag = e.storageFlag();
    if (flag != StorageFlag::kRegistry && flag != StorageFlag::kFile) {
        e.setStorageFlag(StorageFlag::kFile);
        r.note(prefix + QStringLiteral("unknown storage flag %1 taken as file").arg(flag));
    }
    // terminateWide has already cut the text when it returns true, so this lambda only records the
    // note.
    const auto terminate = [&](bool repaired, const char* field) {
        if (repaired) r.note(prefix + QLatin1String(field) + QStringLiteral(" without terminator cut"));
    };
    terminate(bytes::terminateWide<E::kFilePath, kPathChars>(e.bytes()), "FilePath");
    terminate(bytes::terminateWide<E::kKeyPath, kPathChars>(e.bytes()), "KeyPath");
    terminate(bytes::terminateWide<E::kFileName, kProfileFileNameChars>(e.bytes()), "FileName");
    terminate(bytes::terminateWide<E::kMacroPath, kPathChars>(e.bytes()), "MacroPath");
}

void validateButtonMacro(ButtonFuncInfoView<std::uint8_t> button, const QString& prefix, RecordRepairs& r) {
    // Records of any other kind keep their stale macro bytes untouched.
    if (button.kind() != ButtonKind::kMacro) return;
    // The macro is validated on its own, and its notes are re-prefixed so each one names the
    // record it came from.
    const RecordRepairs m = validate(button.macro());
    for (const QString& n : m.notes) r.note(prefix + n);
}

}  // namespace

QString defaultProfileFileName(std::size_t index) {
    return QStringLiteral("Profile%1.pfd").arg(index + 1);
}

RecordRepairs validate(MouseProfileInfoView<std::uint8_t> profile) {
    RecordRepairs r;
    const auto config = profile.configInfo();

    std::int32_t buttonCount = config.buttonCount();
    // The upper bound is kProfileButtons itself, because this is a count and not an index.
    clampI32(buttonCount, 0, static_cast<std::int32_t>(kProfileButtons), "ButtonCount", r);
    config.setButtonCount(buttonCount);

    std::int32_t cpiIndex = config.currentCPIIndex();
    clampI32(cpiIndex, 0, static_cast<std::int32_t>(kCurrentCpiIndexMax), "CurrentCPIIndex", r);
    config.setCurrentCPIIndex(cpiIndex);

    // cpiLevel is unsigned, so only the upper bound can be exceeded.
    if (config.cpiLevel() > kCpiLevelMax) {
        r.note(QStringLiteral("CPILevel %1 set to %2").arg(config.cpiLevel()).arg(kCpiLevelMax));
        config.setCPILevel(kCpiLevelMax);
    }

    // All fifteen records are checked whatever ButtonCount says. Buttons are numbered from 1 in
    // the notes, and wheel records from 0.
    for (std::size_t i = 0; i < kProfileButtons; ++i)
        validateButtonMacro(config.buttonFuncInfo(i), QStringLiteral("button %1: ").arg(i + 1), r);
    for (std::size_t i = 0; i < kWheelRecords; ++i) {
        validateButtonMacro(config.vWheelButtonFuncInfo(i), QStringLiteral("wheel record %1: ").arg(i), r);
        validateButtonMacro(config.hWheelButtonFuncInfo(i), QStringLiteral("horizontal wheel record %1: ").arg(i), r);
    }

    r.append(validate(profile.macroKeyInfoList()));
    return r;
}

RecordRepairs validate(ProfileSettingGroupView<std::uint8_t> group) {
    RecordRepairs r;
    std::int32_t mode = group.currentProfileGroup();
    clampI32(mode, 0, static_cast<std::int32_t>(kModes) - 1, "CurrentProfileGroup", r);
    group.setCurrentProfileGroup(mode);

    for (std::size_t m = 0; m < kModes; ++m) {
        std::int32_t index = group.profileIndexOfProfileGroup(m);
        clampI32(index, 0, static_cast<std::int32_t>(kGameProfiles) - 1, "ProfileIndexOfProfileGroup", r);
        group.setProfileIndexOfProfileGroup(m, index);
    }

    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        const auto entry = group.profileSettingList(i);
        const QString prefix = QStringLiteral("profile entry %1: ").arg(i);
        validateEntryFields(entry, prefix, r);
        const QString name = entry.fileName();
        // The unsafe-name test comes first, so only a name that is safe but unwritable marks the
        // record unusable. For example, entry 2 gets "Profile3.pfd".
        if (!records::isSafeFileName(name)) {
            entry.setFileName(defaultProfileFileName(i));
            r.note(prefix + QStringLiteral("file name \"%1\" replaced by %2").arg(name, defaultProfileFileName(i)));
        }
        else if (!records::isWritableFileName(name)) {
            // Repairs continue after this, so the notes still cover every entry.
            r.unusable = true;
            entry.setFileName(defaultProfileFileName(i));
            r.note(prefix + QStringLiteral("file name \"%1\", none this program writes, replaced by %2").arg(name, defaultProfileFileName(i)));
        }
    }
    return r;
}

RecordRepairs validate(AllGamesInfoView<std::uint8_t> all) {
    RecordRepairs r;
    std::int32_t game = all.currentGame();
    clampI32(game, 0, static_cast<std::int32_t>(kGameProfiles) - 1, "CurrentGame", r);
    all.setCurrentGame(game);

    // A position outside the language list names no language: the first
    // one is taken, as the language choice does for it.
    const std::int32_t language = all.currentLanguage();
    // The value is reset rather than clamped, so 7 becomes 0, not 2.
    if (language < 0 || language >= kLanguageCount) {
        r.note(QStringLiteral("CurrentLanguage %1 set to 0").arg(language));
        all.setCurrentLanguage(0);
    }

    // The FileName of these entries is not checked or replaced.
    for (std::size_t i = 0; i < kGameProfiles; ++i)
        validateEntryFields(all.allgameset(i), QStringLiteral("settings entry %1: ").arg(i), r);
    return r;
}

}  // namespace px
