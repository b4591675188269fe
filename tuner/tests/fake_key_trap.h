#pragma once
// The stand-in hook library for Tuner's tests: the windows' hook components
// load it instead of the real one, and the test plays the keyboard through
// it into whatever keyboard hook a component installed.
#include "core/services/key_trap.h"
#include "platform/keytrap/abi/keytrap.h"
#include "testing/sandbox.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cstdint>

namespace px::testing {

inline QString fakeKeyTrapFolder() {
#ifdef PX_KEYTRAP_FAKE_DIR
    return QStringLiteral(PX_KEYTRAP_FAKE_DIR "/full");
#else
    return programDir() + QStringLiteral("/../keytrap-fakes/full");
#endif
}

// Points the hook components at the stand-in for as long as it lives;
// create it before the first component.
class FakeKeyTrap {
public:
    FakeKeyTrap() : previous_(TKeyTrap::libraryFolder()) { TKeyTrap::setLibraryFolder(fakeKeyTrapFolder()); }
    ~FakeKeyTrap() {
        if (handle_ != nullptr) dlclose(handle_);
        TKeyTrap::setLibraryFolder(previous_);
    }
    FakeKeyTrap(const FakeKeyTrap&) = delete;
    FakeKeyTrap& operator=(const FakeKeyTrap&) = delete;

    // True while a component holds a keyboard hook.
    bool keyboardHooked() { return call<void* (*)()>("FakeKeyTrapKeyboardContext")() != nullptr; }
    // Plays a key going down or up at `time` (milliseconds); -1 without a
    // keyboard hook, else 1 when the hook swallowed it.
    int key(std::uint32_t vk, bool up, std::uint32_t time, bool extended = false) {
        const std::uint32_t flags = (up ? keytrap::kKeyFlagUp : 0u) | (extended ? keytrap::kKeyFlagExtended : 0u);
        const std::uint32_t message = up ? keytrap::kWmKeyUp : keytrap::kWmKeyDown;
        return call<int (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>("FakeKeyTrapKey")(
            message, vk, 0x1E, flags, time);
    }

private:
    template <class F>
    F call(const char* name) {
        if (handle_ == nullptr) {
            const QByteArray path = QFile::encodeName(QDir(fakeKeyTrapFolder()).filePath(QString::fromLatin1(keytrap::kLibraryFileName)));
            handle_ = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
        }
        void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        return symbol != nullptr ? reinterpret_cast<F>(symbol) : &FakeKeyTrap::missing<F>::call;
    }
    // Answers like an absent hook when the stand-in is not loaded.
    template <class F>
    struct missing;
    template <class R, class... A>
    struct missing<R (*)(A...)> {
        static R call(A...) {
            if constexpr (std::is_pointer_v<R>) return nullptr;
            else return R(-1);
        }
    };

    QString previous_;
    void* handle_ = nullptr;
};

}  // namespace px::testing
