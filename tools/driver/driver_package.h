#pragma once
// The driver package as its install tool (DIFxCmd.exe) reads it from the
// package INF, and its installation into a machine of the setup layer: the
// driver file is copied into the system's driver folder, the kernel service
// is created or brought up to date, and every present HID device whose
// hardware ids the package lists gets the service in its filter list (the
// entries already there stay) and is restarted.
//
// The INF is read with the usual INF rules: [Manufacturer] names the model
// sections (with their platform decorations), each model line
// "%Desc%=InstallSection,HardwareId[,HardwareId...]"; the install section's
// .HW section names an AddReg section whose HKR line sets "UpperFilters" or
// "LowerFilters"; its .Services section adds the service, whose section
// gives ServiceType, StartType, ErrorControl, ServiceBinary (%12% is the
// driver folder) and DisplayName (%Name% from [Strings]).

#include "platform/setup/setup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace px::driver {

struct DriverPackage {
    QStringList hardwareIds;
    setup::ServiceConfig service;  // imagePath: the file name inside the driver folder
    QString driverFile;            // the file of the package folder to copy
    bool upperFilter = false;
};

// Reads the INF at `infPath`. nullopt with a reason when it is missing or
// lacks one of the parts above.
std::optional<DriverPackage> readDriverPackage(const QString& infPath, QString* error);

struct InstallOutcome {
    int devices = 0;  // devices that got the filter
    QString error;    // empty when nothing failed
};

// Installs `package` from `packageFolder` into `machine`.
InstallOutcome installDriverPackage(setup::Machine& machine, const DriverPackage& package, const QString& packageFolder);

}  // namespace px::driver
