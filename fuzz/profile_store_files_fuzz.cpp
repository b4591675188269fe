// The profile files of the documents folder as a user's disk may hold them,
// damaged, cut short, grown or replaced: the input is the first profile's
// file, read whole when the data module starts and read again as an import.
// Loading never faults, every profile it then holds is a record that needs
// no repair, and the file on disk is left as it was.
#include "core/records/profile_records.h"
#include "core/store/data_module.h"
#include "core/store/default_profiles.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void checkRecords(const px::TDM& dm) {
    auto profile = std::make_unique<px::TMOUSEPROFILEINFO>();
    for (int i = 0; i < static_cast<int>(px::kGameProfiles); ++i) {
        if (!dm.ReadProfileInfo(*profile, i)) std::abort();
        if (!px::validate(*profile).clean()) std::abort();
    }
    *profile = dm.currentProfileInfo();
    if (!px::validate(*profile).clean()) std::abort();
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_profile_store_files";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir documents, programFolder;
    const QString folder = px::defaults::profilesFolderIn(documents.path());
    // The other profiles' files are made by the first start and then left.
    if (!QDir().mkpath(folder)) std::abort();
    const QString file = folder + QLatin1Char('/') + px::defaultProfileFileName(0);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }

    px::TDM dm(px::TDM::Environment{px::registry::makeMemoryBackend(), documents.path(), programFolder.path()});
    checkRecords(dm);
    if (contents(file) != bytes) std::abort();
    dm.LoadCurrentProfileInfoFromFile(file);
    checkRecords(dm);
    if (contents(file) != bytes) std::abort();
    return 0;
}
