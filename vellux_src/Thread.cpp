/*
 * Starts POSIX threads through one shared helper. A Thread object keeps heap-held attributes and a
 * handle, and its destructor joins the thread before freeing them. createThread starts a detached
 * thread and discards its handle at once.
 */
#include "Thread.h"

#include "Errors.h"
#include "Platform.h"

namespace {

void startThread(pthread_attr_t* attributes, pthread_t* handle, Thread::StartFunction function,
                 void* argument, bool detached) {
    // Failure to set up the attributes or to create the thread is fatal.
    FATAL_CHECK(pthread_attr_init(attributes) == 0, "error during arguments initialisation (pthread_attr).");
    if (detached) {
        pthread_attr_setdetachstate(attributes, PTHREAD_CREATE_DETACHED);
    }
    FATAL_CHECK(pthread_create(handle, attributes, function, argument) == 0,
                "error during the creation of the new thread.");
}

} // namespace

Thread::Thread(StartFunction function, void* argument)
    : attributes(new pthread_attr_t()), handle(new pthread_t()) {
    startThread(attributes, handle, function, argument, false);
}

Thread::~Thread() {
    // Blocks until the thread's function returns.
    pthread_join(*handle, nullptr);
    pthread_attr_destroy(attributes);
    delete attributes;
    delete handle;
}

void Thread::createThread(StartFunction function, void* argument) {
    pthread_attr_t attributes;
    pthread_t handle;
    startThread(&attributes, &handle, function, argument, true);
    // POSIX allows destroying the attributes once the thread exists, so they need not outlive this
    // call.
    pthread_attr_destroy(&attributes);
}

void Thread::uSleep(int microseconds) {
    Platform::sleepMicroseconds(microseconds);
}
