/*
 * Holds what the libcurl and WinInet exchanges share: parsing and zlib decoding of
 * Content-Encoding, the wording of early failures, header-name lookup, and finish_response, the
 * last step of each exchange. finish_response lets a given failure win, then turns a status of 400
 * or more into http_error, and only otherwise calls decode_body. decode_body rejects any coding it
 * cannot undo before touching the body, then inflates the codings starting from the last one
 * applied.
 */
#include "web/http_transfer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ascii.h"

namespace kl8 {

// For example, "Content-Encoding: deflate, GZIP" gives {"deflate", "gzip"}; lines without a colon,
// such as the status line, are skipped, and the name is matched untrimmed, ignoring case.
std::vector<std::string> content_codings(std::string_view header_block) {
    std::vector<std::string> codings;
    while (!header_block.empty()) {
        const auto end = header_block.find("\r\n");
        const std::string_view line = header_block.substr(0, end);
        header_block =
            end == std::string_view::npos ? std::string_view() : header_block.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!ascii_iequal(line.substr(0, colon), "content-encoding")) continue;
        std::string_view values = line.substr(colon + 1);
        while (!values.empty()) {
            const auto comma = values.find(',');
            std::string_view v = values.substr(0, comma);
            values =
                comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
            const auto first = v.find_first_not_of(" \t");
            // An empty or blank value between commas adds nothing.
            if (first == std::string_view::npos) continue;
            v = v.substr(first, v.find_last_not_of(" \t") - first + 1);
            std::string coding = ascii_lower(v);
            if (coding != "identity") codings.push_back(std::move(coding));
        }
    }
    return codings;
}

std::string undecodable_coding(std::string_view header_block) {
    for (const std::string& coding : content_codings(header_block)) {
        if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return coding;
    }
    return std::string();
}

namespace {

// Inflates body in place: a gzip member for gzip, a zlib stream for deflate (RFC 9110), or a
// bare deflate stream, which some servers send under that name. An empty text when it worked,
// else why not; too_large is set when the result would pass limit.
std::string inflate_body(std::string& body, bool gzip, std::int64_t limit, bool& too_large) {
    // 16 plus MAX_WBITS makes zlib expect a gzip wrapper.
    int window_bits = gzip ? 16 + MAX_WBITS : MAX_WBITS;
    if (!gzip && body.size() >= 2) {
        const auto cmf = static_cast<unsigned char>(body[0]);
        const auto flg = static_cast<unsigned char>(body[1]);
        // Deflate gets the zlib header check: method 8 in the low nibble, and CMF*256+FLG a
        // multiple of 31. For example, 0x78 0x9C gives 30876 = 31*996, a zlib stream; anything
        // else is read as bare deflate (negative window bits).
        if ((cmf & 0x0f) != 8 || (cmf * 256 + flg) % 31 != 0) window_bits = -MAX_WBITS;
    }
    z_stream z{};
    if (inflateInit2(&z, window_bits) != Z_OK) return "zlib could not start";
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    std::string out;
    std::array<char, 64 * 1024> buffer{};
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = buffer.size() - z.avail_out;
        // On overflow, exactly the bytes up to limit are appended; for example, with limit 100, 90
        // bytes held and n 20, 10 are added.
        if (static_cast<std::int64_t>(out.size() + n) > limit) {
            too_large = true;
            out.append(buffer.data(), static_cast<std::size_t>(limit) - out.size());
            break;
        }
        out.append(buffer.data(), n);
        // Input ran out before the stream's end, which is reported below as broken or cut short.
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended first
    }
    inflateEnd(&z);
    // The inflated part replaces the body even on failure.
    body = std::move(out);
    // too_large returns no text because decode_body checks the flag first.
    if (too_large || result == Z_STREAM_END) return std::string();
    return std::string(gzip ? "gzip" : "deflate") + " body broken or cut short" +
           (z.msg != nullptr ? std::string(" (") + z.msg + ")" : std::string());
}

}  // namespace

void decode_body(HttpResponse& response, std::int64_t limit) {
    // Checking every coding first leaves the body exactly as read when any one can't be decoded.
    if (const std::string coding = undecodable_coding(response.header_block); !coding.empty()) {
        response.outcome = FetchOutcome::failed;
        response.error_message = "content encoding \"" + coding + "\" cannot be decoded";
        return;
    }
    const std::vector<std::string> codings = content_codings(response.header_block);
    // Undone in reverse of application: "deflate, gzip" is inflated as gzip first, then as
    // deflate.
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        const bool gzip = *it == "gzip" || *it == "x-gzip";
        bool too_large = false;
        std::string error = inflate_body(response.body, gzip, limit, too_large);
        if (too_large) {
            response.outcome = FetchOutcome::body_too_large;
            response.error_message = "decoded body larger than " + std::to_string(limit) + " bytes";
            return;
        }
        if (!error.empty()) {
            response.outcome = FetchOutcome::failed;
            response.error_message = std::move(error);
            return;
        }
    }
}

TransferFailure cancelled_failure() { return {FetchOutcome::cancelled, "cancelled"}; }

TransferFailure header_too_large_failure(bool one_line) {
    return {FetchOutcome::failed, one_line ? "response header line longer than " +
                                                 std::to_string(MAX_HEADER_LINE_BYTES) + " bytes"
                                           : "response header block larger than " +
                                                 std::to_string(MAX_HEADER_BLOCK_BYTES) + " bytes"};
}

TransferFailure idle_timeout_failure(const HttpRequest& request) {
    return {FetchOutcome::timed_out,
            "no data for " + std::to_string(request.idle_timeout.count()) + " ms"};
}

// request_deadline reports the derived length when the request's own deadline is zero.
TransferFailure deadline_failure(const HttpRequest& request) {
    return {FetchOutcome::timed_out, "not done within the request's deadline of " +
                                         std::to_string(request_deadline(request).count()) + " ms"};
}

TransferFailure body_too_large_failure(const HttpRequest& request) {
    return {FetchOutcome::body_too_large,
            "body larger than " + std::to_string(request.max_body_bytes) + " bytes"};
}

std::string_view header_name(std::string_view line) {
    const auto colon = line.find(':');
    // Nothing is trimmed, so "Accept : x" is named "Accept " and does not match "Accept".
    return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

bool has_header(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return ascii_iequal(header_name(line), name);
    });
}

void finish_response(HttpResponse& response, const HttpRequest& request,
                     std::optional<TransferFailure> failure) {
    // An explicit failure wins even when a status of 400 or more also came.
    if (!failure && response.status >= 400) {
        failure = TransferFailure{FetchOutcome::http_error,
                                  "HTTP status " + std::to_string(response.status)};
    }
    if (failure) {
        response.outcome = failure->outcome;
        response.error_message = std::move(failure->message);
        return;
    }
    response.outcome = FetchOutcome::ok;
    // Only here can a successful exchange still become failed or body_too_large; an error status
    // keeps its body undecoded.
    decode_body(response, request.max_body_bytes);
}

}  // namespace kl8
