#ifndef VELLUX_CONNECTION_H
#define VELLUX_CONNECTION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

    // Tries every address of the host in turn within the connect time limit;
    // false when none takes the connection, with an error line when the time
    // ran out.
    bool connectToServer();
    void unconnect();

    // An HTTP/1.0 GET, or a form POST when postArguments is not NULL. Returns
    // the body, owned by the caller, or NULL when the path or the answer is
    // refused (readHTTPAnswer).
    std::string* getHTTPPage(const char* path, const PostArguments* postArguments);

    // Sends the text as lines and a zero byte (the tiny server's end of
    // request) and returns the whole answer, owned by the caller, or NULL
    // when the answer passes a limit.
    std::string* getSimplePage(const char* text);

    static void sendLine(int socket, std::string line, bool verbose);
    static std::string receiveLine(int socket, bool verbose);

    // Sends every byte unless the peer fails; never raises SIGPIPE.
    static bool sendBytes(int socket, const char* bytes, std::size_t size);

    // How long a connection may take to be made, what an answer may hold and
    // how long it may take to come: beyond them there is no page, and an
    // error line says why.
    static constexpr int CONNECT_TIME_LIMIT_MILLISECONDS = 10 * 1000;
    static constexpr std::size_t MAX_ANSWER_BODY_BYTES = 16 * 1024 * 1024;
    static constexpr std::size_t MAX_ANSWER_LINE_BYTES = 8 * 1024;
    static constexpr int ANSWER_TIME_LIMIT_MILLISECONDS = 30 * 1000;

    // The time limits of this connection's connecting and answers.
    void setConnectTimeLimit(int milliseconds) { connectTimeLimit = milliseconds; }
    void setReceiveTimeLimit(int milliseconds) { receiveTimeLimit = milliseconds; }

    // Reads an HTTP answer to its end and returns the body of its final
    // answer, byte for byte, owned by the caller (1xx interim answers are
    // skipped). NULL, with an error line, when the final status is not 2xx,
    // the answer is cut short or malformed, or passes a limit.
    static std::string* readHTTPAnswer(int socket, bool verbose,
                                       int timeLimitMilliseconds = ANSWER_TIME_LIMIT_MILLISECONDS);

    // IPv4 addresses of a host name or dotted text, in network byte order;
    // false with the resolver's error code when the lookup fails.
    static bool lookUpHost(const char* hostName, std::vector<uint32_t>& addresses, int& errorCode);

    // True when the text can go into a request line or header: no blank and
    // no control character.
    static bool isSafeRequestText(const char* text);

private:
    // Closes the socket of a failed attempt and opens a new one.
    void renewSocket();

    int socket;
    std::string hostName;
    std::vector<uint32_t> addresses; // network byte order; empty when the lookup failed
    int port;
    bool verbose;
    int connectTimeLimit;
    int receiveTimeLimit;
};

#endif
