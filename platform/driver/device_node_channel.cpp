/*
 * Sends driver requests to a control device node in a fixed folder: each call opens the node,
 * issues one ioctl on the caller's buffer and closes the node again.
 */
#include "platform/driver/device_node_channel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace px::driver {

// Refuses empty names, dot names and any name containing a slash, backslash or NUL, so the joined
// path can name only an entry directly inside folder_.
bool isPlainDeviceName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::uint32_t DeviceNodeChannel::deviceIoControl(const QString& deviceName, std::uint32_t code,
                                                 std::span<std::uint8_t> buffer) {
    if (!isPlainDeviceName(deviceName)) return kErrorNotReady;
    const QByteArray path = (folder_ + QLatin1Char('/') + deviceName).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return kErrorNotReady;
    // The buffered method: the driver reads its input from the buffer and
    // writes its answer back into it.
    const int r = ::ioctl(fd, static_cast<unsigned long>(code), buffer.data());
    // errno is read before close, which may change it; a failed ioctl returns its errno, for
    // example ENOTTY for a plain file.
    const int error = r < 0 ? errno : 0;
    ::close(fd);
    return static_cast<std::uint32_t>(error);
}

}  // namespace px::driver
