/*
 * Reads a socket through one buffer that recv refills only when it is empty, so lines, fixed
 * counts and the rest of a stream can be read in turn from the same data. All reads share one
 * absolute deadline set at construction; without a time limit, reads block in recv without waiting
 * first.
 */
#include "NetworkReader.h"

#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include "Platform.h"

NetworkReader::NetworkReader(int socket, int timeLimitMilliseconds)
    : socket(socket),
      deadline(timeLimitMilliseconds > 0
                   ? Platform::monotonicMicroseconds() + int64_t(timeLimitMilliseconds) * 1000
                   : 0),
      outOfTime(false), begin(0), end(0) {
}

bool NetworkReader::readLine(std::string& line, std::size_t maxLength) {
    line.clear();
    for (;;) {
        if (begin == end && !fill()) {
            // End of stream or a failed read returns what was gathered as a complete line; only a
            // passed deadline fails.
            return !outOfTime;
        }
        // The run of plain bytes up to a line feed (taken) or a zero byte (dropped).
        std::size_t stop = begin;
        while (stop < end && buffer[stop] != '\n' && buffer[stop] != '\0') {
            stop++;
        }
        const bool lineFeed = stop < end && buffer[stop] == '\n';
        const std::size_t taken = stop - begin + (lineFeed ? 1 : 0);
        // line never exceeds maxLength, so the subtraction cannot wrap: with maxLength 10 and 8
        // bytes held, 3 more fails.
        if (taken > maxLength - line.size()) {
            return false;
        }
        line.append(buffer + begin, taken);
        // A zero byte also ends the line and is skipped, not appended.
        const bool lineEnded = stop < end;
        begin = lineEnded ? stop + 1 : stop;
        if (lineEnded) {
            return true;
        }
    }
}

bool NetworkReader::readBytes(std::size_t count, std::string& text) {
    while (count > 0) {
        if (begin == end && !fill()) {
            return false;
        }
        const std::size_t available = end - begin;
        const std::size_t taken = count < available ? count : available;
        text.append(buffer + begin, taken);
        begin += taken;
        count -= taken;
    }
    return true;
}

bool NetworkReader::readToEnd(std::string& text, std::size_t maxLength) {
    for (;;) {
        if (begin == end && !fill()) {
            return !outOfTime;
        }
        // text may arrive non-empty; the first test keeps maxLength - text.size() from wrapping.
        if (text.size() > maxLength || end - begin > maxLength - text.size()) {
            return false;
        }
        text.append(buffer + begin, end - begin);
        begin = end;
    }
}

bool NetworkReader::fill() {
    for (;;) {
        if (!waitForData()) {
            return false;
        }
        const long received = recv(socket, buffer, sizeof(buffer), 0);
        // A signal interrupting recv is retried; 0 means the peer closed.
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        begin = 0;
        end = static_cast<std::size_t>(received);
        return true;
    }
}

bool NetworkReader::waitForData() {
    if (deadline == 0) {
        return true;
    }
    const SocketWait wait = waitForSocket(socket, POLLIN, deadline);
    outOfTime = wait == SOCKET_OUT_OF_TIME;
    return wait == SOCKET_READY;
}

NetworkReader::SocketWait NetworkReader::waitForSocket(int socket, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - Platform::monotonicMicroseconds();
        if (left <= 0) {
            return SOCKET_OUT_OF_TIME;
        }
        pollfd watched;
        watched.fd = socket;
        watched.events = events;
        watched.revents = 0;
        // Rounds up to whole milliseconds, so 1 microsecond left waits 1 ms instead of polling
        // with 0 and spinning; a timeout or signal loops back to check the deadline again.
        const int ready = poll(&watched, 1, static_cast<int>((left + 999) / 1000));
        if (ready > 0) {
            return SOCKET_READY;
        }
        if (ready < 0 && errno != EINTR) {
            return SOCKET_FAILED;
        }
    }
}
