#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pattern/engine_thread_win32.h"
#include "pattern/regex_engine.h"
#include "pattern/regex_engine_impl.h"
#include "pattern/replacement.h"

namespace kl8 {

namespace {

std::string hresult_text(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Owning wrappers for the automation types.
struct Variant {
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT v;
};

class Bstr {
   public:
    explicit Bstr(std::u16string_view units)
        : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                               static_cast<UINT>(units.size()))) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

   private:
    BSTR b_;
};

std::u16string_view units_of(BSTR b) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

class Dispatch {
   public:
    Dispatch() = default;
    explicit Dispatch(IDispatch* p) : p_(p) {}
    ~Dispatch() { reset(); }
    Dispatch(Dispatch&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Dispatch& operator=(Dispatch&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    IDispatch* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    DISPID id(const wchar_t* name) const {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        if (FAILED(p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
            return DISPID_UNKNOWN;
        }
        return id;
    }
    HRESULT put(DISPID id, VARIANT value) const {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr);
    }
    // A property read or a method call; arguments in reverse order, as IDispatch takes them.
    HRESULT call(DISPID id, VARIANT* result, VARIANT* args = nullptr, UINT count = 0) const {
        DISPPARAMS params{args, nullptr, count, 0};
        return p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                          &params, result, nullptr, nullptr);
    }
    // An integer property or an item by index; -1 when it cannot be read.
    long number(DISPID id) const {
        Variant result;
        if (FAILED(call(id, &result.v)) ||
            FAILED(VariantChangeType(&result.v, &result.v, 0, VT_I4))) {
            return -1;
        }
        return result.v.lVal;
    }
    Dispatch item(DISPID id, long index) const {
        VARIANT arg;
        arg.vt = VT_I4;
        arg.lVal = index;
        Variant result;
        if (FAILED(call(id, &result.v, &arg, 1)) || result.v.vt != VT_DISPATCH) return Dispatch();
        IDispatch* object = std::exchange(result.v.pdispVal, nullptr);
        result.v.vt = VT_EMPTY;
        return Dispatch(object);
    }
    Dispatch object(DISPID id) const {
        Variant result;
        if (FAILED(call(id, &result.v)) || result.v.vt != VT_DISPATCH) return Dispatch();
        IDispatch* object = std::exchange(result.v.pdispVal, nullptr);
        result.v.vt = VT_EMPTY;
        return Dispatch(object);
    }

   private:
    IDispatch* p_ = nullptr;
};

// "VBScript.RegExp" made on the calling thread, which must be in a COM apartment.
HRESULT create_regexp(Dispatch& out) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"VBScript.RegExp", &clsid);
    if (FAILED(hr)) return hr;
    IDispatch* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr)) out = Dispatch(object);
    return hr;
}

bool under_wine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

std::size_t longest_line(std::u16string_view subject) {
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start <= subject.size()) {
        std::size_t end = subject.find(u'\n', start);
        if (end == std::u16string_view::npos) end = subject.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// The RegExp object's own calls.
struct RegExpObject {
    Dispatch regexp;

    // Names of the match objects, the same for every match of a collection.
    struct MatchNames {
        DISPID count = DISPID_UNKNOWN;
        DISPID item = DISPID_UNKNOWN;
        DISPID first_index = DISPID_UNKNOWN;
        DISPID length = DISPID_UNKNOWN;
        DISPID submatches = DISPID_UNKNOWN;
        DISPID submatch_count = DISPID_UNKNOWN;
        DISPID submatch_item = DISPID_UNKNOWN;
    };

    // Runs Execute over subject and appends its matches (at most one unless Global) to spans,
    // unit indexes shifted by offset, leaving out the first context_units units of each match
    // (a context the pattern was put behind). The first match's group count goes into *groups
    // when that is still -1. False when Execute fails.
    bool execute_into(std::u16string_view subject, std::size_t offset, std::u16string_view whole,
                      std::vector<int>& spans, int* groups, std::size_t* found, std::string& error,
                      std::size_t context_units = 0) const {
        Bstr text(subject);
        VARIANT arg;
        arg.vt = VT_BSTR;
        arg.bstrVal = text.get();
        Variant result;
        const HRESULT hr = regexp.call(regexp.id(L"Execute"), &result.v, &arg, 1);
        if (FAILED(hr) || result.v.vt != VT_DISPATCH || result.v.pdispVal == nullptr) {
            error = "the engine rejects the pattern (" + hresult_text(hr) + ")";
            return false;
        }
        const Dispatch collection(std::exchange(result.v.pdispVal, nullptr));
        result.v.vt = VT_EMPTY;
        MatchNames names;
        names.count = collection.id(L"Count");
        names.item = collection.id(L"Item");
        const long count = collection.number(names.count);
        for (long k = 0; k < count; ++k) {
            const Dispatch match = collection.item(names.item, k);
            if (!match) break;
            if (names.first_index == DISPID_UNKNOWN) {
                names.first_index = match.id(L"FirstIndex");
                names.length = match.id(L"Length");
                names.submatches = match.id(L"SubMatches");
            }
            const long first = match.number(names.first_index);
            const long length = match.number(names.length);
            if (first < 0 || length < 0) break;
            if (static_cast<std::size_t>(length) < context_units) break;
            const std::size_t begin = offset + static_cast<std::size_t>(first) + context_units;
            const std::size_t end = begin + static_cast<std::size_t>(length) - context_units;
            const Dispatch submatches = match.object(names.submatches);
            if (submatches && names.submatch_count == DISPID_UNKNOWN) {
                names.submatch_count = submatches.id(L"Count");
                names.submatch_item = submatches.id(L"Item");
            }
            const long group_count = submatches ? submatches.number(names.submatch_count) : 0;
            if (*groups < 0) *groups = static_cast<int>(std::max(0L, group_count));
            spans.push_back(static_cast<int>(begin));
            spans.push_back(static_cast<int>(end));
            const std::u16string_view matched = whole.substr(begin, end - begin);
            for (int g = 0; g < *groups; ++g) {
                // A group that took no part is Empty; a capture is a string found verbatim in
                // the match. The object gives no index of its own for a capture: it is taken
                // as the capture's first occurrence in the match.
                VARIANT index;
                index.vt = VT_I4;
                index.lVal = g;
                Variant capture;
                const bool took_part =
                    g < group_count &&
                    SUCCEEDED(submatches.call(names.submatch_item, &capture.v, &index, 1)) &&
                    capture.v.vt == VT_BSTR;
                const std::size_t at = took_part ? matched.find(units_of(capture.v.bstrVal))
                                                 : std::u16string_view::npos;
                if (at == std::u16string_view::npos) {
                    spans.push_back(-1);
                    spans.push_back(-1);
                } else {
                    const std::size_t b = begin + at;
                    spans.push_back(static_cast<int>(b));
                    spans.push_back(static_cast<int>(b + SysStringLen(capture.v.bstrVal)));
                }
            }
            ++*found;
        }
        return true;
    }

    void put_pattern(std::u16string_view pattern) const {
        Bstr text(pattern);
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = text.get();
        regexp.put(regexp.id(L"Pattern"), v);
    }

    bool put_bool(const wchar_t* name, bool value) const {
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return SUCCEEDED(regexp.put(regexp.id(name), v));
    }
};

}  // namespace

std::string regexp_object_problem() {
    std::string problem;
    // On a thread of its own, so that the caller's thread is left outside any apartment.
    std::thread([&problem] {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(init)) {
            problem = "COM cannot be initialised (" + hresult_text(init) + ")";
            return;
        }
        {
            Dispatch regexp;
            const HRESULT hr = create_regexp(regexp);
            if (FAILED(hr)) {
                problem = "the regular-expression object \"VBScript.RegExp\" cannot be created (" +
                          hresult_text(hr) +
                          "); VBScript may be switched off or missing on this machine";
            }
        }
        CoUninitialize();
    }).join();
    return problem;
}

namespace {

// Under Wine, Execute and Replace with Global never return once a match is empty (they keep
// finding it at the same place); for a pattern that may match the empty text the searches are
// then made one at a time here. Windows' own object steps past an empty match itself.
bool needs_single_steps(bool global, std::u16string_view pattern) {
    return global && under_wine() && may_match_empty(pattern);
}

// The subject with every match replaced as append_replacement says.
std::u16string replace_matches(const RegexMatches& matches, std::u16string_view replacement) {
    const std::u16string_view subject = matches.subject();
    const int groups = matches.group_count();
    std::u16string out;
    std::size_t copied = 0;
    for (int k = 0; k < matches.count(); ++k) {
        const RegexMatch m = *matches.item(k);
        const auto begin = static_cast<std::size_t>(m.first_index());
        const std::size_t end = begin + m.value().size();
        out.append(subject.substr(copied, begin - copied));
        auto group = [&](int g) { return m.submatch(g - 1).value_or(std::u16string_view()); };
        append_replacement(out, replacement, subject, begin, end, groups, group);
        copied = end;
    }
    out.append(subject.substr(copied));
    return out;
}

std::string line_too_long(std::size_t units) {
    return "a line of " + std::to_string(units) + " characters is longer than the " +
           std::to_string(MAX_LINE_UNITS) + " the regular-expression object is given";
}

class RegExpObjectEngine final : public RegexEngine::Impl {
   public:
    // The object starts with IgnoreCase, Global and Multiline false, as RegexEngine does.
    bool open(RegexEngine& engine) override {
        enter_com_apartment(engine.thread());
        return SUCCEEDED(create_regexp(object_.regexp));
    }
    // The object's names are not case-sensitive; RegexEngine's are (put_property).
    bool put_property(RegexEngine&, std::string_view name, bool value, bool) override {
        const std::wstring wide(name.begin(), name.end());
        return object_.put_bool(wide.c_str(), value);
    }
    void pattern_changed(RegexEngine& engine) override { object_.put_pattern(engine.pattern()); }
    std::shared_ptr<const RegexMatches> execute(RegexEngine& engine,
                                                std::shared_ptr<const std::u16string> subject,
                                                std::string& error) override;
    std::optional<std::u16string> replace(RegexEngine& engine, std::u16string_view subject,
                                          std::u16string_view replacement,
                                          std::string& error) override;

   private:
    RegExpObject object_;
};

}  // namespace

std::unique_ptr<RegexEngine::Impl> make_regexp_object_engine() {
    return std::make_unique<RegExpObjectEngine>();
}

std::shared_ptr<const RegexMatches> RegExpObjectEngine::execute(
    RegexEngine& engine, std::shared_ptr<const std::u16string> subject, std::string& error) {
    const std::u16string_view units = *subject;
    if (const std::size_t longest = longest_line(units); longest > MAX_LINE_UNITS) {
        error = line_too_long(longest);
        return nullptr;
    }
    const std::u16string& pattern = engine.pattern();
    std::vector<int> spans;
    int groups = -1;
    std::size_t found = 0;
    bool ran = true;
    if (!needs_single_steps(engine.global(), pattern)) {
        ran = object_.execute_into(units, 0, units, spans, &groups, &found, error);
    } else {
        // One search at a time, each over the rest of the subject from one unit before its
        // start, with the pattern behind "[\s\S]": the unit before gives "^", "\b" and "\B"
        // the context they look back at, and the leftmost match is then the leftmost one from
        // the start on. The wrapper is not a group, so group numbers stay.
        object_.put_bool(L"Global", false);
        const std::u16string stepped = u"[\\s\\S](?:" + pattern + u")";
        std::size_t start = 0;
        bool behind_context = false;
        while (ran && start <= units.size()) {
            const std::size_t before = found;
            if (start == 0) {
                ran = object_.execute_into(units, 0, units, spans, &groups, &found, error);
            } else {
                if (!behind_context) object_.put_pattern(stepped);
                behind_context = true;
                ran = object_.execute_into(units.substr(start - 1), start - 1, units, spans,
                                           &groups, &found, error, /*context_units=*/1);
            }
            if (found == before) break;
            const std::size_t pair = 2 * (static_cast<std::size_t>(groups) + 1);
            const auto begin = static_cast<std::size_t>(spans[spans.size() - pair]);
            const auto end = static_cast<std::size_t>(spans[spans.size() - pair + 1]);
            start = end > begin ? end : end + 1;
        }
        object_.put_pattern(pattern);
        object_.put_bool(L"Global", true);
    }
    if (!ran) return nullptr;
    return std::make_shared<RegexMatches>(std::move(subject), std::max(groups, 0),
                                          std::move(spans));
}

std::optional<std::u16string> RegExpObjectEngine::replace(RegexEngine& engine,
                                                          std::u16string_view subject,
                                                          std::u16string_view replacement,
                                                          std::string& error) {
    if (const std::size_t longest = longest_line(subject); longest > MAX_LINE_UNITS) {
        error = line_too_long(longest);
        return std::nullopt;
    }
    if (needs_single_steps(engine.global(), engine.pattern())) {
        // Replace would not return either: the matches come from the stepped searches, and
        // the replacement is expanded here by the object's own rules.
        const auto matches =
            execute(engine, std::make_shared<const std::u16string>(subject), error);
        if (!matches) return std::nullopt;
        return replace_matches(*matches, replacement);
    }
    Bstr text(subject);
    Bstr with(replacement);
    // Arguments in reverse order: the replacement, then the subject.
    VARIANT args[2];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = with.get();
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text.get();
    Variant result;
    const Dispatch& regexp = object_.regexp;
    const HRESULT hr = regexp.call(regexp.id(L"Replace"), &result.v, args, 2);
    if (FAILED(hr) || result.v.vt != VT_BSTR) {
        error = "the engine rejects the pattern (" + hresult_text(hr) + ")";
        return std::nullopt;
    }
    return std::u16string(units_of(result.v.bstrVal));
}

}  // namespace kl8
