#pragma once

#include "win_types.h"

#include <atomic>
#include <functional>
#include <list>
#include <thread>

using LPVOID = void*;
using AFX_THREADPROC = UINT (*)(LPVOID);

// Runs an event loop on the calling thread until done() holds, looking every
// pollMilliseconds. Calls that workers hand over to this thread go through
// meanwhile; user input waits until the loop has ended.
void WaitHandlingCalls(const std::function<bool()>& done, int pollMilliseconds);

// The dialog's worker threads. Nobody waits for one or reads its result, but
// the dialog can wait until all have ended before it goes away.
class CWorkerThreads {
public:
    CWorkerThreads() = default;
    ~CWorkerThreads();
    CWorkerThreads(const CWorkerThreads&) = delete;
    CWorkerThreads& operator=(const CWorkerThreads&) = delete;

    // Starts proc(param) on a thread of its own; FALSE when the thread cannot
    // be created.
    BOOL Begin(AFX_THREADPROC proc, LPVOID param);
    bool AnyRunning() const;
    // Waits, handling the workers' calls, until every worker has ended.
    void WaitAll();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    void JoinEnded();

    std::list<Worker> m_workers;
};
