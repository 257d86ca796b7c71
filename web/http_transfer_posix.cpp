#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ascii.h"
#include "web/cancel.h"
#include "web/curl_handles.h"
#include "web/http_transfer.h"

namespace kl8 {

namespace {

using Clock = std::chrono::steady_clock;

// Holds a value that is never destroyed. The stores below live until the process ends: a
// worker thread may still be inside a transfer while static destructors run at exit, and
// libcurl refuses to clean up a share that is in use anyway.
template <typename T>
union Immortal {
    Immortal() : value() {}
    ~Immortal() {}
    T value;
};

// A share handle whose data libcurl guards with one mutex per kind of data.
class LockedShare {
   public:
    explicit LockedShare(bool with_cookies) : share_(curl_share_init()) {
        if (!share_) return;  // transfers then simply run without sharing
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &LockedShare::lock);
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &LockedShare::unlock);
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        // An easy handle attached to a share that holds cookies gets the share's cookie
        // engine, so the store and the no-store requests need separate shares.
        if (with_cookies) curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    CURLSH* get() const { return share_.get(); }

   private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<LockedShare*>(self)->mutexes_.at(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<LockedShare*>(self)->mutexes_.at(data).unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    CurlShare share_;
};

// Multi handles waiting for their next transfer. Each keeps its connection cache, so taking
// the one used last reuses its open connections, whatever thread the call runs on.
class MultiPool {
   public:
    CurlMulti take() {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return CurlMulti(curl_multi_init());
        CurlMulti multi = std::move(idle_.back());
        idle_.pop_back();
        return multi;
    }
    void give_back(CurlMulti multi) {
        std::unique_lock lock(mutex_);
        if (idle_.size() < MAX_IDLE) {
            idle_.push_back(std::move(multi));
            return;
        }
        lock.unlock();  // closing its connections happens outside the lock
    }

   private:
    static constexpr std::size_t MAX_IDLE = 4;
    std::mutex mutex_;
    std::vector<CurlMulti> idle_;
};

struct Stores {
    Stores() : cookie_share(true), plain_share(false) {}
    LockedShare cookie_share;
    LockedShare plain_share;
    MultiPool multis;
};

Stores& stores() {
    http_global_init();
    static Immortal<Stores> holder;
    return holder.value;
}

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
    HttpResponse& response;
    CURL* easy;
    std::int64_t max_body_bytes;
    CurlSlist headers;  // the request's header lines, which libcurl reads during the transfer
    std::array<char, CURL_ERROR_SIZE> error_text{};
    bool body_reserved = false;
    bool header_block_done = false;
    bool body_too_large = false;
    bool header_block_too_large = false;
    // True from the start and from each new socket until the request is about to be sent:
    // meanwhile libcurl's connect time-out rules, afterwards the idle time-out.
    bool connecting = true;
    Clock::time_point last_activity = Clock::now();
    curl_off_t uploaded = 0;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.last_activity = Clock::now();
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::string& block = t.response.header_block;
    // libcurl hands over the headers of every response of the exchange (redirects, 100
    // Continue) and, after the body, chunked trailers; only the last response's block counts.
    if (line.starts_with("HTTP/") && (t.header_block_done || block.empty())) {
        block.clear();
        t.response.body.clear();
        t.body_reserved = false;
        t.header_block_done = false;
    }
    if (t.header_block_done) return n;
    if (static_cast<std::int64_t>(block.size() + line.size() + 2) > MAX_HEADER_BLOCK_BYTES) {
        t.header_block_too_large = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    for (char c : line) {
        if (c != '\0') block += c;
    }
    block += "\r\n";
    if (line.empty()) t.header_block_done = true;
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.last_activity = Clock::now();
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(t.max_body_bytes, 0));
    if (!t.body_reserved) {
        // One allocation for a body of announced size instead of a copy at every doubling.
        t.body_reserved = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            t.response.body.reserve(std::min(static_cast<std::size_t>(announced), limit));
        }
    }
    const std::size_t room = limit - std::min(limit, t.response.body.size());
    if (n > room) {
        t.response.body.append(data, room);
        t.body_too_large = true;
        return 0;  // any count other than n makes libcurl stop with CURLE_WRITE_ERROR
    }
    t.response.body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& t = *static_cast<Transfer*>(user);
    if (uploaded != t.uploaded) {
        t.uploaded = uploaded;
        t.last_activity = Clock::now();
    }
    return 0;
}

// libcurl's words for a failed transfer: its error buffer, else the code's general text.
std::string curl_text(CURLcode code, const Transfer& t) {
    return t.error_text[0] != '\0' ? t.error_text.data() : curl_easy_strerror(code);
}

int on_new_socket(void* user, curl_socket_t, curlsocktype) {
    auto& t = *static_cast<Transfer*>(user);
    t.connecting = true;
    t.last_activity = Clock::now();
    return CURL_SOCKOPT_OK;
}

// libcurl calls this once the connection (new or reused, tunnel included) is ready and the
// request is about to go out.
int on_request_ready(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    t.connecting = false;
    t.last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl reads a custom header "Name:" with nothing after the colon as "do not send Name"
// and sends "Name;" as the empty header "Name:". Lines without a name are never sent.
CurlSlist header_list(const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) {
        if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
    };
    for (const std::string& line : request.header_lines) {
        const std::string_view name = header_name(line);
        if (name.empty()) continue;
        const std::string_view value = std::string_view(line).substr(name.size() + 1);
        const bool blank = value.find_first_not_of(" \t") == std::string_view::npos;
        add(blank ? std::string(name) + ";" : line);
    }
    // Removals of libcurl's own lines: its default Accept, and the Expect it puts on larger
    // POST bodies.
    if (!has_header(request.header_lines, "Accept")) add("Accept:");
    if (!has_header(request.header_lines, "Expect")) add("Expect:");
    return CurlSlist(list);
}

// Sets every option of the exchange on t's easy handle: the request, the proxy, the store it
// shares, and the callbacks into t.
void open_transfer(const HttpRequest& request, Stores& s, Transfer& t) {
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text.data());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Draw-list pages are about half a megabyte: a larger receive buffer takes one in a few
    // reads instead of some thirty 16 KiB ones.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // The path goes out as given: no removal of "." and ".." segments.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<std::int64_t>(request.connect_timeout.count(), 1)));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.user_agent.empty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers.get());
    // The proxy is the caller's choice alone (web/proxy_choice.h). An empty proxy string keeps
    // libcurl from taking one from http_proxy and the like; an empty no-proxy list keeps it
    // from reading no_proxy, which it otherwise does even for a proxy set here.
    curl_easy_setopt(e, CURLOPT_PROXY, request.proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.use_cookie_store) {
        curl_easy_setopt(e, CURLOPT_SHARE, s.cookie_share.get());
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    } else {
        curl_easy_setopt(e, CURLOPT_SHARE, s.plain_share.get());
    }
    if (request.has_body) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
        if (request.verb != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    } else if (request.verb != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &on_new_socket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &on_request_ready);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
}

// Sends the request and reads the response through the callbacks, following redirects, until
// libcurl is done (its result in code) or this loop stops it: a cancel, the idle time-out or
// the deadline. The response's status is set either way.
std::optional<TransferFailure> run_transfer(const HttpRequest& request, CURLM* multi, Transfer& t,
                                            std::optional<CURLcode>& code) {
    std::optional<TransferFailure> stopped;
    const auto deadline_at = Clock::now() + request_deadline(request);
    const CurlMultiAttachment attached(multi, t.easy);
    CancelToken::Hook hook;
    if (request.cancel != nullptr) {
        hook = request.cancel->on_cancel([multi] { curl_multi_wakeup(multi); });
    }
    int running = attached.added() ? 1 : 0;
    while (running > 0) {
        if (request.cancel != nullptr && request.cancel->is_cancelled()) {
            stopped = cancelled_failure();
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        const auto now = Clock::now();
        const auto quiet = now - t.last_activity;
        if (!t.connecting && quiet >= request.idle_timeout) {
            stopped = idle_timeout_failure(request);
            break;
        }
        if (now >= deadline_at) {
            stopped = deadline_failure(request);
            break;
        }
        // curl_multi_poll also returns early when libcurl's own timers fall due and when
        // curl_multi_wakeup is called from the cancelling thread.
        auto wait = std::chrono::milliseconds(1000);
        if (!t.connecting) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(request.idle_timeout - quiet);
            wait =
                std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), wait);
        }
        const auto to_deadline =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_at - now);
        wait = std::clamp(to_deadline + std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                          wait);
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    if (!stopped) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy) {
                code = message->data.result;
            }
        }
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    return stopped;
}

// How libcurl's result ended the exchange: nothing for a whole response (whatever its
// status), else the failure in libcurl's words.
std::optional<TransferFailure> failure_of(CURLcode code, const HttpRequest& request,
                                          const Transfer& t) {
    switch (code) {
        case CURLE_OK:
            return std::nullopt;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransferFailure{FetchOutcome::could_not_connect, curl_text(code, t)};
        case CURLE_OPERATION_TIMEDOUT:
            return TransferFailure{FetchOutcome::timed_out, curl_text(code, t)};
        case CURLE_WRITE_ERROR:
            if (t.body_too_large) return body_too_large_failure(request);
            if (t.header_block_too_large) return header_too_large_failure(false);
            return TransferFailure{FetchOutcome::failed, curl_text(code, t)};
        case CURLE_OUT_OF_MEMORY:
            // libcurl's words for a header line longer than it keeps (100 KiB).
            if (!t.header_block_done) return header_too_large_failure(true);
            return TransferFailure{FetchOutcome::failed, curl_text(code, t)};
        default:
            return TransferFailure{FetchOutcome::failed, curl_text(code, t)};
    }
}

}  // namespace

void http_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void clear_http_cookie_store() {
    Stores& s = stores();
    CurlEasy easy(curl_easy_init());
    if (!easy || !s.cookie_share.get()) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, s.cookie_share.get());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

HttpResponse perform_http(const HttpRequest& request) {
    Stores& s = stores();
    HttpResponse response;
    CurlEasy easy(curl_easy_init());
    CurlMulti multi = s.multis.take();
    if (!easy || !multi) {
        response.error_message = "libcurl could not start a transfer";
        return response;
    }
    Transfer t{response, easy.get(), request.max_body_bytes, header_list(request)};
    open_transfer(request, s, t);
    std::optional<CURLcode> code;
    std::optional<TransferFailure> failure = run_transfer(request, multi.get(), t, code);
    s.multis.give_back(std::move(multi));
    if (!failure && !code) {
        failure = TransferFailure{FetchOutcome::failed, "libcurl could not run the transfer"};
    }
    if (!failure) failure = failure_of(*code, request, t);
    finish_response(response, request, std::move(failure));
    return response;
}

}  // namespace kl8
