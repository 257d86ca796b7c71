#pragma once
// Which HTTP layer behind web/http_transfer.h the fetch tests run, and the rows of the
// contract's tables (fetch_contract_test.cpp) that are this layer's own: cases only it is
// judged on, and cases where its result differs from the other layer's, each with why. One
// file per platform: http_layer_under_test_posix.cpp (libcurl), http_layer_under_test_win32.cpp
// (WinInet). Tests of what only one layer has (a proxy's tunnel, the platform's cookie store, a
// cancel's timing) are in fetch_posix_test.cpp and fetch_win32_test.cpp.

#include <optional>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "web/fetch_outcome.h"

namespace kl8::test {

// The Host line a request to server carries.
inline std::string host_line(const RawHttpServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

inline const std::string DEFAULT_AGENT_LINE =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
inline const std::string DEFAULTS_AFTER_REFERER =
    "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n";
// The request's lines from Referer on, "{url}" standing for the page's URL.
inline const std::string REFERER_AND_REST = "Referer: {url}\r\n" + DEFAULTS_AFTER_REFERER;

struct HeaderBlockRow {
    std::string request_headers;
    std::string expected_lines;  // after the Host line, up to the empty line
    const char* why;
};

struct RequestBodyRow {
    int method;
    std::string post_text;
    std::string post_bytes;
    std::string verb;
    std::string body_lines;  // after the block, up to the empty line (judged where exact)
    std::string body;
    const char* why;
};

struct ServerFailureRow {
    Reply reply;
    FetchOutcome outcome;
    std::optional<std::string> body;  // nothing: not judged
    int status;
    const char* why;
};

struct HttpLayerUnderTest {
    const char* name;
    // The whole request is judged byte for byte, the Content-Length line included; otherwise
    // only whether a Content-Length line came with a body.
    bool exact_request_lines;
    std::vector<HeaderBlockRow> header_block_rows;
    std::vector<RequestBodyRow> request_body_rows;
    std::vector<ServerFailureRow> server_failure_rows;
    // How a header line that does not end, followed by silence, fails (empty: as the cap on
    // one header line, header_too_large_failure).
    std::string endless_header_line_message;
};

const HttpLayerUnderTest& http_layer_under_test();

}  // namespace kl8::test
