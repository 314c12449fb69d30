/*
 * Tests Connection, Network and NetworkThread against local peers only. LoopbackPeer serves canned
 * HTTP answers and records the requests. Socket pairs feed raw answer bytes straight to
 * Connection::readHTTPAnswer. UnansweringListener makes connection attempts hang. Tests that need
 * port 80 or a name lookup rerun themselves in a private network namespace. Error lines written to
 * stderr are captured and compared exactly, and death tests match fatal reports with
 * fatalReportPattern.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Connection.h"
#include "Network.h"
#include "NetworkThread.h"
#include "OutputCapture.h"
#include "TestFiles.h"
#include "TestSockets.h"
#include "Utils.h"

using testing::ExitedWithCode;
using testsockets::LoopbackPeer;
using testsockets::UnansweringListener;

namespace {

// Expected in every form post. It ends in a bare LF, as every request line built by Connection
// does here.
const char FORM_TYPE[] = "Content-Type: application/x-www-form-urlencoded\n";

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the terminating zero, so N - 1 keeps embedded zeros that a const char* constructor
    // would stop at: bytes("\0a") has N = 3 and gives 2 bytes.
    return std::string(text, N - 1);
}

// A loopback port with nobody listening: connecting to it is refused.
int refusedPort() {
    return testsockets::unusedLoopbackPort();
}

// Null means createConnection gave nothing or the connect failed; otherwise the result is whatever
// getHTTPPage returned, possibly null.
std::unique_ptr<std::string> fetch(int port, const char* path, const Connection::PostArguments* arguments) {
    std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", port, false));
    if (connection == nullptr || !connection->connectToServer()) {
        return nullptr;
    }
    return std::unique_ptr<std::string>(connection->getHTTPPage(path, arguments));
}

struct ReadAnswer {
    std::unique_ptr<std::string> body;
    std::string errors;
};

// Feeds the bytes to the answer reader through a socket pair, from a thread
// of their own so that answers of any size go through; the peer keeps its
// end open afterwards when keepOpen is set.
ReadAnswer readAnswerWithin(const std::string& bytes, int timeLimitMs, bool keepOpen = false) {
    // ends[0] plays the server and ends[1] is handed to the reader.
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    // Sending on a separate thread matters: an answer larger than the socket buffer blocks
    // sendBytes until the reader drains it, which one thread alone would never do.
    std::thread peer([&] {
        Connection::sendBytes(ends[0], bytes.data(), bytes.size());
        if (!keepOpen) {
            // Shutting down only the write side gives the reader end-of-stream.
            shutdown(ends[0], SHUT_WR);
        }
    });
    ReadAnswer read;
    StderrCapture stderrCapture;
    read.body.reset(Connection::readHTTPAnswer(ends[1], false, timeLimitMs));
    read.errors = stderrCapture.take();
    // This must come before join, or join could wait forever on a send that no reader drains after
    // a refusal.
    close(ends[1]); // a peer still sending meets a closed end
    peer.join();
    close(ends[0]);
    return read;
}

// The body read from an answer the reader takes; a hang guard, not a measure.
std::string readAnswer(const std::string& bytes) {
    const ReadAnswer read = readAnswerWithin(bytes, 30000);
    EXPECT_NE(read.body, nullptr) << read.errors;
    // The placeholder lets a failed case print readable text instead of dereferencing null.
    return read.body != nullptr ? *read.body : "(refused)";
}

template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 10000) {
    // A deadline of 10000 ms is 10,000,000 µs after now. The condition is checked again every
    // millisecond.
    const int64_t deadline = Utils::getMicrosecondTime() + timeoutMs * 1000LL;
    while (!condition()) {
        if (Utils::getMicrosecondTime() > deadline) {
            return false;
        }
        Utils::sleepMs(1);
    }
    return true;
}

} // namespace

TEST(ConnectionTest, GetSendsTheExactRequestAndReturnsTheBody) {
    LoopbackPeer peer({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst line\nsecond\n"});
    const std::unique_ptr<std::string> page = fetch(peer.port(), "/p?q=1", nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, "first line\nsecond\n");
    ASSERT_EQ(peer.requests().size(), 1u);
    // HTTP/1.0 with bare LF line ends, a Host header and a blank line. The CRLF header lines of
    // the answer are dropped, and the body comes back untouched.
    EXPECT_EQ(peer.requests()[0], "GET /p?q=1 HTTP/1.0\nHost: 127.0.0.1\n\n");
}

TEST(ConnectionTest, FormPostSendsArgumentsInNameOrderUnencoded) {
    LoopbackPeer peer({"HTTP/1.0 200 OK\n\nposted"});
    Connection::PostArguments arguments;
    // "b" is inserted before "a", yet the body is sent as a=1&b=x y, in name order and with the
    // blank not encoded. Its 9 characters give Content-Length: 9.
    arguments["b"] = "x y";
    arguments["a"] = "1";
    const std::unique_ptr<std::string> page = fetch(peer.port(), "/form", &arguments);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, "posted");
    EXPECT_EQ(peer.requests().at(0), std::string("POST /form HTTP/1.0\nHost: 127.0.0.1\nContent-Length: 9\n") +
                                         FORM_TYPE + "\na=1&b=x y\n\n");
}

TEST(ConnectionTest, BinaryPageComesBackByteForByte) {
    // Every 200th byte is zero and the rest wrap i*7+3 into a char. A reader that stopped at zeros
    // or text line ends would return fewer bytes.
    std::string body(4096, '\0');
    for (size_t i = 0; i < body.size(); i++) {
        body[i] = i % 200 == 0 ? '\0' : static_cast<char>(i * 7 + 3);
    }
    LoopbackPeer peer({"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body});
    const std::unique_ptr<std::string> page = fetch(peer.port(), "/file.bin", nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), body.size());
    EXPECT_TRUE(*page == body);
}

TEST(ConnectionTest, AnswerBodiesAreReadAsTheHeadersSay) {
    struct Case {
        const char* what;
        std::string answer;
        std::string body;
    };
    // An HTTP/1.1 header block with bare LF line ends, shared by the chunked cases below.
    const std::string chunked = "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n";
    // Hex 1A is 26, matching the 26 q's. A final 0 chunk without its closing blank line is
    // accepted. A Transfer-Encoding value of "chunked, gzip" is not chunked, so the raw chunk text
    // comes back as the body.
    const Case cases[] = {
        {"plain body, lines kept with their ends", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nx\r\ny\nz", "x\r\ny\nz"},
        {"zero bytes kept where they are", bytes("HTTP/1.0 200 OK\r\n\r\n\0ab\n\0cd\0\n\0"), bytes("\0ab\n\0cd\0\n\0")},
        {"empty page", "HTTP/1.0 200 OK\r\n\r\n", ""},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", ""},
        {"status without reason", "HTTP/1.1 200\r\n\r\nok", "ok"},
        {"interim answers skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\nHTTP/1.1 201 Created\r\n\r\nfinal", "final"},
        {"chunked, CR LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7\r\n world!\r\n0\r\n\r\n",
         "hello world!"},
        {"chunked, LF only", chunked + "3\nabc\n0\n\n", "abc"},
        {"chunk sizes in hex with an extension", chunked + "1A;x=y\r\n" + std::string(26, 'q') + "\r\n0\r\n",
         std::string(26, 'q')},
        {"chunk data may hold line ends and zero bytes", chunked + bytes("5\r\n\0a\n\0b\r\n0\r\n\r\n"),
         bytes("\0a\n\0b")},
        {"Chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\n\n3\nabc\n0\n", "abc"},
        {"header name and token in other cases", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n2\r\nab\r\n0\r\n",
         "ab"},
        {"no blank after the colon, blanks after the token", "HTTP/1.1 200 OK\ntransfer-encoding:chunked \t\r\n\n1\nz\n0\n",
         "z"},
        {"header with more on its line is not chunked", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked, gzip\n\n3\nabc\n",
         "3\nabc\n"},
    };
    for (const Case& c : cases) {
        // readAnswer adds its own failure when no page comes back.
        EXPECT_TRUE(readAnswer(c.answer) == c.body) << c.what;
    }
}

// An answer of another status, or one whose form is broken, is no page; the
// error line says why.
TEST(ConnectionTest, AnswersOfAnotherStatusOrCutShortGiveNoPageAndAnErrorLine) {
    struct Case {
        std::string answer;
        const char* error;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Interim 1xx answers are skipped, so one 100 Continue alone leaves no status line. A
    // two-digit code or a leading zero byte also means no status line, while 201 elsewhere counts
    // as a page.
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>missing</p>\n", "status 404 Not Found"},
        {"HTTP/1.1 500 Internal Server Error\n\nboom", "status 500 Internal Server Error"},
        {"HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n", "status 301 Moved Permanently"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\n\r\nno", "status 403 Forbidden"},
        {"HTTP/1.1 404\r\n\r\n", "status 404"},
        {"", "no HTTP status line"},
        {"hello\n\nworld", "no HTTP status line"},
        {"HTTP/1.1 20 OK\n\n", "no HTTP status line"},
        {bytes("\0HTTP/1.1 200 OK\n\npage"), "no HTTP status line"},
        {"HTTP/1.1 100 Continue\r\n\r\n", "no HTTP status line"},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", "the answer ends within its headers"},
        {chunked + "10\r\nshort", "the answer ends within its chunks"},
        {chunked + "3\r\nabc\r\n", "the answer ends within its chunks"},
        {chunked + "zz\r\nabc\r\n", "a chunk size is not a number"},
        {chunked + "3\r\nabcd\r\n0\r\n\r\n", "a chunk does not end where its size says"},
    };
    for (const Case& c : cases) {
        const ReadAnswer read = readAnswerWithin(c.answer, 30000);
        EXPECT_EQ(read.body, nullptr) << c.answer;
        // The whole stderr output must be exactly one line, with its trailing newline.
        EXPECT_EQ(read.errors, std::string("ERROR : HTTP answer refused: ") + c.error + "\n") << c.answer;
    }
}

// Answers up to the limits are read whole; beyond them there is no page and
// an error line says which limit was passed.
TEST(ConnectionTest, AnswersBeyondTheLimitsGiveNoPageAndAnErrorLine) {
    const std::size_t maxBody = Connection::MAX_ANSWER_BODY_BYTES;
    const std::size_t maxLine = Connection::MAX_ANSWER_LINE_BYTES;
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // "X: " is 3 bytes, the h's are maxLine - 5 and CRLF is 2, so the line is exactly maxLine
    // bytes long, as asserted next.
    const std::string header = "X: " + std::string(maxLine - 5, 'h') + "\r\n";
    ASSERT_EQ(header.size(), maxLine);
    std::string manyHeaders;
    // Every line here is within the line limit, but their sum passes maxBody, so only a limit on
    // the total header size can reject it.
    while (manyHeaders.size() <= maxBody) {
        manyHeaders += header;
    }
    // A header line exactly at the limit is still accepted.
    EXPECT_EQ(readAnswer("HTTP/1.1 200 OK\n" + header + "\nbody"), "body");
    EXPECT_EQ(readAnswer("HTTP/1.1 200 OK\n\n" + std::string(maxBody, 'b')).size(), maxBody);
    // Hex 800000 is 8,388,608. Two such chunks hold maxBody / 2 bytes each, so this holds only
    // while maxBody is 16,777,216. The later 800001 chunk pushes the total one byte past it.
    EXPECT_EQ(readAnswer(chunked + "800000\r\n" + std::string(maxBody / 2, 'c') + "\r\n800000\r\n" +
                         std::string(maxBody / 2, 'd') + "\r\n0\r\n\r\n")
                  .size(),
              maxBody);

    struct Case {
        const char* what;
        std::string answer;
        const char* error;
    };
    // The too-long header line is 3 + (maxLine - 4) + 2 = maxLine + 1 bytes. Twenty hex f's do not
    // fit a 64-bit size_t, yet they must be reported as too large rather than wrapped around.
    const Case cases[] = {
        {"plain body one byte too large", "HTTP/1.1 200 OK\n\n" + std::string(maxBody + 1, 'b'), "the body is larger than"},
        {"one long body line", "HTTP/1.1 200 OK\n\n" + std::string(maxBody / 2, 'b') + "\n" + std::string(maxBody, 'b'),
         "the body is larger than"},
        {"header line one byte too long", "HTTP/1.1 200 OK\nX: " + std::string(maxLine - 4, 'h') + "\r\n\nbody",
         "a header line is longer than"},
        {"status line without end", std::string(maxLine * 4, 's'), "a header line is longer than"},
        {"chunk size of FFFFFFFFFFFF", chunked + "FFFFFFFFFFFF\r\nab", "the body is larger than"},
        {"chunk size too large for size_t", chunked + "ffffffffffffffffffff\r\nab", "the body is larger than"},
        {"chunks adding up past the limit",
         chunked + "800000\r\n" + std::string(maxBody / 2, 'c') + "\r\n800001\r\n", "the body is larger than"},
        {"chunk size line too long", chunked + std::string(maxLine + 1, '0'), "a header line is longer than"},
        {"headers adding up past the limit", "HTTP/1.1 200 OK\n" + manyHeaders, "the headers are longer than"},
    };
    for (const Case& c : cases) {
        const ReadAnswer read = readAnswerWithin(c.answer, 30000);
        EXPECT_EQ(read.body, nullptr) << c.what;
        // rfind at position 0 is a starts-with test, so the limit figure after the fixed text is
        // not checked.
        EXPECT_EQ(read.errors.rfind(std::string("ERROR : HTTP answer refused: ") + c.error, 0), 0u)
            << c.what << ": " << read.errors;
    }
}

// A peer that sends part of an answer, or nothing, and keeps the connection
// open: at the time limit there is no page and an error line.
TEST(ConnectionTest, AnswerNotWholeWithinTheTimeLimitGivesNoPage) {
    // In order: nothing at all, a status line only, a body with no length, and a chunk of size 16
    // that holds 5 bytes.
    const char* const parts[] = {"", "HTTP/1.0 200 OK\r\n", "HTTP/1.1 200 OK\n\npartial body",
                                 "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n10\r\nshort"};
    for (const char* part : parts) {
        // With the peer's end kept open, end-of-stream never comes, and only the 100 ms limit ends
        // the read.
        const ReadAnswer read = readAnswerWithin(part, 100, true);
        EXPECT_EQ(read.body, nullptr) << part;
        EXPECT_EQ(read.errors, "ERROR : HTTP answer refused: no whole answer within 100 ms\n") << part;
    }

    // The same through a connection to a silent loopback server.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = testsockets::ipv4Address("127.0.0.1", 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", ntohs(address.sin_port), false));
    ASSERT_TRUE(connection->connectToServer());
    connection->setReceiveTimeLimit(100);
    StderrCapture stderrCapture;
    EXPECT_EQ(connection->getHTTPPage("/", nullptr), nullptr);
    // Both calls obey the receive limit, which gives two identical error lines.
    EXPECT_EQ(connection->getSimplePage("hello"), nullptr);
    EXPECT_EQ(stderrCapture.take(),
              "ERROR : HTTP answer refused: no whole answer within 100 ms\n"
              "ERROR : HTTP answer refused: no whole answer within 100 ms\n");
    close(listener);
}

TEST(ConnectionTest, SimplePageSendsLinesAndAZeroByteAndReturnsTheWholeAnswer) {
    struct Case {
        const char* text;
        std::string sent;
    };
    // The text goes out followed by a newline and a zero byte. A text that already ends in a
    // newline gets another, so "a\n" is sent as a\n\n\0.
    const Case cases[] = {
        {"", std::string("\n\0", 2)},
        {"a\nb", std::string("a\nb\n\0", 5)},
        {"a\n", std::string("a\n\n\0", 4)},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer({"line one\nline two"});
        std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", peer.port(), false));
        ASSERT_TRUE(connection->connectToServer());
        const std::unique_ptr<std::string> answer(connection->getSimplePage(c.text));
        // The answer is returned whole, without any HTTP parsing.
        EXPECT_EQ(*answer, "line one\nline two");
        EXPECT_EQ(peer.requests().at(0), c.sent) << "text '" << c.text << "'";
    }
}

TEST(ConnectionTest, RefusedPortIsAFailedConnectionNotTheEnd) {
    // Even with nobody listening, createConnection gives an object; only connectToServer reports
    // the failure.
    std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", refusedPort(), false));
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->connectToServer());
}

// A host whose queue is full never answers the attempt: the connection ends
// at its time limit with an error line.
TEST(ConnectionTest, HostThatNeverAnswersEndsAtTheConnectTimeLimit) {
    UnansweringListener listener;
    std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", listener.port(), false));
    ASSERT_NE(connection, nullptr);
    // The full queue leaves the attempt unanswered, so only this 300 ms limit ends it.
    connection->setConnectTimeLimit(300);
    StderrCapture stderrCapture;
    bool connected = true;
    // The guard ends the whole program if the connect hangs past 30 s.
    testsockets::finishesWithin(30, [&] { connected = connection->connectToServer(); });
    EXPECT_FALSE(connected);
    EXPECT_EQ(stderrCapture.take(), "ERROR : HTTP connection refused: 127.0.0.1 did not answer within 300 ms\n");
}

TEST(ConnectionTest, HostOrPathWithBlankOrControlCharacterIsRefusedBeforeSending) {
    // CR LF, LF, blank, tab, DEL and a control byte, each inside otherwise plain text.
    const char* const badTexts[] = {"a\r\nX-Injected: 1", "a\nb", "a b", "a\tb", "a\x7f", "a\x01"};
    for (const char* bad : badTexts) {
        StderrCapture badHost;
        EXPECT_EQ(Network::createConnection(bad, 80, false), nullptr);
        EXPECT_NE(badHost.take().find("ERROR : "), std::string::npos);

        LoopbackPeer peer({"HTTP/1.0 200 OK\n\nnever"});
        std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", peer.port(), false));
        ASSERT_TRUE(connection->connectToServer());
        StderrCapture badPath;
        EXPECT_EQ(connection->getHTTPPage((std::string("/") + bad).c_str(), nullptr), nullptr);
        EXPECT_NE(badPath.take().find("ERROR : "), std::string::npos);
        // Closing the connection lets the peer's read end at once instead of waiting out its 5 s
        // first wait.
        connection.reset();
        // An empty request proves nothing was sent for the refused path.
        EXPECT_EQ(peer.requests().at(0), "");
    }
}

TEST(ConnectionTest, SendingToAClosedPeerRaisesNoSignal) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // With the other end closed, a write would raise SIGPIPE by default and end the test binary.
    // Reaching the next line proves it does not.
    close(ends[1]);
    Connection::sendLine(ends[0], "nobody listens", false);
    EXPECT_FALSE(Connection::sendBytes(ends[0], "x", 1));
    close(ends[0]);
}

TEST(ConnectionTest, LargeSendsGoOutWhole) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // 3 << 20 is 3,145,728 bytes, far larger than a socket buffer, so the send has to go through
    // several partial writes while the reader drains.
    const std::string line(3 << 20, 'z');
    std::string received;
    std::thread reader([&] {
        char block[65536];
        long count;
        while ((count = recv(ends[1], block, sizeof(block), 0)) > 0) {
            received.append(block, static_cast<size_t>(count));
        }
    });
    Connection::sendLine(ends[0], line, false);
    // Closing the writer makes the reader's recv return 0, ending its loop.
    close(ends[0]);
    reader.join();
    close(ends[1]);
    // sendLine appends one newline, so 3,145,729 bytes arrive.
    EXPECT_EQ(received.size(), line.size() + 1);
    EXPECT_EQ(received.back(), '\n');
}

TEST(NetworkDeathTest, UrlWithoutHttpIsFatal) {
    // https, a single slash, ftp and the empty string are each fatal: exit code 1 and a report
    // with no condition line.
    for (const char* url : {"https://127.0.0.1/", "http:/", "ftp://127.0.0.1", ""}) {
        EXPECT_EXIT(Network::getPageFromWebServer(url, false), ExitedWithCode(1),
                    testing::ContainsRegex(testfiles::fatalReportPattern(
                        "vellux_src/Network", nullptr,
                        "getPageFromWebServer: unknown protocol, url not beginning by http://")));
    }
}

TEST(NetworkTest, PageIsFetchedFromPortEighty) {
    // Outside the namespace this reruns the test there and returns. Inside it, the body runs with
    // only loopback and port 80 bindable.
    RUN_IN_PRIVATE_NETWORK();
    struct Case {
        const char* url;
        const char* request;
    };
    const Case cases[] = {
        {"http://localhost", "GET / HTTP/1.0\nHost: localhost\n\n"},
        {"http://127.0.0.1/a/b.html?c=d", "GET /a/b.html?c=d HTTP/1.0\nHost: 127.0.0.1\n\n"},
    };
    for (const Case& c : cases) {
        // No port in the URL means port 80, and a URL with no path asks for "/".
        LoopbackPeer peer({"HTTP/1.0 200 OK\r\n\r\n<p>page</p>\n"}, 80);
        const std::unique_ptr<std::string> page(Network::getPageFromWebServer(c.url, false));
        ASSERT_NE(page, nullptr) << c.url;
        EXPECT_EQ(*page, "<p>page</p>\n");
        EXPECT_EQ(peer.requests().at(0), c.request);
    }
}

// The page of a web server that never takes the connection: no page, and
// the error line of the 10 s limit.
TEST(NetworkTest, WebServerThatNeverAnswersGivesNoPageAfterTheConnectTimeLimit) {
    RUN_IN_PRIVATE_NETWORK();
    UnansweringListener listener(80);
    StderrCapture stderrCapture;
    // Starting non-null makes a null afterwards prove that the call itself returned null.
    std::unique_ptr<std::string> page(new std::string("not fetched"));
    // getPageFromWebServer uses its own 10000 ms connect limit; the 40 s guard only catches a
    // hang.
    testsockets::finishesWithin(40, [&] { page.reset(Network::getPageFromWebServer("http://127.0.0.1/a", false)); });
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(stderrCapture.take(), "ERROR : HTTP connection refused: 127.0.0.1 did not answer within 10000 ms\n");
}

// A host of two addresses whose first never answers: the second is tried
// within the time limit, and the page comes from it.
TEST(NetworkTest, EveryAddressOfTheHostIsTriedWithinTheConnectTimeLimit) {
    RUN_IN_PRIVATE_NETWORK_WITH_HOSTS("127.0.0.2 two-addresses\n127.0.0.1 two-addresses\n");
    LoopbackPeer peer({"HTTP/1.0 200 OK\r\n\r\nfrom the second\n"});
    // Same port but another loopback address, so both sockets can bind.
    UnansweringListener first(peer.port(), "127.0.0.2");
    std::unique_ptr<Connection> connection(Network::createConnection("two-addresses", peer.port(), false));
    ASSERT_NE(connection, nullptr);
    connection->setConnectTimeLimit(2000);
    StderrCapture stderrCapture;
    std::unique_ptr<std::string> page;
    testsockets::finishesWithin(30, [&] {
        if (connection->connectToServer()) {
            page.reset(connection->getHTTPPage("/", nullptr));
        }
    });
    // A failed first address writes no error line once the second one succeeds.
    EXPECT_EQ(stderrCapture.take(), "");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, "from the second\n");
}

TEST(NetworkTest, UnknownHostAndRefusedPortGiveNoPage) {
    RUN_IN_PRIVATE_NETWORK();
    // The namespace offers no outside lookup, so this name cannot resolve.
    EXPECT_EQ(Network::createConnection("no-such-host.invalid", 80, false), nullptr);
    EXPECT_EQ(Network::getPageFromWebServer("http://no-such-host.invalid/x", false), nullptr);
    EXPECT_EQ(Network::getPageFromWebServer("http://127.0.0.1/nobody-listens", false), nullptr);
    // An explicit port in the URL is used; nobody listens on 8080 here.
    EXPECT_EQ(Network::getPageFromWebServer("http://127.0.0.1:8080/", false), nullptr);
}

TEST(NetworkTest, UnknownHostErrorTextNamesTheLookupAndTheHost) {
    RUN_IN_PRIVATE_NETWORK();
    std::string errorText;
    // The error text is written into errorText: a fixed two-language message, then the failed
    // lookup expression, then the host after " ; Server:".
    Connection connection("no-such-host.invalid", 80, errorText, false);
    EXPECT_EQ(errorText.rfind("La connection a echoue. Verifiez votre connection Internet.\n"
                              "Connection failed. Check your Internet connection.\nDetails of the failure :\n"
                              "(he = gethostbyname(hostName)) == 0 failed: ", 0),
              0u)
        << errorText;
    EXPECT_NE(errorText.find(" ; Server:no-such-host.invalid"), std::string::npos) << errorText;
}

TEST(NetworkTest, LocalIpIsDottedIPv4) {
    RUN_IN_PRIVATE_NETWORK();
    // Skips where getent, limited to the files source, does not find this machine's name.
    if (std::system("getent -s files hosts \"$(hostname)\" >/dev/null") != 0) {
        GTEST_SKIP() << "this machine's host name is not in /etc/hosts";
    }
    const std::string ip = Network::getLocalIp();
    in_addr parsed;
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
}

class NetworkThreadTest : public testing::Test {
protected:
    // One Network per test, handed by pointer to every NetworkThread built in it.
    Network network;
};

TEST_F(NetworkThreadTest, RequestIsAPostWhoseAnswerWaitsUntilCollected) {
    // The 200 ms answer delay keeps the request pending long enough to check the states in
    // between.
    LoopbackPeer peer({"HTTP/1.0 200 OK\r\n\r\nanswer\n"}, 0, 200);
    NetworkThread fetcher(&network, "127.0.0.1", peer.port(), 5, false);
    EXPECT_FALSE(fetcher.isThereWebPageInProcess());
    fetcher.launchWebPageRequest("/ask", Connection::PostArguments());
    // State sequence: idle, then in process but not arrived, then arrived and still in process,
    // then neither once collected.
    EXPECT_FALSE(fetcher.hasWebPageArrived());
    EXPECT_TRUE(fetcher.isThereWebPageInProcess());
    ASSERT_TRUE(waitFor([&] { return fetcher.hasWebPageArrived(); }));
    EXPECT_TRUE(fetcher.isThereWebPageInProcess());
    // getLastWebPage hands over ownership of the page.
    const std::unique_ptr<std::string> page(fetcher.getLastWebPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, "answer\n");
    EXPECT_FALSE(fetcher.isThereWebPageInProcess());
    EXPECT_FALSE(fetcher.hasWebPageArrived());
    // Empty arguments still give a form post with Content-Length: 0. The blank line, the empty
    // body line and the closing blank line make three line ends.
    EXPECT_EQ(peer.requests().at(0),
              std::string("POST /ask HTTP/1.0\nHost: 127.0.0.1\nContent-Length: 0\n") + FORM_TYPE + "\n\n\n");
}

TEST_F(NetworkThreadTest, EachRequestReplacesThePreviousAnswer) {
    LoopbackPeer peer({"HTTP/1.1 200 OK\n\nfirst", "HTTP/1.1 200 OK\n\nsecond"});
    {
        NetworkThread fetcher(&network, "127.0.0.1", peer.port(), 1, false);
        Connection::PostArguments arguments;
        arguments["k"] = "v";
        fetcher.launchWebPageRequest("/1", arguments);
        ASSERT_TRUE(waitFor([&] { return fetcher.hasWebPageArrived(); }));
        // The first answer is never collected; the second request is launched over it.
        fetcher.launchWebPageRequest("/2", Connection::PostArguments());
        ASSERT_TRUE(waitFor([&] { return fetcher.hasWebPageArrived(); }));
        const std::unique_ptr<std::string> page(fetcher.getLastWebPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(*page, "second");
    }
    // Called after the fetcher's scope ends, so both connections have been served.
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_NE(peer.requests()[0].find("\nk=v\n"), std::string::npos);

    // Once the peer is gone, a new request gives no page, never the old one.
    NetworkThread fetcher(&network, "127.0.0.1", peer.port(), 1, false);
    // requests() has stopped the peer and closed its listener, so this connection is refused and
    // arrives as null.
    fetcher.launchWebPageRequest("/3", Connection::PostArguments());
    ASSERT_TRUE(waitFor([&] { return fetcher.hasWebPageArrived(); }));
    EXPECT_EQ(fetcher.getLastWebPage(), nullptr);
}

// The owner may ask again the moment it sees an answer: the worker has then
// let go of the request too.
TEST_F(NetworkThreadTest, ANewRequestMayFollowAnArrivalAtOnce) {
    // A polling interval of 0 and a refused port make each request fail fast. 2000 rounds exercise
    // the hand-over.
    NetworkThread fetcher(&network, "127.0.0.1", refusedPort(), 0, false);
    for (int i = 0; i < 2000; i++) {
        fetcher.launchWebPageRequest("/", Connection::PostArguments());
        // The loop spins without sleeping so the next launch comes right at the arrival. Odd
        // rounds also launch over an uncollected arrival.
        while (!fetcher.hasWebPageArrived()) {
        }
        if (i % 2 == 0) {
            EXPECT_EQ(fetcher.getLastWebPage(), nullptr);
        }
    }
}

TEST_F(NetworkThreadTest, DestroyingAfterAFailedRequestIsSafe) {
    // Created on the heap so it can be destroyed at a chosen point.
    NetworkThread* const fetcher = new NetworkThread(&network, "127.0.0.1", refusedPort(), 1, false);
    fetcher->launchWebPageRequest("/", Connection::PostArguments());
    ASSERT_TRUE(waitFor([&] { return fetcher->hasWebPageArrived(); }));
    delete fetcher;

    // Building a second instance after the delete must work, while two living instances are fatal,
    // as MisuseIsFatal shows.
    NetworkThread again(&network, "127.0.0.1", refusedPort(), 1, false);
    again.launchWebPageRequest("/", Connection::PostArguments());
}

TEST_F(NetworkThreadTest, DestroyingWaitsForAPendingRequestAndEndsWhenIdle) {
    // The answer is delayed 300 ms. Destruction must wait for it, and 250 ms leaves a margin for
    // timing.
    LoopbackPeer peer({"HTTP/1.1 200 OK\n\nlate"}, 0, 300);
    NetworkThread* fetcher = new NetworkThread(&network, "127.0.0.1", peer.port(), 1, false);
    fetcher->launchWebPageRequest("/slow", Connection::PostArguments());
    const int64_t start = Utils::getMicrosecondTime();
    delete fetcher;
    EXPECT_GE(Utils::getMicrosecondTime() - start, 250000);
    EXPECT_EQ(peer.requests().size(), 1u);

    // With no request launched, destruction returns without ever contacting the peer, so the count
    // stays 1.
    fetcher = new NetworkThread(&network, "127.0.0.1", peer.port(), 20, false);
    delete fetcher;
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST_F(NetworkThreadTest, PollingIntervalIsInMilliseconds) {
    LoopbackPeer peer({"HTTP/1.1 200 OK\n\nok"});
    const int64_t start = Utils::getMicrosecondTime();
    NetworkThread fetcher(&network, "127.0.0.1", peer.port(), 200, false);
    fetcher.launchWebPageRequest("/", Connection::PostArguments());
    ASSERT_TRUE(waitFor([&] { return fetcher.hasWebPageArrived(); }));
    // A 200 ms interval delays the first attempt by about that much; 190 ms leaves a margin.
    EXPECT_GE(Utils::getMicrosecondTime() - start, 190000);
    // The collected page is owned here and freed at once.
    delete fetcher.getLastWebPage();
}

using NetworkThreadDeathTest = NetworkThreadTest;

// Three misuses, each run in a child process: two living instances, collecting before any arrival,
// and a second request while one is pending. A 1000 ms interval keeps the first request pending.
TEST_F(NetworkThreadDeathTest, MisuseIsFatal) {
    const auto secondInstance = [this] {
        NetworkThread first(&network, "127.0.0.1", refusedPort(), 1, false);
        NetworkThread second(&network, "127.0.0.1", refusedPort(), 1, false);
    };
    const auto collectBeforeArrival = [this] {
        NetworkThread fetcher(&network, "127.0.0.1", refusedPort(), 1000, false);
        fetcher.getLastWebPage();
    };
    const auto secondRequestWhilePending = [this] {
        NetworkThread fetcher(&network, "127.0.0.1", refusedPort(), 1000, false);
        fetcher.launchWebPageRequest("/a", Connection::PostArguments());
        fetcher.launchWebPageRequest("/b", Connection::PostArguments());
    };
    const char* const file = "vellux_src/NetworkThread";
    EXPECT_EXIT(secondInstance(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    file, "!uniqueInstance", "NetworkThread: another instance of the class was created")));
    EXPECT_EXIT(collectBeforeArrival(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(file, "isWebPageArrived",
                                                                     "NetworkThread: page has not already arrived")));
    EXPECT_EXIT(secondRequestWhilePending(), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    file, "!isPageRequired", "NetworkThread: another page has already been requested")));
}
