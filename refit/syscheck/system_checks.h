#pragma once
// Three stateless checks of the running system for the driver install road:
// which Windows release runs, whether the process runs on 64-bit Windows,
// and whether a device reports a problem. Each reads its facts through the
// setup layer, can be called from any thread and never fails: a fact the
// system cannot give yields the negative answer (0, false, or "not a
// workstation").

#include "platform/setup/setup.h"

#include <cstdint>

namespace px {

// Release codes of GetWindowsVersionKind.
enum WindowsVersionKind : std::uint8_t {
    kWindowsOther = 0,
    kWindows95 = 1,
    kWindows95Osr2 = 2,
    kWindows98 = 3,
    kWindows98Se = 4,
    kWindowsMe = 5,
    kWindowsNt31 = 6,
    kWindowsNt35 = 7,
    kWindowsNt351 = 8,
    kWindowsNt4 = 9,
    kWindows2000 = 10,
    kWindowsXp = 11,
    kWindowsServer2003 = 12,
    kWindowsXpX64 = 13,
    kWindowsServer2003R2 = 14,
    kWindowsVista = 15,
    kWindowsServer2008 = 16,
    kWindows7 = 17,
    kWindows8 = 18,
    kWindowsServer2008R2 = 19,
    kWindowsServer2012 = 20,
};

// The release code of a machine with these facts.
std::uint8_t WindowsVersionKindOf(const setup::MachineFacts& facts);
// The release code of this process's machine.
std::uint8_t GetWindowsVersionKind();

// True for a 32-bit process on 64-bit Windows (x64 or Itanium).
bool IsWin64Of(const setup::MachineFacts& facts);
bool IsWin64();

// True when the device's node can be queried and reports a problem.
bool DeviceHasProblem(setup::Machine& machine, const QString& device);

}  // namespace px
