#include "foundation/translate.h"

namespace kl8 {

// MinGW-w64 has no libintl: the Windows build writes its messages in English under every
// user language. The catalog is not installed beside kl8-export.exe.
void init_translations(const std::filesystem::path&) {}

const char* translate(const char* english) { return english; }

const char* translate_count(const char* singular, const char* plural, long n) {
    return n == 1 ? singular : plural;
}

bool translations_active() { return false; }

}  // namespace kl8
