// The WinInet layer's own rows of the fetch contract (tests/web/http_layer_under_test.h), seen
// under Wine. The lines that WinInet adds on its own are its business; these rows judge the
// lines the program asks for (Wine's WinInet adds none).

#include "tests/web/http_layer_under_test.h"

namespace kl8::test {

const HttpLayerUnderTest& http_layer_under_test() {
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    static const HttpLayerUnderTest layer{
        "WinInet",
        false,
        {
            {"accept: text/html", DEFAULT_AGENT_LINE + "Accept: */*\r\n" + REFERER_AND_REST,
             "a lower-case accept line gets the default Accept after it, and WinInet keeps one "
             "line of a name, the last"},
            {"X-Empty:", DEFAULT_AGENT_LINE + "X-Empty: \r\nAccept: */*\r\n" + REFERER_AND_REST,
             "a header with an empty value is sent (WinInet puts a space after the colon)"},
        },
        {},
        {
            {Reply{partial, false, true}, FetchOutcome::timed_out, std::nullopt, 200,
             "silent in the middle of the body (Wine drops the bytes it had)"},
            {Reply{"ICY 200 OK\r\nContent-Length: 2\r\n\r\nhi", true}, FetchOutcome::failed, "", 0,
             "another protocol's status line"},
            {Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
             FetchOutcome::failed, "hello", 200,
             "a whole chunked body without </html> is failed: WinInet reads a close before the "
             "last chunk as the end, so only the page's own end tells"},
        },
        // Wine's WinInet reads a header line into a fixed buffer and drops the rest of it, so
        // an endless line costs no memory; once the server falls silent the block ends there,
        // a status line without header lines, which is how WinInet shows an answer that is not
        // HTTP.
        "not an HTTP response",
    };
    return layer;
}

}  // namespace kl8::test
