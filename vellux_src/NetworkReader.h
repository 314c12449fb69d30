#ifndef VELLUX_NETWORKREADER_H
#define VELLUX_NETWORKREADER_H

#include <cstddef>
#include <cstdint>
#include <string>

// Reads what a peer sends on a socket through a buffer, block by block, with
// a time limit on the whole reading. A line ends with its line feed (kept),
// a zero byte or the end of the stream (neither kept); the empty line means
// that nothing more is to be read.
class NetworkReader {
public:
    // No time limit when timeLimitMilliseconds is 0 or less.
    NetworkReader(int socket, int timeLimitMilliseconds);

    NetworkReader(const NetworkReader&) = delete;
    NetworkReader& operator=(const NetworkReader&) = delete;

    // The next line into line; false, with line holding what came, when the
    // line would be longer than maxLength bytes or the time runs out.
    bool readLine(std::string& line, std::size_t maxLength);
    // Appends exactly count bytes to text; false when the stream ends, fails
    // or the time runs out first.
    bool readBytes(std::size_t count, std::string& text);
    // Appends every byte up to the end of the stream to text; false when
    // text would grow past maxLength bytes or the time runs out.
    bool readToEnd(std::string& text, std::size_t maxLength);

    // True when the last failed read stopped at the time limit.
    bool isOutOfTime() const { return outOfTime; }

    enum SocketWait { SOCKET_READY, SOCKET_OUT_OF_TIME, SOCKET_FAILED };

    // Waits until the socket is ready for the poll events (POLLIN, POLLOUT)
    // or the deadline (monotonic microseconds) passes.
    static SocketWait waitForSocket(int socket, short events, int64_t deadline);

private:
    // Refills an empty buffer; false at the end of the stream, on an error
    // or when the time runs out.
    bool fill();
    bool waitForData();

    int socket;
    int64_t deadline; // monotonic microseconds; 0 for none
    bool outOfTime;
    char buffer[4096];
    std::size_t begin;
    std::size_t end;
};

#endif
