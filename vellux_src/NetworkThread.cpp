/*
 * Runs page fetches on one worker thread that polls a single file-level state, so the owner never
 * waits on the network. The owner writes the request and moves the phase to REQUESTED. The worker
 * wakes every sleepTimeMs, fetches the page, stores the answer pointer and moves the phase to
 * ARRIVED. The owner then takes the answer, which returns the phase to IDLE. Since all state lives
 * in one static object, the constructor refuses a second live instance.
 */
#include "NetworkThread.h"

#include <atomic>
#include <iostream>

#include "Errors.h"
#include "Network.h"
#include "Thread.h"

namespace {

// Where the one request stands. The owner writes the request before moving
// to REQUESTED; the worker writes the answer, only in REQUESTED, before
// moving to ARRIVED. One atomic step from REQUESTED to ARRIVED means the
// owner never sees an answer while the request still looks pending.
enum RequestPhase { IDLE, REQUESTED, ARRIVED };

struct SharedState {
    std::atomic<bool> instanceExists{false};
    Network* network = nullptr;
    std::string hostName;
    int port = 0;
    int sleepTimeMs = 100;
    bool verbose = false;
    std::string page;
    Connection::PostArguments postArguments;
    std::atomic<int> phase{IDLE};
    // Heap string owned here until getLastWebPage hands it out; it may be null even at ARRIVED,
    // when the fetch failed.
    std::string* result = nullptr;
    Thread* worker = nullptr;
};

SharedState state;

// Pause of the owner while it waits for the worker.
const int WAIT_POLL_MICROSECONDS = 1000;

// Null when no connection object is made or connectToServer fails; the connection is deleted on
// both paths, and the returned page goes to the caller.
std::string* fetchRequestedPage() {
    Connection* const connection = state.network->createConnection(state.hostName.c_str(), state.port,
                                                                   state.verbose);
    if (connection == nullptr) {
        return nullptr;
    }
    std::string* const page = connection->connectToServer()
                                  ? connection->getHTTPPage(state.page.c_str(), &state.postArguments)
                                  : nullptr;
    delete connection;
    return page;
}

void* routine(void*) {
    // The flag is read only between sleeps, so the worker stops at its next check after the
    // destructor clears it.
    while (state.instanceExists.load(std::memory_order_acquire)) {
        Thread::uSleep(state.sleepTimeMs * 1000);
        if (state.phase.load(std::memory_order_acquire) != REQUESTED) {
            continue;
        }
        // The pointer is written before the release store below, so an owner that sees ARRIVED
        // also sees this value.
        state.result = fetchRequestedPage();
        state.phase.store(ARRIVED, std::memory_order_release);
    }
    return nullptr;
}

bool pageIsRequired() {
    return state.phase.load(std::memory_order_acquire) == REQUESTED;
}

bool pageHasArrived() {
    return state.phase.load(std::memory_order_acquire) == ARRIVED;
}

// Only while no request is pending: the worker does not touch the answer then.
void dropAnswer() {
    delete state.result;
    state.result = nullptr;
    state.phase.store(IDLE, std::memory_order_release);
}

} // namespace

NetworkThread::NetworkThread(Network* network, const char* hostName, int port, int sleepTime, bool verbose) {
    const bool uniqueInstance = state.instanceExists.load(std::memory_order_acquire);
    FATAL_CHECK(!uniqueInstance, "NetworkThread: another instance of the class was created");
    state.network = network;
    state.hostName = hostName;
    state.port = port;
    state.sleepTimeMs = sleepTime;
    state.verbose = verbose;
    // The flag is set before the thread starts; otherwise routine could find it false on its first
    // check and return at once.
    state.instanceExists.store(true, std::memory_order_release);
    state.worker = new Thread(routine, nullptr);
}

NetworkThread::~NetworkThread() {
    if (state.verbose) {
        std::cout << "Closing NetworkThread ..." << std::flush;
    }
    // A fetch in progress still writes result, so dropAnswer must wait until the worker leaves
    // REQUESTED.
    while (pageIsRequired()) {
        Thread::uSleep(WAIT_POLL_MICROSECONDS);
    }
    dropAnswer();
    state.instanceExists.store(false, std::memory_order_release);
    delete state.worker;
    state.worker = nullptr;
    if (state.verbose) {
        std::cout << "done." << std::endl;
    }
}

void NetworkThread::launchWebPageRequest(const char* page, const Connection::PostArguments& postArguments) {
    const bool isPageRequired = pageIsRequired();
    FATAL_CHECK(!isPageRequired, "NetworkThread: another page has already been requested");
    dropAnswer();
    state.page = page;
    state.postArguments = postArguments;
    // Page and arguments are stored before this release, so the worker reads them whole.
    state.phase.store(REQUESTED, std::memory_order_release);
}

bool NetworkThread::isThereWebPageInProcess() const {
    // Also true while an answer waits uncollected, not only during the fetch.
    return state.phase.load(std::memory_order_acquire) != IDLE;
}

bool NetworkThread::hasWebPageArrived() const {
    return pageHasArrived();
}

std::string* NetworkThread::getLastWebPage() {
    const bool isWebPageArrived = pageHasArrived();
    FATAL_CHECK(isWebPageArrived, "NetworkThread: page has not already arrived");
    std::string* const page = state.result;
    // Clearing the pointer hands ownership to the caller, so a later dropAnswer cannot delete the
    // returned string.
    state.result = nullptr;
    state.phase.store(IDLE, std::memory_order_release);
    return page;
}
