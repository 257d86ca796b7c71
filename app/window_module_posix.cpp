#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/window_module.h"
#include "cli/exit_codes.h"
#include "foundation/console.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"

namespace kl8 {

namespace {

// The file's descriptor, closed on every way out.
class ReadOnlyFile {
   public:
    explicit ReadOnlyFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

   private:
    int fd_;
};

bool read_at(int fd, void* into, std::size_t length, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// The end of count entries of entry_size bytes from offset, at most UINT64_MAX (offsets come
// from the file, whatever they say). count * entry_size does not overflow: the header's counts
// and sizes are 16-bit, and a segment is one entry.
std::uint64_t table_end(std::uint64_t offset, std::uint64_t count, std::uint64_t entry_size) {
    const std::uint64_t length = count * entry_size;
    return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
}

constexpr unsigned char NATIVE_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char NATIVE_DATA =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// What keeps a shared object from being handed to the dynamic loader.
struct ModuleDamage {
    enum class Kind {
        none,
        unreadable,
        not_regular,
        empty,
        not_elf,
        other_machine,
        bad_headers,
        cut_short
    };
    Kind kind = Kind::none;
    int error = 0;             // unreadable: the errno
    std::uint64_t size = 0;    // cut_short: the file's size
    std::uint64_t needed = 0;  // cut_short: the end of the farthest part its headers name
};

ModuleDamage unreadable() { return {ModuleDamage::Kind::unreadable, errno != 0 ? errno : EIO}; }

// Whether the headers of the shared object at path hold together. glibc's loader trusts them:
// it maps each loadable segment from the offsets they give, and a segment that runs past the
// end of a file cut short is mapped all the same, its first touch beyond the end killing the
// process with SIGBUS. So every table and segment the headers name must lie within the file.
// The section header table lies at the file's very end as linkers write it, so a file cut
// anywhere is found by it too. Other faults (another machine's module, a missing library) the
// loader reports itself.
ModuleDamage module_damage(const std::filesystem::path& path) {
    using Kind = ModuleDamage::Kind;
    const ReadOnlyFile file(path);
    struct stat about {};
    if (file.fd() < 0 || ::fstat(file.fd(), &about) != 0) return unreadable();
    if (!S_ISREG(about.st_mode)) return {Kind::not_regular};
    const auto size = static_cast<std::uint64_t>(about.st_size);
    if (size == 0) return {Kind::empty};
    ElfW(Ehdr) header{};
    if (!read_at(file.fd(), &header, std::min<std::uint64_t>(size, sizeof header), 0))
        return unreadable();
    if (std::memcmp(header.e_ident, ELFMAG, std::min<std::uint64_t>(size, SELFMAG)) != 0)
        return {Kind::not_elf};
    if (size < sizeof header) return {Kind::cut_short, 0, size, sizeof header};
    if (header.e_ident[EI_CLASS] != NATIVE_CLASS || header.e_ident[EI_DATA] != NATIVE_DATA ||
        header.e_type != ET_DYN) {
        return {Kind::other_machine};
    }
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        (header.e_shoff != 0 && header.e_shentsize != sizeof(ElfW(Shdr)))) {
        return {Kind::bad_headers};
    }
    std::uint64_t needed = table_end(header.e_phoff, header.e_phnum, header.e_phentsize);
    // With more sections than the header's field holds, it is 0 and the first entry counts
    // them; that entry at least must be there.
    if (header.e_shoff != 0) {
        needed =
            std::max(needed, table_end(header.e_shoff, std::max<std::uint64_t>(header.e_shnum, 1),
                                       header.e_shentsize));
    }
    if (needed <= size) {
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        if (!read_at(file.fd(), segments.data(), segments.size() * sizeof(ElfW(Phdr)),
                     header.e_phoff)) {
            return unreadable();
        }
        for (const ElfW(Phdr) & segment : segments) {
            // What the loader maps or reads from the file: the loadable segments, and the
            // dynamic section and notes it reads through them.
            if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC &&
                segment.p_type != PT_NOTE && segment.p_type != PT_INTERP)
                continue;
            needed = std::max(needed, table_end(segment.p_offset, 1, segment.p_filesz));
        }
    }
    if (needed > size) return {Kind::cut_short, 0, size, needed};
    return {};
}

std::string damage_text(const ModuleDamage& damage) {
    using Kind = ModuleDamage::Kind;
    switch (damage.kind) {
        case Kind::none:
            break;
        case Kind::unreadable:
            return std::strerror(damage.error);
        case Kind::not_regular:
            return _("it is not a regular file");
        case Kind::empty:
            return _("it is empty");
        case Kind::not_elf:
            return _("it does not start with the header of a shared library");
        case Kind::other_machine:
            return _("it is not a shared library for this machine");
        case Kind::bad_headers:
            return _("its headers do not describe a shared library");
        case Kind::cut_short:
            return format_message(_("it is cut short: %s bytes, where its headers need %s"),
                                  damage.size, damage.needed);
    }
    return {};
}

// Ends a start of the window that cannot go on, with one line. Nothing of the window has run,
// and nothing runs after: the messages' catalogs are read here (the window's own texts do not
// go through them, and the module must not find them bound), so that the line is in the
// user's language.
int cannot_load(const std::function<std::string()>& why) {
    init_translations();
    write_console(ConsoleStream::err,
                  "kl8-export: " +
                      format_message(_("%s; reinstall kl8-export, or use the command line, e.g. "
                                       "kl8-export --from 2010-09-03 (see --help)"),
                                     why()) +
                      "\n");
    return EXIT_REFUSED;
}

}  // namespace

int run_window_module(int argc, char** argv) {
    // Where the module may be, in order. The first that exists is the one meant for this
    // program: when it cannot be loaded, that is said, rather than another one taken
    // silently.
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back(exe.parent_path() / WINDOW_MODULE_NAME);
        // Installed: bin/kl8-export with lib/kl8-export/ beside bin/ (/usr/lib/kl8-export for
        // the Debian package), found from the executable so that an unpacked tree works
        // anywhere.
        places.push_back(exe.parent_path() / INSTALLED_MODULE_DIR / WINDOW_MODULE_NAME);
    }
    // Where the build put it, by its full path: a bare name would go through the run path of
    // the object that calls dlopen, and under AddressSanitizer that is the sanitizer's runtime
    // (it intercepts dlopen), which has none.
#ifdef KL8_MODULE_DIR
    places.push_back(std::filesystem::path(KL8_MODULE_DIR) / WINDOW_MODULE_NAME);
#endif
    void* module = nullptr;
    const auto found = std::find_if(places.begin(), places.end(), [](const auto& place) {
        std::error_code missing;
        return std::filesystem::exists(place, missing);
    });
    if (found != places.end()) {
        if (const ModuleDamage damage = module_damage(*found);
            damage.kind != ModuleDamage::Kind::none) {
            return cannot_load([&] {
                return format_message(damage.kind == ModuleDamage::Kind::unreadable
                                          ? _("cannot read the window module %s (%s)")
                                          : _("the window module %s is damaged (%s)"),
                                      path_to_utf8(*found), damage_text(damage));
            });
        }
        module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        module = dlopen(WINDOW_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    }
    if (module == nullptr) {
        const char* said = dlerror();
        const std::string loader_says = said != nullptr ? said : "";
        return cannot_load(
            [&] { return format_message(_("cannot load the window (%s)"), loader_says); });
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(module, WINDOW_MODULE_ENTRY));
    if (entry == nullptr) {
        return cannot_load([] {
            return format_message(_("the window module lacks %s"),
                                  std::string_view(WINDOW_MODULE_ENTRY));
        });
    }
    // The module stays loaded to the end of the process: its threads and exit handlers run
    // from it.
    return entry(argc, argv);
}

}  // namespace kl8
