// The libcurl layer's own rows of the fetch contract (tests/web/http_layer_under_test.h).

#include "tests/web/http_layer_under_test.h"

namespace kl8::test {

const HttpLayerUnderTest& http_layer_under_test() {
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    static const HttpLayerUnderTest layer{
        "libcurl",
        true,
        {
            {"accept: text/html",
             DEFAULT_AGENT_LINE + "accept: text/html\r\nAccept: */*\r\n" + REFERER_AND_REST,
             "a lower-case accept line gets the default Accept after it"},
            {"user-agent: X", "user-agent: X\r\nAccept: */*\r\n" + REFERER_AND_REST,
             "the caller's User-Agent line replaces the default agent"},
            {"Accept: a\r\nuser-agent: X", "Accept: a\r\nuser-agent: X\r\n" + REFERER_AND_REST,
             "the colon fallback never puts a line break into the agent"},
            {"X-Note: User-Agent: z\r\nX-B: 1",
             "User-Agent: z\r\nX-Note: User-Agent: z\r\nX-B: 1\r\nAccept: */*\r\n" +
                 REFERER_AND_REST,
             "an agent found inside another line is sent as the agent"},
            {"X-Empty:", DEFAULT_AGENT_LINE + "X-Empty:\r\nAccept: */*\r\n" + REFERER_AND_REST,
             "a header with an empty value is sent"},
        },
        {
            {1, "", "", "POST", "Content-Length: 0\r\n", "", "an empty POST"},
            {2, "", "", "GET", "", "", "GET without bytes sends no body"},
        },
        {
            {Reply{partial, false, true}, FetchOutcome::timed_out, "abc", 200,
             "silent in the middle of the body: the bytes read are kept"},
            {Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html><body>half", true},
             FetchOutcome::failed, "<html><body>half", 200,
             "framed by the close alone and cut before </html>"},
            {Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html></HTML>\r\n", true},
             FetchOutcome::ok, "<html></HTML>\r\n", 200, "framed by the close alone and whole"},
            {Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhalf\r\n", true},
             FetchOutcome::failed, "half", 200, "chunked, closed before the last chunk"},
            {Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
             FetchOutcome::ok, "hello", 200,
             "a whole chunked body is taken whole, whatever its end"},
        },
        // A header line that never ends fails as the cap on one header line does.
        "",
    };
    return layer;
}

}  // namespace kl8::test
