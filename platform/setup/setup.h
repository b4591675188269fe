#pragma once
// The machine the driver installer works on: the facts of the running
// system (its release and processor), the present devices of a device setup
// class with their hardware ids, filter lists and state, the service store
// of kernel drivers, and the system's own folder where drivers are copied.
//
// The backend is picked once per process, as the HID layer's is: the
// emulated machine of the folder that PX740_EMULATION names, else this Linux
// machine, which is not the system the driver package is for. On Linux the
// devices are the HID devices the kernel knows; filter lists, services and
// the system folder do not exist there: the machine says it takes no driver
// package, and the calls that need those things answer NotAvailable.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace px::setup {

// The device setup class of HID devices.
inline constexpr const char* kHidClassGuid = "{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";

// Processor architectures of the native system information.
inline constexpr std::uint16_t kArchitectureX86 = 0;
inline constexpr std::uint16_t kArchitectureIa64 = 6;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;
// The product type of a workstation in the extended version information.
inline constexpr std::uint8_t kProductWorkstation = 1;

struct MachineFacts {
    // 1 for the 9x line, 2 for the NT line; 0 for a system of neither.
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    QString servicePack;
    // The product type of the extended version query; nullopt when the
    // query fails.
    std::optional<std::uint8_t> productType;
    // The SM_SERVERR2 system metric (non-zero on Server 2003 R2).
    std::int32_t serverR2 = 0;
    // The native processor architecture; nullopt when the system cannot
    // tell it (no native system information call).
    std::optional<std::uint16_t> nativeArchitecture;
    // Whether this process runs as a 32-bit process on a 64-bit system;
    // nullopt when the system cannot tell (no such query).
    std::optional<bool> processIsWow64;
};

enum class Status {
    Ok,
    NotAvailable,  // this machine has no such thing (filter lists on Linux, ...)
    NotFound,      // no such device or service
    Exists,        // a service of that name exists already
    Failed,        // the store could not be read or written
};

struct Result {
    Status status = Status::Ok;
    QString message;  // what failed, in English, for the log
    bool ok() const { return status == Status::Ok; }
    static Result success() { return {}; }
};

// Multi-string properties of a device, by their setup numbers.
enum class DeviceProperty : std::uint32_t {
    HardwareId = 1,
    UpperFilters = 17,
    LowerFilters = 18,
};

// The device node's status flags and problem code.
inline constexpr std::uint32_t kNodeStarted = 0x8;
inline constexpr std::uint32_t kNodeHasProblem = 0x400;
inline constexpr std::uint32_t kProblemDisabled = 22;
inline constexpr std::uint32_t kProblemFailedAdd = 31;

struct DeviceStatus {
    std::uint32_t status = 0;
    std::uint32_t problem = 0;
};

// A kernel service as the service store keeps it.
inline constexpr std::uint32_t kServiceKernelDriver = 1;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceErrorNormal = 1;

struct ServiceConfig {
    QString name;
    std::uint32_t type = kServiceKernelDriver;
    std::uint32_t startType = kServiceDemandStart;
    std::uint32_t errorControl = kServiceErrorNormal;
    QString imagePath;
    QString displayName;
};

class Machine {
public:
    virtual ~Machine() = default;

    virtual MachineFacts facts() = 0;
    // Whether this is a system the driver package is for: one with filter
    // lists, kernel services and a system folder that drivers go into.
    virtual bool takesDriverPackages() = 0;

    // The instance ids of the present devices of the setup class, in a
    // stable order; nullopt when the device set cannot be had.
    virtual std::optional<QStringList> presentDevices(const QString& classGuid) = 0;
    // A multi-string property of a device; nullopt when the device or the
    // property does not exist.
    virtual std::optional<QStringList> deviceStrings(const QString& device, DeviceProperty property) = 0;
    virtual Result setDeviceStrings(const QString& device, DeviceProperty property, const QStringList& strings) = 0;
    // nullopt when the node cannot be queried.
    virtual std::optional<DeviceStatus> deviceStatus(const QString& device) = 0;
    // Disables or enables the device; enabling starts it afresh.
    virtual Result changeDeviceState(const QString& device, bool enable) = 0;

    // Whether the service store can be opened for changes.
    virtual Result openServiceManager() = 0;
    // Service names compare without regard to case.
    virtual std::optional<ServiceConfig> service(const QString& name) = 0;
    // Exists when a service of that name is there already.
    virtual Result createService(const ServiceConfig& config) = 0;
    // Replaces the configuration of an existing service (NotFound when none).
    virtual Result changeServiceConfig(const ServiceConfig& config) = 0;

    // The system's own folder (drivers go to its System32/Drivers); empty
    // when the machine has none.
    virtual QString windowsFolder() = 0;
};

// The machine the environment selects: the emulated machine of a trusted
// emulation folder (platform/emulation), else this Linux machine.
std::unique_ptr<Machine> machineForEnvironment();

// The machine of this process (created on first use, lives until exit).
Machine& systemMachine();

// The environment variable whose value, a folder, selects the emulated
// machine (the same that selects the emulated mouse).
inline constexpr const char* kEmulationVariable = "PX740_EMULATION";

// True when the name is in the list, compared without regard to case.
bool containsName(const QStringList& names, const QString& name);

// A filter list with `name` added: the entries already there stay, in their
// order; the name goes at the end unless the list has it already.
QStringList withFilter(const QStringList& filters, const QString& name);

}  // namespace px::setup
