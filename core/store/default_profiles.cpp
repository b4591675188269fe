/*
 * Writes the factory content into records through their byte views: the profile-group record, the
 * all-settings record, the game profile, and the resets of the Sensitivity and Advanced pages.
 * Each writer sets only the fields it names, so running it over a record that already holds data
 * leaves every other byte as it was. The game profile and the Sensitivity reset both use
 * writeDefaultCpiTable. The game profile and the Advanced reset both use writeDefaultLight.
 * Folders are joined with '/' through withSeparator.
 */
#include "core/store/default_profiles.h"

#include "core/device/device_encoders.h"

#include <algorithm>

namespace px::defaults {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// A separator is added only when one is missing: "docs" and "docs/" both give "docs/", so
// profilesFolderIn yields "docs/Gaming Mouse Profiles" either way.
QString withSeparator(const QString& folder) { return folder.endsWith(kSeparator) ? folder : folder + kSeparator; }

void writeHeaderFields(ButtonFuncInfoView<std::uint8_t> record, const DefaultButtonRecord& d) {
    record.setButtonIndex(d.buttonIndex);
    record.setFunctionId(d.functionId);
    record.setKind(d.kind);
    record.setFunctionType(d.functionType);
    record.setItemId(d.itemId);
}

void writeDefaultLight(MouseConfigInfoView<std::uint8_t> config) {
    const auto led = config.ledConfig();
    led.setR(kDefaultLedR);
    led.setG(kDefaultLedG);
    led.setB(kDefaultLedB);
    led.setBrightLevel(kDefaultBrightLevel);
    led.setBreathSpeed(kDefaultBreathSpeed);
    // BREATH_SECOND is not part of the default: it keeps what the record held.
}

void setUseDiffentXYWords(MouseConfigInfoView<std::uint8_t> config, std::uint16_t value) {
    // Only the UseDiffentXY words of the four default levels (0..3) are written; the words of
    // later slots keep their value.
    for (std::size_t i = 0; i < kDefaultCpiLevels.size(); ++i) config.setUseDiffentXY(i, value);
}

}  // namespace

QString profilesFolderIn(const QString& documentsFolder) {
    return withSeparator(documentsFolder) + kProfilesFolderName.toString();
}

QString macroFolderOf(const QString& profilesFolder, std::size_t index) {
    // The index is 0-based and the folder number 1-based: index 0 gives
    // "<folder>/Profile1_Macros".
    return withSeparator(profilesFolder) + QStringLiteral("Profile%1_Macros").arg(index + 1);
}

bool writeDefaultProfileSettingGroup(ProfileSettingGroupView<std::uint8_t> group, const QString& profilesFolder) {
    group.setCurrentProfileGroup(0);
    group.setProfileIndexOfProfileGroup(0, 0);
    group.setProfileIndexOfProfileGroup(1, 1);
    // The folder is stored without a trailing separator, as in every entry.
    QString folder = profilesFolder;
    while (folder.size() > 1 && folder.endsWith(kSeparator)) folder.chop(1);
    // Each setter reports whether its text fit the field. Because &= does not short-circuit, every
    // entry and field is still tried after a failure, and the result is false if any of them did
    // not fit.
    bool allFit = true;
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        const auto entry = group.profileSettingList(i);
        entry.setLeadingWord(0);
        entry.setStorageFlag(StorageFlag::kFile);
        allFit &= entry.setFileName(defaultProfileFileName(i));
        allFit &= entry.setKeyPath(kRegistryKeyPath);
        allFit &= entry.setFilePath(folder);
        // The macro folder is built from the trimmed folder, so it has exactly one separator
        // before "Profile<n>_Macros".
        allFit &= entry.setMacroPath(macroFolderOf(folder, i));
    }
    return allFit;
}

std::int32_t defaultLanguagePosition(const QString& osLanguageId) {
    // The comparison ignores case. Any id other than these two, including an empty one, falls
    // through to position 0.
    if (osLanguageId.compare(QStringLiteral("0804"), Qt::CaseInsensitive) == 0) return 1;
    if (osLanguageId.compare(QStringLiteral("0404"), Qt::CaseInsensitive) == 0) return 2;
    return 0;
}

void writeDefaultAllSettings(AllGamesInfoView<std::uint8_t> all, const QString& osLanguageId) {
    for (std::size_t i = 0; i < kGameProfiles; ++i) {
        const auto entry = all.allgameset(i);
        entry.setLeadingWord(0);
        entry.setStorageFlag(StorageFlag::kRegistry);
        entry.setFilePath(QStringView());
    }
    // The loop above cleared every leading word. After this line, only entry 0 holds 1.
    all.allgameset(0).setLeadingWord(1);
    all.setCurrentGame(0);
    all.setCurrentLanguage(defaultLanguagePosition(osLanguageId));
}

void writeDefaultCpiTable(MouseConfigInfoView<std::uint8_t> config) {
    for (std::size_t k = 0; k < kCpiLevelsUsed; ++k) {
        // Both tables are first cleared for all kCpiLevelsUsed levels, so every level past the
        // four defaults ends disabled with X and Y at 0.
        for (const auto level : {config.cpiState(k), config.hwCPIState(k)}) {
            level.setX(0);
            level.setY(0);
            level.setEnabled(0);
        }
    }
    for (std::size_t k = 0; k < kDefaultCpiLevels.size(); ++k) {
        const std::uint16_t cpi = kDefaultCpiLevels[k];
        // The user table keeps the level as given (for example 1600 for level 2). The hardware
        // table gets the result of SnapCpiValue, and X and Y share that one value.
        const auto hardware = static_cast<std::uint16_t>(SnapCpiValue(MaxCardinal(cpi, cpi)));
        const auto user = config.cpiState(k);
        user.setX(cpi);
        user.setY(cpi);
        user.setEnabled(1);
        const auto snapped = config.hwCPIState(k);
        snapped.setX(hardware);
        snapped.setY(hardware);
        snapped.setEnabled(1);
    }
    config.setCurrentCPIIndex(kDefaultCurrentCpiIndex);
}

void writeDefaultGameProfile(MouseProfileInfoView<std::uint8_t> profile) {
    const auto config = profile.configInfo();
    profile.profileHeader().setFFileVersion(kProfileFileVersion);
    config.setButtonCount(kDefaultButtonCount);

    // Only the function data of the first ten records is zeroed. The header fields of buttons 0..6
    // and of the two vertical-wheel records are then written.
    for (std::size_t i = 0; i < kClearedFunctionDataRecords; ++i) {
        const auto data = config.buttonFuncInfo(i).functionData();
        std::fill(data.begin(), data.end(), std::uint8_t{0});
    }
    for (std::size_t i = 0; i < kDefaultButtons.size(); ++i) writeHeaderFields(config.buttonFuncInfo(i), kDefaultButtons[i]);
    for (std::size_t i = 0; i < kDefaultVWheel.size(); ++i) writeHeaderFields(config.vWheelButtonFuncInfo(i), kDefaultVWheel[i]);

    config.setHwvWheelValue(kDefaultHwvWheelValue);
    config.setWheelLedOnOff(kDefaultWheelLedOnOff);
    config.setVWheelSpeed(kDefaultVWheelSpeed);
    config.setDoubleClickSpeed(kDefaultDoubleClickSpeed);
    config.setPointerSpeed(kDefaultPointerSpeed);
    config.setPointerAcceleration(kDefaultPointerAcceleration);
    config.setReportRate(kDefaultReportRate);
    writeDefaultLight(config);
    // The game profile sets CPILevel, but writeDefaultCpiSetting does not touch it.
    config.setCPILevel(kDefaultCpiLevelSlots);

    writeDefaultCpiTable(config);
    // Here the four UseDiffentXY words are set to 1, whereas the Sensitivity reset sets them to 0.
    setUseDiffentXYWords(config, 1);

    profile.macroKeyInfoList().setNMacroInfoCount(0);
    config.setApplyCPISettingEachProfile(1);
    config.setApplyAccelaration(0);
    config.setApplyDiffirentXY(0);
    config.setFireKeySpeed(kDefaultFireKeySpeed);
    config.setFireKeyCount(kDefaultFireKeyCount);
}

void writeDefaultCpiSetting(MouseProfileInfoView<std::uint8_t> profile) {
    const auto config = profile.configInfo();
    writeDefaultCpiTable(config);
    // Only the table, the current level, the XY words and the three apply flags change; the report
    // rate and the light are left alone.
    setUseDiffentXYWords(config, 0);
    config.setApplyCPISettingEachProfile(1);
    config.setApplyAccelaration(0);
    config.setApplyDiffirentXY(0);
}

void writeDefaultLightAndReportAdvancedSetting(MouseProfileInfoView<std::uint8_t> profile) {
    const auto config = profile.configInfo();
    config.setApplyCPISettingEachProfile(1);
    // This reset sets acceleration to 1 and fire-key speed to 5, where the game profile uses 0 and
    // 10. It does not touch the CPI table.
    config.setApplyAccelaration(kAdvancedResetApplyAccelaration);
    config.setApplyDiffirentXY(0);
    config.setFireKeySpeed(kAdvancedResetFireKeySpeed);
    config.setFireKeyCount(kDefaultFireKeyCount);
    config.setReportRate(kDefaultReportRate);
    writeDefaultLight(config);
    config.setWheelLedOnOff(kDefaultWheelLedOnOff);
}

}  // namespace px::defaults
