#include "Connection.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <winsock2.h>
typedef int socklen_t;
#define MSG_NOSIGNAL 0
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "Errors.h"
#include "NetworkReader.h"

namespace {

const int CLOSED_SOCKET = -100;

void closeSocket(int socket) {
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

bool connectSocket(int socket, const in_addr& address, int port) {
    if (socket < 0) {
        return false;
    }
    sockaddr_in server;
    std::memset(&server, 0, sizeof(server));
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr = address;
    return connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) == 0;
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
        size = size > (largest >> 4) ? largest : size * 16 + static_cast<std::size_t>(value);
        digits++;
    }
    return digits > 0;
}

// An answer refused for passing a limit; the reason goes to the error line.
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
        headerBytes += line.size();
        if (headerBytes > Connection::MAX_ANSWER_BODY_BYTES) {
            refuse("the headers are longer than " + std::to_string(Connection::MAX_ANSWER_BODY_BYTES) + " bytes");
        }
        return line;
    }

    // A header line or a chunk's size line or end of line.
    std::string framingLine() {
        std::string line;
        const bool whole = reader.readLine(line, Connection::MAX_ANSWER_LINE_BYTES);
        checkRead(whole, "a header line is longer than " + std::to_string(Connection::MAX_ANSWER_LINE_BYTES) +
                             " bytes");
        return echoed(line);
    }

    // A line of a plain body, appended to body; false at the end.
    bool bodyLine(std::string& body) {
        std::string line;
        const bool whole = reader.readLine(line, Connection::MAX_ANSWER_BODY_BYTES - body.size());
        checkRead(whole, bodyTooLarge());
        body += echoed(line);
        return !line.empty();
    }

    // One chunk's bytes, appended to body; false when the stream ends first.
    bool chunk(std::size_t size, std::string& body) {
        if (size > Connection::MAX_ANSWER_BODY_BYTES - body.size()) {
            refuse(bodyTooLarge());
        }
        const bool whole = reader.readBytes(size, body);
        checkRead(whole || !reader.isOutOfTime(), "");
        return whole;
    }

private:
    void checkRead(bool fine, const std::string& tooLong) const {
        if (reader.isOutOfTime()) {
            refuse("no whole answer within " + std::to_string(timeLimit) + " ms");
        }
        if (!fine) {
            refuse(tooLong);
        }
    }

    std::string bodyTooLarge() const {
        return "the body is larger than " + std::to_string(Connection::MAX_ANSWER_BODY_BYTES) + " bytes";
    }

    const std::string& echoed(const std::string& line) const {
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

std::string readChunkedBody(AnswerReading& answer) {
    std::string body;
    std::size_t chunkSize;
    for (;;) {
        const std::string sizeLine = answer.framingLine();
        if (sizeLine.empty()) {
            break;
        }
        if (!parseChunkSize(sizeLine, chunkSize) || chunkSize == 0 || !answer.chunk(chunkSize, body)) {
            break;
        }
        answer.framingLine();
    }
    return body;
}

std::string readPlainBody(AnswerReading& answer) {
    std::string body;
    while (answer.bodyLine(body)) {
    }
    return body;
}

// Reads the headers; true when the empty line that ends them came.
bool readHeaders(AnswerReading& answer, bool& chunked) {
    for (;;) {
        const std::string line = answer.headerLine();
        if (line.empty()) {
            return false;
        }
        if (line == "Transfer-Encoding: chunked\r\n" || line == "Transfer-Encoding: chunked\n") {
            chunked = true;
        }
        if (line == "\r\n" || line == "\n") {
            return true;
        }
    }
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
        body += argument.first + "=" + argument.second;
    }
    return body;
}

} // namespace

Connection::Connection(const char* hostName, int port, std::string& errorText, bool verbose)
    : socket(::socket(AF_INET, SOCK_STREAM, 0)), hostName(hostName), address(nullptr), port(port),
      verbose(verbose), receiveTimeLimit(ANSWER_TIME_LIMIT_MILLISECONDS) {
    errorText.clear();
    if (verbose) {
        std::cout << "Getting ip " << hostName << "..." << std::flush;
    }
    std::vector<uint32_t> addresses;
    int errorCode = HOST_NOT_FOUND;
    if (!isSafeRequestText(hostName)) {
        errorText = "Connection refused: the host name holds a blank or a control character";
        Errors::printError(errorText);
    } else if (lookUpHost(hostName, addresses, errorCode)) {
        address = new in_addr();
        address->s_addr = addresses.front();
    } else {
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
    delete address;
}

bool Connection::connectToServer() {
    if (verbose) {
        std::cout << "Connecting to " << hostName << " on port " << port << " using socket " << socket << "..."
                  << std::flush;
    }
    const bool connected = address != nullptr && connectSocket(socket, *address, port);
    if (verbose) {
        if (!connected) {
            std::cout << "Error in connection: error while connecting to server" << std::endl;
        }
        std::cout << "done." << std::endl;
    }
    return connected;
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
    sendLine(socket, std::string(postArguments != nullptr ? "POST " : "GET ") + path + " HTTP/1.0", verbose);
    sendLine(socket, "Host: " + hostName, verbose);
    if (postArguments != nullptr) {
        const std::string body = formBody(*postArguments);
        sendLine(socket, "Content-Length: " + std::to_string(body.size()), verbose);
        sendLine(socket, "Content-Type: application/x-www-form-urlencoded", verbose);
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
    for (std::size_t end = request.find('\n'); end != std::string::npos; end = request.find('\n', start)) {
        sendLine(socket, request.substr(start, end - start), verbose);
        start = end + 1;
    }
    sendLine(socket, request.substr(start), verbose);
    sendBytes(socket, "", 1);
    if (verbose) {
        std::cout << "End sending, waiting for response ..." << std::endl;
    }
    std::string* answer;
    try {
        AnswerReading reading(socket, receiveTimeLimit, verbose);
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
        const long received = recv(socket, &c, 1, 0);
        if (received < 0) {
            return "";
        }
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
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string* Connection::readHTTPAnswer(int socket, bool verbose, int timeLimitMilliseconds) {
    std::string* body;
    try {
        AnswerReading reading(socket, timeLimitMilliseconds, verbose);
        bool chunked = false;
        std::string page;
        if (readHeaders(reading, chunked)) {
            page = chunked ? readChunkedBody(reading) : readPlainBody(reading);
        }
        body = new std::string(page);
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
    while ((result = gethostbyname_r(hostName, &entry, work.data(), work.size(), &found, &errorCode)) == ERANGE) {
        work.resize(work.size() * 2);
    }
#endif
    if (result != 0 || found == nullptr || found->h_addrtype != AF_INET) {
        return false;
    }
    for (char** item = found->h_addr_list; *item != nullptr; item++) {
        uint32_t address;
        std::memcpy(&address, *item, sizeof(address));
        addresses.push_back(address);
    }
    return true;
}

bool Connection::isSafeRequestText(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7f) {
            return false;
        }
    }
    return true;
}
