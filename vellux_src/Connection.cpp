/*
 * Makes one HTTP or plain-text exchange over a TCP socket. The constructor resolves the host to
 * IPv4 addresses, connectToServer tries them in turn with non-blocking connects bounded by one
 * deadline, and getHTTPPage or getSimplePage send the request and read the answer. Answers are
 * read through AnswerReading, which wraps a NetworkReader and enforces the line, header, body and
 * time limits of Connection by throwing RefusedAnswer. The public readers catch it, print the
 * reason and return null. Calls go constructor, connectToServer, one request, then unconnect or
 * destruction, which closes the socket once.
 */
#include "Connection.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
// Winsock types the getsockopt length as int and has no SIGPIPE, so the send flag that suppresses
// that signal becomes no flag at all.
typedef int socklen_t;
#define MSG_NOSIGNAL 0
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "Errors.h"
#include "NetworkReader.h"
#include "Platform.h"
#include "Utils.h"

namespace {

// Marks a socket already closed by unconnect. It differs from the -1 a failed socket() call
// leaves, so a second unconnect, or the destructor after unconnect, does nothing.
const int CLOSED_SOCKET = -100;

void closeSocket(int socket) {
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

void setBlocking(int socket, bool blocking) {
#ifdef _WIN32
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
#else
    const int flags = fcntl(socket, F_GETFL);
    // Only the O_NONBLOCK bit changes; the other file status flags are read first and kept.
    fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
#endif
}

bool isConnectInProgress() {
#ifdef _WIN32
    return WSAGetLastError() == WSAEWOULDBLOCK;
#else
    // EINTR counts as in progress because the connect goes on in the background, and its outcome
    // is read after the wait.
    return errno == EINPROGRESS || errno == EINTR;
#endif
}

enum ConnectResult { CONNECTED, CONNECT_FAILED, CONNECT_OUT_OF_TIME };

// Waits until a connection in progress is made or fails, or the deadline
// (monotonic microseconds) passes.
ConnectResult waitForConnect(int socket, int64_t deadline) {
    // A connecting socket becomes writable when the attempt ends, whether it succeeded or not.
    switch (NetworkReader::waitForSocket(socket, POLLOUT, deadline)) {
    case NetworkReader::SOCKET_OUT_OF_TIME:
        return CONNECT_OUT_OF_TIME;
    case NetworkReader::SOCKET_FAILED:
        return CONNECT_FAILED;
    case NetworkReader::SOCKET_READY:
        break;
    }
    // Writability alone does not say whether the attempt succeeded; SO_ERROR holds that, with 0
    // meaning connected.
    int error = 0;
    socklen_t length = sizeof(error);
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error == 0 ? CONNECTED : CONNECT_FAILED;
}

// Connects the socket to the address before the deadline; the socket is
// left blocking once connected.
ConnectResult connectBefore(int socket, uint32_t address, int port, int64_t deadline) {
    // A negative socket comes from a failed socket() call, here or in renewSocket.
    if (socket < 0) {
        return CONNECT_FAILED;
    }
    sockaddr_in server;
    std::memset(&server, 0, sizeof(server));
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = address;
    // Non-blocking so that connect returns at once and the wait can stop at the deadline rather
    // than at the system's own connect timeout; blocking is set back for every outcome.
    setBlocking(socket, false);
    ConnectResult result = CONNECTED;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
        result = isConnectInProgress() ? waitForConnect(socket, deadline) : CONNECT_FAILED;
    }
    setBlocking(socket, true);
    return result;
}

std::string resolverErrorText(int errorCode) {
#ifdef _WIN32
    return "socket error " + std::to_string(errorCode);
#else
    return hstrerror(errorCode);
#endif
}

std::string lookupFailureText(const char* hostName, int errorCode) {
    return std::string("La connection a echoue. Verifiez votre connection Internet.\n") +
           "Connection failed. Check your Internet connection.\n" + "Details of the failure :\n" +
           "(he = gethostbyname(hostName)) == 0 failed: " + resolverErrorText(errorCode) + " ; Server:" + hostName;
}

// Hexadecimal size at the start of a chunk's size line, the largest size_t
// when it does not fit; false when there is none.
bool parseChunkSize(const std::string& line, std::size_t& size) {
    size = 0;
    std::size_t digits = 0;
    for (const char c : line) {
        int value;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            value = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            value = c - 'A' + 10;
        } else {
            break;
        }
        const std::size_t largest = static_cast<std::size_t>(-1);
        // Saturates instead of wrapping: once size passes largest/16 another digit could overflow,
        // so it sticks at the largest value, which chunk() then refuses as too large. For
        // "1a;name=x" the digits give 1, then 1*16+10 = 26, and parsing stops at ';'.
        size = size > (largest >> 4) ? largest : size * 16 + static_cast<std::size_t>(value);
        digits++;
    }
    return digits > 0;
}

// Reason shared by a missing chunk-size line and by chunk bytes cut short.
const char ANSWER_ENDS_WITHIN_CHUNKS[] = "the answer ends within its chunks";

// An answer refused for passing a limit or for its form or status; the
// reason goes to the error line.
struct RefusedAnswer {
    std::string reason;
};

void refuse(const std::string& reason) {
    throw RefusedAnswer{reason};
}

// What an answer may hold, and the reader of one answer within those limits.
class AnswerReading {
public:
    AnswerReading(int socket, int timeLimitMilliseconds, bool verbose)
        : reader(socket, timeLimitMilliseconds), verbose(verbose), timeLimit(timeLimitMilliseconds) {}

    // A header line; all of them together may hold as much as a body.
    std::string headerLine() {
        const std::string line = framingLine();
        // headerBytes adds up over every line read through headerLine, including the headers of
        // skipped 1xx answers.
        headerBytes += line.size();
        if (headerBytes > Connection::MAX_ANSWER_BODY_BYTES) {
            refuse("the headers are longer than " + std::to_string(Connection::MAX_ANSWER_BODY_BYTES) + " bytes");
        }
        return line;
    }

    // A header line or a chunk's size line or end of line; empty at the end
    // of the stream.
    std::string framingLine() {
        std::string line;
        // A false result from readLine is taken as a line over the limit.
        const bool whole = reader.readLine(line, Connection::MAX_ANSWER_LINE_BYTES);
        checkRead(whole, "a header line is longer than " + std::to_string(Connection::MAX_ANSWER_LINE_BYTES) +
                             " bytes");
        return echoed(line);
    }

    // A line of a plain body, appended to body; false at the end.
    bool bodyLine(std::string& body) {
        std::string line;
        // The limit shrinks as the body grows, so all lines together stay within
        // MAX_ANSWER_BODY_BYTES: with only 10 bytes of room left, the next line may hold at most
        // 10 bytes.
        const bool whole = reader.readLine(line, Connection::MAX_ANSWER_BODY_BYTES - body.size());
        checkRead(whole, bodyTooLarge());
        body += echoed(line);
        // A line that ends in a line feed is never empty, so only the end of the stream stops the
        // loop in readPlainBody.
        return !line.empty();
    }

    // Every byte up to the end of the stream, appended to body.
    void restOfStream(std::string& body) {
        checkRead(reader.readToEnd(body, Connection::MAX_ANSWER_BODY_BYTES), bodyTooLarge());
    }

    // One chunk's bytes, appended to body.
    void chunk(std::size_t size, std::string& body) {
        // Compared as a subtraction so that a huge or saturated size cannot overflow body.size() +
        // size; body.size() never passes the limit, so the subtraction does not wrap.
        if (size > Connection::MAX_ANSWER_BODY_BYTES - body.size()) {
            refuse(bodyTooLarge());
        }
        checkRead(reader.readBytes(size, body), ANSWER_ENDS_WITHIN_CHUNKS);
    }

private:
    void checkRead(bool fine, const std::string& failure) const {
        // The deadline is checked before the read's own result, so a read cut short by time is
        // reported as a time-out and not as a short or long answer.
        if (reader.isOutOfTime()) {
            refuse("no whole answer within " + std::to_string(timeLimit) + " ms");
        }
        if (!fine) {
            refuse(failure);
        }
    }

    std::string bodyTooLarge() const {
        return "the body is larger than " + std::to_string(Connection::MAX_ANSWER_BODY_BYTES) + " bytes";
    }

    const std::string& echoed(const std::string& line) const {
        // Only whole lines are echoed, each already ending in its line feed; a last line without
        // one is not printed.
        if (verbose && !line.empty() && line.back() == '\n') {
            std::cout << "readLine: " << line;
        }
        return line;
    }

    NetworkReader reader;
    bool verbose;
    int timeLimit;
    std::size_t headerBytes = 0;
};

bool isLineEnd(const std::string& line) {
    return line == "\r\n" || line == "\n";
}

std::string withoutLineEnd(const std::string& line) {
    std::size_t end = line.size();
    // Strips the whole run of CR and LF at the end, so "OK" followed by CR LF and "OK" followed by
    // LF both give "OK".
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) {
        end--;
    }
    return line.substr(0, end);
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        // Cast to unsigned char because tolower takes only values in the unsigned char range or
        // EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both must end together, so a prefix such as "Transfer" does not match "Transfer-Encoding".
    return i == a.size() && b[i] == '\0';
}

// A header line "Transfer-Encoding: chunked", in any letter case.
bool isChunkedHeader(const std::string& line) {
    const std::size_t colon = line.find(':');
    return colon != std::string::npos && equalsIgnoringCase(line.substr(0, colon), "Transfer-Encoding") &&
           equalsIgnoringCase(Utils::trimmed(line.substr(colon + 1)), "chunked");
}

// The status code of a status line such as "HTTP/1.1 200 OK", with the
// reason that follows it; refuses a line of another form.
int readStatus(AnswerReading& answer, std::string& reason) {
    const std::string line = withoutLineEnd(answer.headerLine());
    const std::size_t blank = line.find(' ');
    // The size check comes first so the digit checks never index past the end. For "HTTP/1.1 200
    // OK" the blank is at 8, the digits at 9 to 11 and a blank at 12, giving status 200 and reason
    // "OK"; three digits may also end the line.
    const bool isStatusLine = line.compare(0, 5, "HTTP/") == 0 && blank != std::string::npos &&
                              line.size() >= blank + 4 && std::isdigit(static_cast<unsigned char>(line[blank + 1])) &&
                              std::isdigit(static_cast<unsigned char>(line[blank + 2])) &&
                              std::isdigit(static_cast<unsigned char>(line[blank + 3])) &&
                              (line.size() == blank + 4 || line[blank + 4] == ' ');
    if (!isStatusLine) {
        refuse("no HTTP status line");
    }
    reason = Utils::trimmed(line.substr(blank + 4));
    // stoi cannot throw here because the three digits were checked above.
    return std::stoi(line.substr(blank + 1, 3));
}

// Reads the headers up to the empty line that ends them; true when they
// mark the body as chunked.
bool readHeaders(AnswerReading& answer) {
    bool chunked = false;
    for (;;) {
        const std::string line = answer.headerLine();
        // An empty line means the stream ended before the blank line that closes the headers.
        if (line.empty()) {
            refuse("the answer ends within its headers");
        }
        if (isLineEnd(line)) {
            return chunked;
        }
        // One chunked header among them is enough; later headers do not reset the flag.
        chunked = chunked || isChunkedHeader(line);
    }
}

// Reads answers up to the final one, skipping interim 1xx answers; refuses
// a final status other than 2xx. True when its body is chunked.
bool readFinalHeaders(AnswerReading& answer) {
    for (;;) {
        std::string reason;
        const int status = readStatus(answer, reason);
        // The headers of every answer are read, even of a skipped or refused one, so that the next
        // status line starts where they end.
        const bool chunked = readHeaders(answer);
        if (status >= 200 && status < 300) {
            return chunked;
        }
        // Statuses 100 to 199 loop on to the next answer, for example a 100 Continue before a 200;
        // 3xx, 4xx, 5xx and codes under 100 are refused.
        if (status >= 200 || status < 100) {
            refuse("status " + std::to_string(status) + (reason.empty() ? "" : " " + reason));
        }
    }
}

std::string readChunkedBody(AnswerReading& answer) {
    std::string body;
    for (;;) {
        // Each chunk is a hexadecimal size line, that many bytes, then a bare line end. A size of
        // 0 ends the body, and any trailer lines after it are left unread.
        const std::string sizeLine = answer.framingLine();
        std::size_t chunkSize;
        if (sizeLine.empty()) {
            refuse(ANSWER_ENDS_WITHIN_CHUNKS);
        }
        if (!parseChunkSize(sizeLine, chunkSize)) {
            refuse("a chunk size is not a number");
        }
        if (chunkSize == 0) {
            return body;
        }
        answer.chunk(chunkSize, body);
        // The line after the chunk's bytes must be only a line end; anything else means the size
        // and the data disagree.
        if (!isLineEnd(answer.framingLine())) {
            refuse("a chunk does not end where its size says");
        }
    }
}

std::string readPlainBody(AnswerReading& answer) {
    std::string body;
    while (answer.bodyLine(body)) {
    }
    return body;
}

std::string* refusedAnswer(const RefusedAnswer& refused) {
    Errors::printError("HTTP answer refused: " + refused.reason);
    return nullptr;
}

std::string formBody(const Connection::PostArguments& arguments) {
    std::string body;
    for (const auto& argument : arguments) {
        if (!body.empty()) {
            body += "&";
        }
        // Names and values go in as given, joined by = and &, in the map's byte-wise name order:
        // names b=2 and a=1 give "a=1&b=2".
        body += argument.first + "=" + argument.second;
    }
    return body;
}

} // namespace

// The socket is opened before the lookup and stays open when the lookup fails; connectToServer
// then has no address to try and returns false.
Connection::Connection(const char* hostName, int port, std::string& errorText, bool verbose)
    : socket(::socket(AF_INET, SOCK_STREAM, 0)), hostName(hostName), port(port), verbose(verbose),
      connectTimeLimit(CONNECT_TIME_LIMIT_MILLISECONDS), receiveTimeLimit(ANSWER_TIME_LIMIT_MILLISECONDS) {
    errorText.clear();
    if (verbose) {
        std::cout << "Getting ip " << hostName << "..." << std::flush;
    }
    // HOST_NOT_FOUND is the code the failure text shows when the lookup leaves none of its own, as
    // when it succeeds with no address.
    int errorCode = HOST_NOT_FOUND;
    if (!isSafeRequestText(hostName)) {
        errorText = "Connection refused: the host name holds a blank or a control character";
        Errors::printError(errorText);
    } else if (!lookUpHost(hostName, addresses, errorCode) || addresses.empty()) {
        addresses.clear();
        errorText = lookupFailureText(hostName, errorCode);
    }
    if (verbose) {
        if (!errorText.empty()) {
            std::cout << "Error in connection: " << errorText << std::endl;
        }
        std::cout << "done." << std::endl;
    }
}

Connection::~Connection() {
    unconnect();
}

bool Connection::connectToServer() {
    if (verbose) {
        std::cout << "Connecting to " << hostName << " on port " << port << " using socket " << socket << "..."
                  << std::flush;
    }
    // Each address has an equal share of the time that is left.
    const int64_t deadline = Platform::monotonicMicroseconds() + int64_t(connectTimeLimit) * 1000;
    bool connected = false;
    bool outOfTime = false;
    for (std::size_t i = 0; i < addresses.size() && !connected; i++) {
        if (i > 0) {
            // A socket whose connect failed is not reused; each further address gets a new one.
            renewSocket();
        }
        const int64_t now = Platform::monotonicMicroseconds();
        // Worked case: with 10 s left and two addresses, the first gets 5 s; if it fails after 1
        // s, the second gets the remaining 9 s.
        const int64_t share = (deadline - now) / int64_t(addresses.size() - i);
        const ConnectResult result = connectBefore(socket, addresses[i], port, now + share);
        connected = result == CONNECTED;
        outOfTime = outOfTime || result == CONNECT_OUT_OF_TIME;
    }
    // The time-out line appears only when no address connected and at least one ran out of time;
    // plain refusals give no error line.
    if (!connected && outOfTime) {
        Errors::printError("HTTP connection refused: " + hostName + " did not answer within " +
                           std::to_string(connectTimeLimit) + " ms");
    }
    if (verbose) {
        if (!connected) {
            std::cout << "Error in connection: error while connecting to server" << std::endl;
        }
        std::cout << "done." << std::endl;
    }
    return connected;
}

void Connection::renewSocket() {
    if (socket >= 0) {
        closeSocket(socket);
    }
    socket = ::socket(AF_INET, SOCK_STREAM, 0);
}

void Connection::unconnect() {
    if (socket == CLOSED_SOCKET) {
        return;
    }
    if (verbose) {
        std::cout << "Closing socket " << socket << "..." << std::flush;
    }
    if (socket >= 0) {
        closeSocket(socket);
    }
    socket = CLOSED_SOCKET;
    if (verbose) {
        std::cout << "done." << std::endl;
    }
}

std::string* Connection::getHTTPPage(const char* path, const PostArguments* postArguments) {
    if (!isSafeRequestText(path)) {
        Errors::printError("HTTP request refused: the path holds a blank or a control character");
        return nullptr;
    }
    if (verbose) {
        std::cout << "Sending ..." << std::endl;
    }
    // Lines end in a line feed alone. Under HTTP/1.0 the server closes after its answer, which is
    // what ends a body that is not chunked.
    sendLine(socket, std::string(postArguments != nullptr ? "POST " : "GET ") + path + " HTTP/1.0", verbose);
    sendLine(socket, "Host: " + hostName, verbose);
    if (postArguments != nullptr) {
        const std::string body = formBody(*postArguments);
        sendLine(socket, "Content-Length: " + std::to_string(body.size()), verbose);
        sendLine(socket, "Content-Type: application/x-www-form-urlencoded", verbose);
        // For a POST this empty line ends the headers and the form body follows it; the empty line
        // after the if is sent for both methods.
        sendLine(socket, "", verbose);
        sendLine(socket, body, verbose);
    }
    sendLine(socket, "", verbose);
    if (verbose) {
        std::cout << "End sending, waiting for response ..." << std::endl;
    }
    return readHTTPAnswer(socket, verbose, receiveTimeLimit);
}

std::string* Connection::getSimplePage(const char* text) {
    if (verbose) {
        std::cout << "Sending ..." << std::endl;
    }
    const std::string request(text);
    std::size_t start = 0;
    // Each piece between line feeds goes out as its own line, then a zero byte ends the request:
    // text A, LF, B is sent as A, LF, B, LF and a zero byte.
    for (std::size_t end = request.find('\n'); end != std::string::npos; end = request.find('\n', start)) {
        sendLine(socket, request.substr(start, end - start), verbose);
        start = end + 1;
    }
    sendLine(socket, request.substr(start), verbose);
    // Size 1 sends the terminating zero of the empty literal.
    sendBytes(socket, "", 1);
    if (verbose) {
        std::cout << "End sending, waiting for response ..." << std::endl;
    }
    std::string* answer;
    try {
        AnswerReading reading(socket, receiveTimeLimit, verbose);
        // The answer is read to the end of the stream as plain lines, with no status line or
        // headers.
        answer = new std::string(readPlainBody(reading));
    } catch (const RefusedAnswer& refused) {
        answer = refusedAnswer(refused);
    }
    if (verbose) {
        std::cout << "End response." << std::endl;
    }
    return answer;
}

void Connection::sendLine(int socket, std::string line, bool verbose) {
    line += '\n';
    sendBytes(socket, line.data(), line.size());
    if (verbose) {
        std::cout << "sendLine: " << line;
    }
}

std::string Connection::receiveLine(int socket, bool verbose) {
    std::string line;
    for (;;) {
        char c;
        // One byte per recv, so nothing past the line end is taken from the socket.
        const long received = recv(socket, &c, 1, 0);
        if (received < 0) {
            return "";
        }
        // A closed stream or a zero byte ends the line early, and the zero byte is not kept. A
        // receive error above returns an empty string even when bytes were already read.
        if (received == 0 || c == '\0') {
            return line;
        }
        line += c;
        if (c == '\n') {
            if (verbose) {
                std::cout << "readLine: " << line;
            }
            return line;
        }
    }
}

bool Connection::sendBytes(int socket, const char* bytes, std::size_t size) {
    while (size > 0) {
        const long sent = send(socket, bytes, size, MSG_NOSIGNAL);
        // An interrupted send is retried. Any other failure, or a send of 0 bytes, returns false,
        // possibly after part of the data went out.
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // send may take only part of the bytes, so the loop moves past what went and sends the
        // rest.
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string* Connection::readHTTPAnswer(int socket, bool verbose, int timeLimitMilliseconds) {
    std::string* body;
    try {
        AnswerReading reading(socket, timeLimitMilliseconds, verbose);
        std::string page;
        // A chunked answer is framed by its chunk sizes; otherwise the body runs to the end of the
        // stream.
        if (readFinalHeaders(reading)) {
            page = readChunkedBody(reading);
        } else {
            reading.restOfStream(page);
        }
        body = new std::string(std::move(page));
    } catch (const RefusedAnswer& refused) {
        body = refusedAnswer(refused);
    }
    if (verbose) {
        std::cout << "End response." << std::endl;
    }
    return body;
}

bool Connection::lookUpHost(const char* hostName, std::vector<uint32_t>& addresses, int& errorCode) {
    addresses.clear();
#ifdef _WIN32
    // Winsock keeps the lookup's result per thread.
    const hostent* const found = gethostbyname(hostName);
    const int result = found == nullptr ? (errorCode = WSAGetLastError()) : 0;
#else
    hostent entry;
    hostent* found = nullptr;
    std::vector<char> work(1024);
    int result;
    // gethostbyname_r returns ERANGE when the work buffer is too small for the result, so the
    // buffer doubles (1024, 2048, 4096 and so on) until the result fits.
    while ((result = gethostbyname_r(hostName, &entry, work.data(), work.size(), &found, &errorCode)) == ERANGE) {
        work.resize(work.size() * 2);
    }
#endif
    // Only IPv4 entries are taken, since each address is copied as four bytes.
    if (result != 0 || found == nullptr || found->h_addrtype != AF_INET) {
        return false;
    }
    for (char** item = found->h_addr_list; *item != nullptr; item++) {
        uint32_t address;
        // memcpy reads the four bytes without assuming the entry is aligned for uint32_t, and
        // keeps them in the network byte order that sin_addr takes.
        std::memcpy(&address, *item, sizeof(address));
        addresses.push_back(address);
    }
    return true;
}

bool Connection::isSafeRequestText(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        // Every byte up to and including the space (which covers tab, CR and LF) is refused, as is
        // DEL, so the text cannot split the request line or start a header of its own; bytes from
        // 0x80 up pass.
        if (byte <= ' ' || byte == 0x7f) {
            return false;
        }
    }
    return true;
}
