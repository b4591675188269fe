#include "core/services/start_notices.h"

#include "platform/emulation/emulation_folder.h"

#include <QDir>
#include <QFileInfo>

namespace px {

std::optional<StartNotice> missingProgramFile(const QString& programFolder, bool needsImages, bool needsConfig) {
    const QDir folder(programFolder);
    if (needsImages && !QFileInfo(folder.filePath(QStringLiteral("Images"))).isDir())
        return StartNotice{QString::fromLatin1(start_text::kImagesMissing), folder.filePath(QStringLiteral("Images"))};
    if (needsConfig && !QFileInfo(folder.filePath(QStringLiteral("config.ini"))).isFile())
        return StartNotice{QString::fromLatin1(start_text::kConfigMissing), folder.filePath(QStringLiteral("config.ini"))};
    return std::nullopt;
}

std::optional<StartNotice> emulationNotice() {
    const auto chosen = emulation::selection();
    if (!chosen.refused()) return std::nullopt;
    return StartNotice{QString::fromLatin1(start_text::kEmulationRefused), chosen.problem};
}

}  // namespace px
