// Start-up of the data module as Tuner and Sentry run it on every launch:
// the two settings records from the registry store and the five profiles,
// either from their .pfd files (the default storage) or from the registry.
#include "core/store/data_module.h"

#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace px;

struct Store {
    QTemporaryDir dir;
    TDM::Environment env;

    explicit Store(bool profilesInRegistry) {
        env.registryBackend =
            registry::makeFileBackend(dir.path() + QStringLiteral("/registry/user"), dir.path() + QStringLiteral("/registry/machine"));
        env.documentsFolder = dir.path() + QStringLiteral("/Documents");
        env.programFolder = dir.path() + QStringLiteral("/bin");
        QDir().mkpath(env.programFolder);
        // The first start writes the defaults; the measured starts read them.
        TDM first(env);
        if (profilesInRegistry) {
            for (std::size_t i = 0; i < kGameProfiles; ++i)
                first.profileSettingGroup().view().profileSettingList(i).setStorageFlag(StorageFlag::kRegistry);
            first.SaveProfileGroupSettingInfoToRegistry();
            first.SaveBackAllProfileInfoToRegistry();
        }
    }
};

void BM_StartUpFromProfileFiles(benchmark::State& state) {
    Store store(false);
    for (auto _ : state) {
        TDM dm(store.env);
        benchmark::DoNotOptimize(dm.currentProfileInfo().raw.data());
    }
}
BENCHMARK(BM_StartUpFromProfileFiles)->Unit(benchmark::kMillisecond);

void BM_StartUpFromRegistry(benchmark::State& state) {
    Store store(true);
    for (auto _ : state) {
        TDM dm(store.env);
        benchmark::DoNotOptimize(dm.currentProfileInfo().raw.data());
    }
}
BENCHMARK(BM_StartUpFromRegistry)->Unit(benchmark::kMillisecond);

// Sentry's reload after each Apply of Tuner.
void BM_SentryReload(benchmark::State& state) {
    Store store(false);
    TDM dm(store.env);
    dm.SaveCurrentProfileInfoToRegistry();
    for (auto _ : state) {
        dm.LoadAllProfileInfoFromRegistry();
        dm.LoadProfileGroupSettingInfoFromRegistry();
        dm.LoadCurrentProfileInfoFromRegistry();
        benchmark::DoNotOptimize(dm.currentProfileInfo().raw.data());
    }
}
BENCHMARK(BM_SentryReload)->Unit(benchmark::kMicrosecond);

}  // namespace
