// The ko.local reader on any bytes: no crash, and what it reads whole is
// written back to an image that reads the same.
#include "core/services/ko_local_format.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace f = px::kolocal;
    f::Contents contents;
    QString error;
    if (!f::decode(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), contents, &error)) return 0;
    QByteArray image;
    if (!f::encode(contents, image)) return 0;
    f::Contents again;
    if (!f::decode(image, again) || again.sourceText != contents.sourceText || again.languages.size() != contents.languages.size())
        std::abort();
    return 0;
}
