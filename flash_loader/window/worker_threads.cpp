#include "window/worker_threads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <system_error>

namespace {

// How often the close of the window looks whether its workers have ended.
constexpr int EndPollMilliseconds = 10;

} // namespace

void WaitHandlingCalls(const std::function<bool()>& done, int pollMilliseconds) {
    if (done()) {
        return;
    }
    // A wait inside the delivery of a queued call (a close from the event
    // loop) would not see the calls queued before that delivery began until
    // it has ended: a worker's report waiting there would never return.
    QCoreApplication::sendPostedEvents();
    QEventLoop loop;
    QTimer poll;
    poll.callOnTimeout(&loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(pollMilliseconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

CWorkerThreads::~CWorkerThreads() {
    for (Worker& worker : m_workers) {
        worker.thread.join();
    }
}

BOOL CWorkerThreads::Begin(AFX_THREADPROC proc, LPVOID param) {
    JoinEnded();
    Worker& worker = m_workers.emplace_back();
    try {
        worker.thread = std::thread([proc, param, &ended = worker.ended] {
            proc(param);
            ended = true;
        });
    } catch (const std::system_error&) {
        m_workers.pop_back();
        return FALSE;
    }
    return TRUE;
}

bool CWorkerThreads::AnyRunning() const {
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const Worker& worker) { return !worker.ended; });
}

void CWorkerThreads::WaitAll() {
    WaitHandlingCalls([this] { return !AnyRunning(); }, EndPollMilliseconds);
    JoinEnded();
}

void CWorkerThreads::JoinEnded() {
    m_workers.remove_if([](Worker& worker) {
        if (!worker.ended) {
            return false;
        }
        worker.thread.join();
        return true;
    });
}
