#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/window_module.h"

namespace kl8 {

int run_window_module(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    void* module = nullptr;
    if (!ec)
        module = dlopen((exe.parent_path() / WINDOW_MODULE_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    // Installed: bin/kl8-export with lib/kl8-export/ beside bin/ (/usr/lib/kl8-export for the
    // Debian package), found from the executable so that an unpacked tree works anywhere.
    if (module == nullptr && !ec) {
        module = dlopen((exe.parent_path() / INSTALLED_MODULE_DIR / WINDOW_MODULE_NAME).c_str(),
                        RTLD_NOW | RTLD_LOCAL);
    }
    // Where the build put it, by its full path: a bare name would go through the run path of
    // the object that calls dlopen, and under AddressSanitizer that is the sanitizer's runtime
    // (it intercepts dlopen), which has none.
#ifdef KL8_MODULE_DIR
    if (module == nullptr) {
        module = dlopen((std::filesystem::path(KL8_MODULE_DIR) / WINDOW_MODULE_NAME).c_str(),
                        RTLD_NOW | RTLD_LOCAL);
    }
#endif
    if (module == nullptr) module = dlopen(WINDOW_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr,
                     "kl8-export: cannot load the window (%s); use the command line, e.g. "
                     "kl8-export --from 2010-09-03 (see --help)\n",
                     dlerror());
        return 2;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, WINDOW_MODULE_ENTRY));
    if (entry == nullptr) {
        std::fprintf(stderr, "kl8-export: the window module lacks %s\n", WINDOW_MODULE_ENTRY);
        return 2;
    }
    // The module stays loaded to the end of the process: its threads and exit handlers run
    // from it.
    return entry(argc, argv);
}

}  // namespace kl8
