// Fault modes, per day, from the --faults JSON file (see fault_plan.h for the field defaults):
//   status        {"status": 500, "retry_after": 1}   error page; a 503 always has Retry-After
//   fail_first    {"count": 2, "status": 503, "retry_after": 1}  then the normal page
//   empty         200, Content-Length: 0
//   close         the connection closed without a byte of answer
//   delay         {"ms": 3000}  then the normal page
//   crlf, upper_case, bare, comma, extra_space {"row": 1}, zero_byte {"row": 3}: page variants
//   short {"row": N}: only the day's first N rows (half of them by default)
//   cr: field 2 written with a carriage return between date and time
//   redirect      {"status": 302, "location": "..."}  default: REDIRECTED_PREFIX + the target
//   redirect_loop {"status": 302}  Location: the request's own target
//   set_cookie    {"cookies": ["a=1; Path=/", "b=2"]}  with the normal page
//   big_headers   {"bytes": 6500}  filler header lines, then the normal page
//   big_cookie    {"bytes": 102400}  one Set-Cookie of that many value bytes, normal page
//   stall         {"bytes": N}  200 header block with the page's Content-Length, N bytes of
//                 the page (default none), then nothing
//   dribble       {"bytes": 1, "ms": 20}  the normal page a few bytes at a time
//   truncated     {"bytes": N}  Content-Length of the page, N bytes (default half), close
//   unframed      {"bytes": N}  no Content-Length, not chunked: N bytes (default half), close
//   chunk_cut     {"bytes": N}  chunked: N bytes (default half), close without the last chunk
//   silent        the request read, then not a byte until the client goes away
//   gzip, deflate the normal page compressed, with that Content-Encoding
//   encoded       {"encoding": "br"}  the normal page labelled with that Content-Encoding
//   huge_page     {"mb": 16}  the normal page padded with comment lines to that size
//   malformed_status {"line": "HTTP/1.1 OK"}  that status line, then the normal answer
//   spans_line    {"mb": 16}  a broken row with one line of that many MiB of span pieces
// Globally: --fail-every N answers 500 to every N-th request, --stall-every M stalls every M-th.

#include "tools/drawsite/site_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "tools/drawsite/draw_data.h"
#include "tools/drawsite/site_connection.h"

namespace kl8 {
namespace {

constexpr const char PAGE_TYPE[] = "text/html; charset=GBK";

std::string reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

// The header block of an answer written straight to the connection; such answers always close
// the connection after them.
std::string raw_head(std::size_t content_length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(PAGE_TYPE) +
           "\r\nContent-Length: " + std::to_string(content_length) +
           "\r\nConnection: close\r\n\r\n";
}

// The page compressed as a gzip member (gzip) or a zlib stream (deflate, as HTTP names it).
std::string compressed(std::string_view page, bool gzip) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzip ? 16 + MAX_WBITS : MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::string();
    }
    std::string out(deflateBound(&z, static_cast<uLong>(page.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(page.data()));
    z.avail_in = static_cast<uInt>(page.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string escape_log_line(const std::string& raw) {
    std::string out;
    out.reserve(raw.size() + 16);
    for (unsigned char c : raw) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

struct DrawSite::Impl {
    SiteOptions options;
    std::atomic<bool> stopping{false};
    SiteHttpServer server{stopping};
    std::string error;
    std::unique_ptr<std::FILE, FileCloser> log;
    std::mutex log_mutex;
    std::atomic<long long> request_count{0};

    std::mutex stop_mutex;
    std::condition_variable stop_cv;

    std::mutex counts_mutex;
    std::map<int, int> fail_first_counts;  // day serial -> requests seen

    using PageKey = std::pair<int, int>;  // day serial, row count
    using CachedPage = std::pair<PageKey, std::shared_ptr<const std::string>>;
    std::mutex cache_mutex;
    std::list<CachedPage> cache;  // most recently used first

    explicit Impl(SiteOptions o) : options(std::move(o)) {}

    // Sleeps up to ms; false when the server stops first.
    bool pause(int ms) {
        std::unique_lock lock(stop_mutex);
        return !stop_cv.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return stopping.load(); });
    }

    int row_limit_today(int serial, std::optional<int>& limit_minutes) const {
        limit_minutes.reset();
        const int first = day_number(first_draw_day());
        const int rows = std::clamp(options.rows_per_day, 0, MAX_ROWS_PER_DAY);
        if (serial < first) return 0;
        if (options.breaks.closed(DateTime{static_cast<double>(serial)})) return 0;
        if (options.today) return serial <= day_number(*options.today) ? rows : 0;
        const DateTime now = now_datetime();
        const int today = day_number(now);
        if (serial > today) return 0;
        if (serial < today) return rows;
        const int minute = hour_of(now) * 60 + minute_of(now);
        limit_minutes = minute;
        if (minute < FIRST_DRAW_MINUTE) return 0;
        return std::min(rows, (minute - FIRST_DRAW_MINUTE) / DRAW_INTERVAL_MINUTES + 1);
    }

    std::vector<DrawRow> rows_of(DateTime day) const {
        std::optional<int> limit;
        return first_rows(day, row_limit_today(day_number(day), limit));
    }

    std::vector<DrawRow> first_rows(DateTime day, int count) const {
        if (count == 0) return {};
        // The day's first `count` draws: numbered as in a full day of rows_per_day.
        std::vector<DrawRow> rows =
            draws_of_day(day, options.rows_per_day, std::nullopt, options.breaks);
        rows.resize(static_cast<std::size_t>(count));
        return rows;
    }

    // The day's normal page, from a small LRU cache: pages are ~500 KB, the history holds
    // thousands of days, and harvests read each day once, so only recent pages are kept.
    std::shared_ptr<const std::string> page_of(DateTime day) {
        const int serial = day_number(day);
        std::optional<int> limit;
        const PageKey key{serial, row_limit_today(serial, limit)};
        {
            std::lock_guard lock(cache_mutex);
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                if (it->first == key) {
                    cache.splice(cache.begin(), cache, it);
                    return it->second;
                }
            }
        }
        auto page =
            std::make_shared<const std::string>(render_page(day, first_rows(day, key.second)));
        std::lock_guard lock(cache_mutex);
        cache.emplace_front(key, page);
        if (cache.size() > PAGE_CACHE_PAGES) cache.pop_back();
        return page;
    }

    void log_request() {
        if (!log || current_connection() == nullptr) return;
        const std::string line = escape_log_line(current_connection()->head()) + "\n";
        std::lock_guard lock(log_mutex);
        std::fwrite(line.data(), 1, line.size(), log.get());
        std::fflush(log.get());
    }

    static void send_page(httplib::Response& res, std::shared_ptr<const std::string> page) {
        res.status = 200;
        const std::size_t size = page->size();
        // A provider with a known length: httplib sends the cached bytes as they are, without
        // copying them into the response or compressing them.
        res.set_content_provider(
            size, PAGE_TYPE,
            [page](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(page->data() + offset, length);
            });
    }

    static void send_status(httplib::Response& res, int status, int retry_after) {
        res.status = status;
        res.reason = reason_phrase(status);
        if (retry_after < 0 && status == 503) retry_after = 1;
        if (retry_after >= 0) res.set_header("Retry-After", std::to_string(retry_after));
        res.set_content(render_status_page(status), PAGE_TYPE);
    }

    // The page's header block and its first `bytes` bytes (none by default), then nothing
    // until the client goes away.
    void stall(const std::shared_ptr<const std::string>& page, long long bytes = 0) {
        if (current_connection() == nullptr) return;
        current_connection()->abandon();
        const std::size_t keep =
            std::min(page->size(), static_cast<std::size_t>(std::max(0LL, bytes)));
        if (current_connection()->send_all(raw_head(page->size())) &&
            current_connection()->send_all(std::string_view(*page).substr(0, keep))) {
            current_connection()->wait_for_hangup();
        }
    }

    httplib::Server::HandlerResponse pre_route(const httplib::Request& req,
                                               httplib::Response& res) {
        log_request();
        const long long n = ++request_count;
        if (options.fail_every > 0 && n % options.fail_every == 0) {
            send_status(res, 500, -1);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (options.stall_every > 0 && n % options.stall_every == 0) {
            std::optional<DateTime> day;
            if (req.has_param("d")) day = parse_day_text(req.get_param_value("d"));
            stall(day ? page_of(*day) : std::make_shared<const std::string>(1024, ' '));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void serve(const httplib::Request& req, httplib::Response& res, bool with_faults) {
        std::optional<DateTime> day;
        if (req.has_param("d")) day = parse_day_text(req.get_param_value("d"));
        if (!day) {
            send_status(res, 400, -1);
            return;
        }
        const Fault* fault = with_faults ? options.faults.find(*day) : nullptr;
        if (fault == nullptr) {
            send_page(res, page_of(*day));
            return;
        }
        serve_fault(req, res, *day, *fault);
    }

    void send_styled(httplib::Response& res, DateTime day, const PageStyle& style) {
        send_page(res, std::make_shared<const std::string>(render_page(day, rows_of(day), style)));
    }

    void serve_fault(const httplib::Request& req, httplib::Response& res, DateTime day,
                     const Fault& f) {
        switch (f.mode) {
            case FaultMode::status:
                send_status(res, f.status ? f.status : 500, f.retry_after);
                return;
            case FaultMode::fail_first:
                send_fail_first(res, day, f);
                return;
            case FaultMode::empty:
                res.status = 200;
                res.set_content(std::string(), PAGE_TYPE);
                return;
            case FaultMode::close:
                if (current_connection() != nullptr) current_connection()->abandon();
                return;
            case FaultMode::delay:
                pause(f.ms);
                send_page(res, page_of(day));
                return;
            case FaultMode::crlf:
                send_styled(res, day, PageStyle{.crlf = true});
                return;
            case FaultMode::upper_case:
                send_styled(res, day, PageStyle{.upper_case_tags = true});
                return;
            case FaultMode::bare:
                send_styled(res, day, PageStyle{.bare = true});
                return;
            case FaultMode::comma:
                send_styled(res, day, PageStyle{.comma_in_field2 = true});
                return;
            case FaultMode::cr:
                send_styled(res, day, PageStyle{.cr_in_field2 = true});
                return;
            case FaultMode::extra_space:
                send_styled(res, day, PageStyle{.extra_space_row = f.row ? f.row : 1});
                return;
            case FaultMode::zero_byte:
                send_styled(res, day, PageStyle{.zero_byte_after_row = f.row ? f.row : 3});
                return;
            case FaultMode::short_day: {
                std::vector<DrawRow> rows = rows_of(day);
                const std::size_t keep =
                    f.row > 0 ? static_cast<std::size_t>(f.row) : rows.size() / 2;
                if (keep < rows.size()) rows.resize(keep);
                send_page(res, std::make_shared<const std::string>(render_page(day, rows, {})));
                return;
            }
            case FaultMode::redirect:
            case FaultMode::redirect_loop:
                send_redirect(req, res, f);
                return;
            case FaultMode::set_cookie: {
                std::vector<std::string> cookies = f.cookies;
                if (cookies.empty()) cookies = {"kl8_session=local-test; Path=/", "kl8_seen=1"};
                for (const std::string& cookie : cookies) res.set_header("Set-Cookie", cookie);
                send_page(res, page_of(day));
                return;
            }
            case FaultMode::big_headers:
                add_filler_headers(res, f.bytes >= 0 ? f.bytes : 6500);
                send_page(res, page_of(day));
                return;
            case FaultMode::big_cookie: {
                const long long bytes = f.bytes >= 0 ? f.bytes : 102400;
                res.set_header("Set-Cookie",
                               "big=" + std::string(static_cast<std::size_t>(bytes), 'x'));
                send_page(res, page_of(day));
                return;
            }
            case FaultMode::stall:
                stall(page_of(day), f.bytes);
                return;
            case FaultMode::dribble:
                dribble(page_of(day), f);
                return;
            case FaultMode::truncated:
                send_truncated(page_of(day), f);
                return;
            case FaultMode::unframed:
                send_unframed(page_of(day), f);
                return;
            case FaultMode::chunk_cut:
                send_chunk_cut(page_of(day), f);
                return;
            case FaultMode::silent:
                if (take_connection()) current_connection()->wait_for_hangup();
                return;
            case FaultMode::gzip:
            case FaultMode::deflate:
            case FaultMode::encoded:
                send_encoded(page_of(day), f);
                return;
            case FaultMode::huge_page:
                send_huge_page(res, page_of(day), static_cast<long long>(f.mb) << 20);
                return;
            case FaultMode::malformed_status:
                send_malformed_status(page_of(day), f);
                return;
            case FaultMode::spans_line:
                send_page(res, std::make_shared<const std::string>(spans_line_page(
                                   day, rows_of(day), static_cast<std::size_t>(f.mb) << 20)));
                return;
        }
    }

    // fail_first: the error status for the day's first f.count requests, then the page.
    void send_fail_first(httplib::Response& res, DateTime day, const Fault& f) {
        int seen;
        {
            std::lock_guard lock(counts_mutex);
            seen = ++fail_first_counts[day_number(day)];
        }
        if (seen <= f.count) {
            send_status(res, f.status ? f.status : 503, f.retry_after);
        } else {
            send_page(res, page_of(day));
        }
    }

    // redirect to f.location (by default the same target under REDIRECTED_PREFIX), or
    // redirect_loop to the request's own target.
    static void send_redirect(const httplib::Request& req, httplib::Response& res, const Fault& f) {
        const int status = f.status ? f.status : 302;
        std::string location = f.mode == FaultMode::redirect_loop ? req.target
                               : f.location.empty()               ? REDIRECTED_PREFIX + req.target
                                                                  : f.location;
        res.status = status;
        res.reason = reason_phrase(status);
        res.set_header("Location", location);
        res.set_content("<html><body>moved</body></html>\n", PAGE_TYPE);
    }

    // Header lines "X-Filler-N: " + 100 x until more than `wanted` bytes of them.
    static void add_filler_headers(httplib::Response& res, long long wanted) {
        const std::string filler(100, 'x');
        long long written = 0;
        for (int i = 1; written <= wanted; ++i) {
            const std::string name = "X-Filler-" + std::to_string(i);
            res.set_header(name, filler);
            written += static_cast<long long>(name.size() + 2 + filler.size() + 2);
        }
    }

    // The answers written straight to the connection, httplib's own answer abandoned. Each
    // takes the connection, or returns false when there is none.
    static bool take_connection() {
        if (current_connection() == nullptr) return false;
        current_connection()->abandon();
        return true;
    }

    // The page f.bytes (1) bytes at a time, f.ms (20) apart.
    void dribble(const std::shared_ptr<const std::string>& page, const Fault& f) {
        if (!take_connection()) return;
        const std::size_t step =
            static_cast<std::size_t>(std::max<long long>(1, f.bytes >= 0 ? f.bytes : 1));
        const int ms = f.ms ? f.ms : 20;
        if (!current_connection()->send_all(raw_head(page->size()))) return;
        for (std::size_t at = 0; at < page->size(); at += step) {
            const std::size_t n = std::min(step, page->size() - at);
            if (!current_connection()->send_all(std::string_view(*page).substr(at, n))) return;
            if (at + n < page->size() && !pause(ms)) return;
        }
    }

    // The whole page's Content-Length, then f.bytes (half the page) of it, then the close.
    static void send_truncated(const std::shared_ptr<const std::string>& page, const Fault& f) {
        if (!take_connection()) return;
        std::size_t keep = f.bytes >= 0 ? static_cast<std::size_t>(f.bytes) : page->size() / 2;
        // Content-Length larger than the body is the point: never send it all.
        if (!page->empty()) keep = std::min(keep, page->size() - 1);
        if (current_connection()->send_all(raw_head(page->size()))) {
            current_connection()->send_all(std::string_view(*page).substr(0, keep));
        }
    }

    // f.bytes (half the page) of the page with no framing but the close: no Content-Length,
    // no chunked coding.
    static void send_unframed(const std::shared_ptr<const std::string>& page, const Fault& f) {
        if (!take_connection()) return;
        const std::size_t keep = std::min(
            page->size(), f.bytes >= 0 ? static_cast<std::size_t>(f.bytes) : page->size() / 2);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(PAGE_TYPE) +
                                 "\r\nConnection: close\r\n\r\n";
        if (current_connection()->send_all(head)) {
            current_connection()->send_all(std::string_view(*page).substr(0, keep));
        }
    }

    // f.bytes (half the page) of the page in chunks of at most 4 KiB, then the close where the
    // last chunk ("0" CR LF CR LF) belongs.
    static void send_chunk_cut(const std::shared_ptr<const std::string>& page, const Fault& f) {
        if (!take_connection()) return;
        const std::size_t keep = std::min(
            page->size(), f.bytes >= 0 ? static_cast<std::size_t>(f.bytes) : page->size() / 2);
        std::string out = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(PAGE_TYPE) +
                          "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (std::size_t at = 0; at < keep; at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, keep - at);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            out += size;
            out.append(*page, at, n);
            out += "\r\n";
        }
        current_connection()->send_all(out);
    }

    // The page gzip- or zlib-compressed, or as it is under the label f.encoding ("br").
    static void send_encoded(const std::shared_ptr<const std::string>& page, const Fault& f) {
        if (!take_connection()) return;
        std::string body;
        std::string encoding;
        if (f.mode == FaultMode::encoded) {
            body = *page;
            encoding = f.encoding.empty() ? "br" : f.encoding;
        } else {
            const bool gzip = f.mode == FaultMode::gzip;
            body = compressed(*page, gzip);
            encoding = gzip ? "gzip" : "deflate";
        }
        std::string head = raw_head(body.size());
        head.insert(head.size() - 2, "Content-Encoding: " + encoding + "\r\n");
        if (current_connection()->send_all(head)) current_connection()->send_all(body);
    }

    // The page after the status line f.line ("HTTP/1.1 OK").
    static void send_malformed_status(const std::shared_ptr<const std::string>& page,
                                      const Fault& f) {
        if (!take_connection()) return;
        std::string head = raw_head(page->size());
        head.replace(0, head.find("\r\n"), f.line.empty() ? "HTTP/1.1 OK" : f.line);
        if (current_connection()->send_all(head)) current_connection()->send_all(*page);
    }

    // The page with a row that breaks off in its first ball_1 cell, inserted before the first
    // row: the cell's line is `line_bytes` of "</span>" and "<span class="ball_1">" pieces and
    // ends without "</span>", so a row pattern tries every "</span>" on it and none fits.
    static std::string spans_line_page(DateTime day, const std::vector<DrawRow>& rows,
                                       std::size_t line_bytes) {
        static const std::string open_span = "<span class=\"ball_1\">";
        static const std::string piece = "</span>" + open_span;
        std::string page = render_page(day, rows);
        const std::string broken =
            render_row(rows.empty() ? draws_of_day(day, 1).front() : rows.front());
        std::string insert = broken.substr(0, broken.find(open_span) + open_span.size());
        const std::size_t line_start = insert.size() - open_span.size();
        insert.reserve(line_start + line_bytes + piece.size() + 1);
        while (insert.size() - line_start < line_bytes) insert += piece;
        std::size_t at = rows.empty() ? std::string::npos : page.find(render_row(rows.front()));
        if (at == std::string::npos) {
            at = std::min(page.size(), page.rfind("</body>"));
            insert += '\n';
        }
        page.insert(at, insert);
        return page;
    }

    // The page with whole 1 KiB comment lines before "</body>", up to `target` bytes, streamed
    // so that the padding is never held in memory.
    static void send_huge_page(httplib::Response& res, std::shared_ptr<const std::string> page,
                               long long target) {
        static const std::string block = "<!-- " + std::string(1014, 'x') + " -->\n";
        const std::size_t split = std::min(page->size(), page->rfind("</body>"));
        const long long extra = target - static_cast<long long>(page->size());
        const std::size_t filler =
            extra > 0 ? static_cast<std::size_t>(extra) / block.size() * block.size() : 0;
        res.status = 200;
        res.set_content_provider(
            page->size() + filler, PAGE_TYPE,
            [page, split, filler](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < split) return sink.write(page->data() + offset, split - offset);
                if (offset < split + filler) {
                    const std::size_t in_block = (offset - split) % block.size();
                    return sink.write(block.data() + in_block, block.size() - in_block);
                }
                const std::size_t at = offset - filler;
                return sink.write(page->data() + at, page->size() - at);
            });
    }
};

DrawSite::DrawSite(SiteOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& s = *impl_;
    s.server.new_task_queue = [] {
        // httplib takes ownership of the queue it is given.
        return new httplib::ThreadPool(SERVER_THREADS);
    };
    // SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second site
    // bind a port that is already serving and take half of its connections.
    s.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.server.set_tcp_nodelay(true);
    s.server.set_keep_alive_max_count(KEEP_ALIVE_MAX_COUNT);
    s.server.set_keep_alive_timeout(KEEP_ALIVE_TIMEOUT_SECONDS);
    s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        return s.pre_route(req, res);
    });
    s.server.Get(DRAW_LIST_ROUTE, [&s](const httplib::Request& req, httplib::Response& res) {
        s.serve(req, res, true);
    });
    s.server.Get(
        std::string(REDIRECTED_PREFIX) + DRAW_LIST_ROUTE,
        [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res, false); });
    // Called by httplib for every answer of 400 and above; only the unrouted ones lack a body.
    s.server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (res.status != 404 || !res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(render_status_page(404), PAGE_TYPE);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

DrawSite::~DrawSite() { stop(); }

int DrawSite::bind() {
    Impl& s = *impl_;
    if (s.options.log_file) {
        s.log.reset(std::fopen(s.options.log_file->c_str(), "wb"));
        if (!s.log) {
            s.error = "cannot open the log file " + s.options.log_file->string() + ": " +
                      std::strerror(errno);
            return -1;
        }
    }
    if (s.options.port == 0) {
        const int port = s.server.bind_to_any_port(s.options.host);
        if (port < 0) s.error = "cannot bind to " + s.options.host;
        return port < 0 ? -1 : port;
    }
    errno = 0;
    if (!s.server.bind_to_port(s.options.host, s.options.port)) {
        // The bind's errno survives the close of the socket that follows it.
        const int error = errno;
        s.error = "cannot bind to " + s.options.host + ":" + std::to_string(s.options.port);
        if (error == EADDRINUSE) {
            s.error += ": address in use (another program serves that port)";
        } else if (error != 0) {
            s.error += std::string(": ") + std::strerror(error);
        }
        return -1;
    }
    return s.options.port;
}

bool DrawSite::run() { return impl_->server.listen_after_bind(); }

void DrawSite::stop() {
    {
        std::lock_guard lock(impl_->stop_mutex);
        impl_->stopping = true;
    }
    impl_->stop_cv.notify_all();
    impl_->server.close_listener();
}

const std::string& DrawSite::error() const { return impl_->error; }

}  // namespace kl8
