#ifndef VELLUX_CONNECTION_H
#define VELLUX_CONNECTION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct in_addr;

// One TCP connection to a host: made (socket and host lookup), connected once,
// used for one exchange and deleted. Lines go out ended by a line feed only.
class Connection {
public:
    // Byte-wise order of the form argument names; the POST body follows it.
    struct ltstrPostArgumentListType {
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    };
    typedef std::map<std::string, std::string, ltstrPostArgumentListType> PostArguments;

    // Leaves the reason of a failed lookup in errorText (empty on success).
    Connection(const char* hostName, int port, std::string& errorText, bool verbose);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False when the server refuses or cannot be reached.
    bool connectToServer();
    void unconnect();

    // An HTTP/1.0 GET, or a form POST when postArguments is not NULL. Returns
    // the body, owned by the caller, or NULL when the path or the answer is
    // refused.
    std::string* getHTTPPage(const char* path, const PostArguments* postArguments);

    // Sends the text as lines and a zero byte (the tiny server's end of
    // request) and returns the whole answer, owned by the caller, or NULL
    // when the answer passes a limit.
    std::string* getSimplePage(const char* text);

    static void sendLine(int socket, std::string line, bool verbose);
    static std::string receiveLine(int socket, bool verbose);

    // Sends every byte unless the peer fails; never raises SIGPIPE.
    static bool sendBytes(int socket, const char* bytes, std::size_t size);

    // What an answer may hold and how long it may take to come: beyond
    // them there is no page, and an error line says why.
    static constexpr std::size_t MAX_ANSWER_BODY_BYTES = 16 * 1024 * 1024;
    static constexpr std::size_t MAX_ANSWER_LINE_BYTES = 8 * 1024;
    static constexpr int ANSWER_TIME_LIMIT_MILLISECONDS = 30 * 1000;

    // The time limit of this connection's answers.
    void setReceiveTimeLimit(int milliseconds) { receiveTimeLimit = milliseconds; }

    // Reads an HTTP answer to its end and returns its body, owned by the
    // caller, or NULL when the answer passes a limit.
    static std::string* readHTTPAnswer(int socket, bool verbose,
                                       int timeLimitMilliseconds = ANSWER_TIME_LIMIT_MILLISECONDS);

    // IPv4 addresses of a host name or dotted text, in network byte order;
    // false with the resolver's error code when the lookup fails.
    static bool lookUpHost(const char* hostName, std::vector<uint32_t>& addresses, int& errorCode);

    // True when the text can go into a request line or header: no blank and
    // no control character.
    static bool isSafeRequestText(const char* text);

private:
    int socket;
    std::string hostName;
    in_addr* address;
    int port;
    bool verbose;
    int receiveTimeLimit;
};

#endif
