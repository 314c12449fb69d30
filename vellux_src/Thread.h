#ifndef VELLUX_THREAD_H
#define VELLUX_THREAD_H

#include <pthread.h>

// One POSIX thread. An object owns its thread and joins it when deleted;
// createThread starts a detached thread that nobody waits for.
class Thread {
public:
    typedef void* (*StartFunction)(void*);

    Thread(StartFunction function, void* argument);
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    static void createThread(StartFunction function, void* argument);
    static void uSleep(int microseconds);

private:
    pthread_attr_t* attributes;
    pthread_t* handle;
};

#endif
