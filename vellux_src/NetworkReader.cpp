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
            return !outOfTime;
        }
        const char c = buffer[begin++];
        if (c == '\0') {
            return true;
        }
        if (line.size() == maxLength) {
            return false;
        }
        line += c;
        if (c == '\n') {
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

bool NetworkReader::fill() {
    for (;;) {
        if (!waitForData()) {
            return false;
        }
        const long received = recv(socket, buffer, sizeof(buffer), 0);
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
    for (;;) {
        const int64_t left = deadline - Platform::monotonicMicroseconds();
        if (left <= 0) {
            outOfTime = true;
            return false;
        }
        pollfd watched;
        watched.fd = socket;
        watched.events = POLLIN;
        watched.revents = 0;
        const int ready = poll(&watched, 1, static_cast<int>((left + 999) / 1000));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}
