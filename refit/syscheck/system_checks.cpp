/*
 * Turns machine facts into three answers: a Windows release code, whether a 32-bit process runs on
 * 64-bit Windows, and whether a device node reports a problem. Each of the first two checks has an
 * ...Of form that takes the facts directly and a short form that reads setup::systemMachine(). The
 * release code branches first on the platform id (1 for the 9x line, 2 for NT). It then looks at
 * the major and minor version, and after that at the service-pack letter, the product type, the R2
 * flag and the native architecture.
 */
#include "refit/syscheck/system_checks.h"

namespace px {

namespace {

constexpr std::uint32_t kPlatform9x = 1;
constexpr std::uint32_t kPlatformNt = 2;

bool isWorkstation(const setup::MachineFacts& f) { return f.productType && *f.productType == setup::kProductWorkstation; }

// The minor number decides the release: up to 9 is 95, up to 89 is 98, and exactly 90 is Me. For
// example, minor 10 with "A" gives 98 SE, but minor 10 with "C" stays 98. Letters are compared
// case-sensitively on the trimmed string, so "b" gives plain 95.
std::uint8_t kind9x(const setup::MachineFacts& f, const QString& servicePack) {
    const std::uint32_t minor = f.minorVersion;
    if (minor <= 9) return servicePack == QLatin1String("B") || servicePack == QLatin1String("C") ? kWindows95Osr2 : kWindows95;
    if (minor <= 89) return servicePack == QLatin1String("A") || servicePack == QLatin1String("B") ? kWindows98Se : kWindows98;
    if (minor == 90) return kWindowsMe;
    return kWindowsOther;
}

std::uint8_t kindNt(const setup::MachineFacts& f) {
    const std::uint32_t minor = f.minorVersion;
    switch (f.majorVersion) {
    case 3:
        if (minor == 1) return kWindowsNt31;
        if (minor == 5) return kWindowsNt35;
        if (minor == 51) return kWindowsNt351;
        return kWindowsOther;
    case 4: return kWindowsNt4;
    case 5:
        if (minor == 0) return kWindows2000;
        if (minor == 1) return kWindowsXp;
        if (minor == 2) {
            // The R2 flag is checked before the architecture and the product type, so an R2
            // workstation on x64 is still Server 2003 R2.
            if (f.serverR2 != 0) return kWindowsServer2003R2;
            // Without the native system information the record stays zero: x86.
            const std::uint16_t architecture = f.nativeArchitecture.value_or(setup::kArchitectureX86);
            // Only a 5.2 workstation that is not x86 is XP x64. A server, or a failed product-type
            // query (which isWorkstation reads as false), falls through to Server 2003.
            if (architecture != setup::kArchitectureX86 && isWorkstation(f)) return kWindowsXpX64;
            return kWindowsServer2003;
        }
        return kWindowsOther;
    case 6:
        // For 6.x a failed product-type query also counts as a server; for example, 6.1 without it
        // gives Server 2008 R2.
        if (minor == 0) return isWorkstation(f) ? kWindowsVista : kWindowsServer2008;
        if (minor == 1) return isWorkstation(f) ? kWindows7 : kWindowsServer2008R2;
        if (minor == 2) return isWorkstation(f) ? kWindows8 : kWindowsServer2012;
        return kWindowsOther;
    default: return kWindowsOther;
    }
}

}  // namespace

std::uint8_t WindowsVersionKindOf(const setup::MachineFacts& facts) {
    if (facts.platformId == kPlatform9x) return kind9x(facts, facts.servicePack.trimmed());
    if (facts.platformId == kPlatformNt) return kindNt(facts);
    return kWindowsOther;
}

std::uint8_t GetWindowsVersionKind() { return WindowsVersionKindOf(setup::systemMachine().facts()); }

bool IsWin64Of(const setup::MachineFacts& facts) {
    // Only a process under WOW64 asks for the native architecture.
    if (!facts.processIsWow64.value_or(false) || !facts.nativeArchitecture) return false;
    return *facts.nativeArchitecture == setup::kArchitectureAmd64 || *facts.nativeArchitecture == setup::kArchitectureIa64;
}

bool IsWin64() { return IsWin64Of(setup::systemMachine().facts()); }

bool DeviceHasProblem(setup::Machine& machine, const QString& device) {
    const auto status = machine.deviceStatus(device);
    // A missing status, whether the query failed or the device is unknown, reads as no problem.
    return status && (status->status & setup::kNodeHasProblem) != 0;
}

}  // namespace px
