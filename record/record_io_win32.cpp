// The record file's system calls on Windows. The file is opened by its wide name; every read
// and write names its offset in an OVERLAPPED structure (on a handle opened without
// FILE_FLAG_OVERLAPPED the call still completes before it returns).

#include <windows.h>

#include <string>
#include <utility>

#include "foundation/file_path.h"
#include "record/record_io.h"

namespace kl8 {
namespace {

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

OVERLAPPED at_offset(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t MAX_CALL_BYTES = std::size_t{1} << 30;

// A name Windows takes for a device in whatever folder it stands: CON, PRN, AUX, NUL, COM1 to
// COM9 and LPT1 to LPT9 (also COM0, LPT0 and the superscript digits), in any case, with or
// without an extension, spaces before the dot ignored; or any path under \\.\ (the device
// namespace). Opening one would write into the console or a port.
bool is_device_name(const std::filesystem::path& path) {
    const std::wstring whole = path.native();
    if (whole.starts_with(L"\\\\.\\") || whole.starts_with(L"//./")) return true;
    std::wstring name = path.filename().native();
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && (name.back() == L' ' || name.back() == L':')) name.pop_back();
    for (wchar_t& c : name) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" ||
        name == L"CONOUT$") {
        return true;
    }
    if (name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"))) {
        const wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

}  // namespace

RecordIo::OpenResult RecordIo::open(const std::filesystem::path& path, bool create) {
    close();
    if (is_device_name(path)) return OpenResult::device;
    // Shared for reading and writing (an editor, "kl8-export check", a second program that is
    // then refused by the lock: exclusion is the lock's job), but not for deleting: without
    // FILE_SHARE_DELETE, Explorer cannot move the file to the Recycle Bin or rename it while a
    // harvest writes to it (it reports the file as open in this program). Not inherited by
    // child processes.
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A directory cannot be opened this way (that takes FILE_FLAG_BACKUP_SEMANTICS).
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        SetLastError(error);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return OpenResult::not_a_regular_file;
        // The folder refuses a new file (Program Files for a program that is not elevated), or
        // the medium is write-protected.
        if (error == ERROR_WRITE_PROTECT ||
            (error == ERROR_ACCESS_DENIED && attributes == INVALID_FILE_ATTRIBUTES))
            return OpenResult::cannot_create;
        return OpenResult::failed;
    }
    if (const DWORD type = GetFileType(h); type != FILE_TYPE_DISK) {
        CloseHandle(h);
        return type == FILE_TYPE_CHAR ? OpenResult::device : OpenResult::not_a_regular_file;
    }
    native_ = reinterpret_cast<std::intptr_t>(h);
    return OpenResult::opened;
}

bool RecordIo::is_open() const { return native_ != -1; }

void RecordIo::close() {
    if (native_ != -1) CloseHandle(handle_of(native_));
    native_ = -1;
}

std::int64_t RecordIo::read_at(char* out, std::size_t size, std::int64_t offset) const {
    OVERLAPPED where = at_offset(offset);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size < MAX_CALL_BYTES ? size : MAX_CALL_BYTES);
    if (!ReadFile(handle_of(native_), out, want, &got, &where)) {
        // Reading at or beyond the end reports the end rather than data.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

bool RecordIo::write_all_at(const char* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        OVERLAPPED where = at_offset(offset + static_cast<std::int64_t>(done));
        DWORD put = 0;
        if (!WriteFile(handle_of(native_), data + done,
                       static_cast<DWORD>(left < MAX_CALL_BYTES ? left : MAX_CALL_BYTES), &put,
                       &where))
            return false;
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += put;
    }
    return true;
}

bool RecordIo::truncate(std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(handle_of(native_), FileEndOfFileInfo, &end, sizeof end) !=
           FALSE;
}

RecordIo::Identity RecordIo::same_file_as(const std::filesystem::path& path) const {
    BY_HANDLE_FILE_INFORMATION held{};
    if (!GetFileInformationByHandle(handle_of(native_), &held)) return Identity::unknown;
    WIN32_FILE_ATTRIBUTE_DATA named{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &named)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Identity::missing
                                                                              : Identity::unknown;
    }
    const auto same_time = [](const FILETIME& a, const FILETIME& b) {
        return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
    };
    return held.nFileSizeHigh == named.nFileSizeHigh && held.nFileSizeLow == named.nFileSizeLow &&
                   same_time(held.ftLastWriteTime, named.ftLastWriteTime)
               ? Identity::same
               : Identity::replaced;
}

bool RecordIo::try_lock_exclusive() {
    // Windows' byte-range locks are mandatory: a lock over the data would make every reader
    // of the file (an editor, "kl8-export check") fail while a harvest runs. So the lock is on
    // the byte LOCK_OFFSET, far beyond any data (allowed past the end of the file): a second
    // writer that asks for the same lock is refused, readers are not touched. Under Wine the
    // lock is also a POSIX record lock on that byte, which the Linux build takes. As with
    // flock, the lock ends with the handle.
    OVERLAPPED lock_byte{};
    lock_byte.Offset = static_cast<DWORD>(LOCK_OFFSET & 0xFFFFFFFF);
    lock_byte.OffsetHigh = static_cast<DWORD>(LOCK_OFFSET >> 32);
    return LockFileEx(handle_of(native_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                      0, &lock_byte) != FALSE;
}

std::int64_t RecordIo::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(native_), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

std::string system_error_text() {
    const DWORD error = GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
    if (message != nullptr) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(error);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                            nullptr, nullptr);
    return utf8;
}

std::filesystem::path run_directory() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        // Cut to the buffer's size: try again with a larger one.
        name.resize(name.size() * 2);
    }
}

}  // namespace kl8
