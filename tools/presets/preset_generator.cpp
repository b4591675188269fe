// Writes the preset profiles PresetProfile1.pfd to PresetProfile3.pfd into
// the folder given (the program folder), each replaced whole.
#include "tools/presets/preset_profiles.h"
#include "platform/registry/atomic_file.h"

#include <QString>

#include <cstdio>
#include <memory>

// Exits with 2 on wrong usage, so that a usage error can be told apart from a write failure, which
// exits with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    // The argument is decoded from the local 8-bit encoding, so a folder path outside ASCII is
    // read as the shell passed it.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int number = 1; number <= px::presets::kPresetCount; ++number) {
        // Each preset gets a new record, so nothing written for one number carries into the next
        // file.
        auto profile = std::make_unique<px::TMOUSEPROFILEINFO>();
        // The boolean result goes unchecked; the loop keeps number within 1..kPresetCount, the
        // only range writePresetProfile accepts.
        px::presets::writePresetProfile(number, profile->view());
        const QString path = folder + QLatin1Char('/') + px::presets::presetFileName(number);
        const px::files::FileStatus written = px::files::writeFileAtomically(path, profile->bytes(), 0644);
        // The first failed write ends the run with 1. Presets with lower numbers stay on disk, and
        // later ones are not written.
        if (!written.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(written.message));
            return 1;
        }
    }
    return 0;
}
