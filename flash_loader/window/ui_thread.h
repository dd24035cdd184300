#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#define UI_THREAD_MARKS_HAND_OVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UI_THREAD_MARKS_HAND_OVER 1
#endif
#endif
#ifdef UI_THREAD_MARKS_HAND_OVER
#include <sanitizer/tsan_interface.h>
#endif

namespace ui_thread_detail {

// Qt's libraries are not instrumented, so the thread sanitizer cannot see that
// a blocking queued call waits while the owning thread runs it; these marks
// tell it what orders the two threads.
inline void MarkRelease(const void* at) {
#ifdef UI_THREAD_MARKS_HAND_OVER
    __tsan_release(const_cast<void*>(at));
#else
    (void)at;
#endif
}

inline void MarkAcquire(const void* at) {
#ifdef UI_THREAD_MARKS_HAND_OVER
    __tsan_acquire(const_cast<void*>(at));
#else
    (void)at;
#endif
}

// The call as Qt holds it. Qt copies it into an object of its own, runs it on
// the owning thread and frees it on either thread. Every copy marks its own
// address once written, and the run takes that mark before it reads the copy;
// the end of the run is marked at done, which the caller and the copy's
// destruction take.
template <typename Call> class HandedOverCall {
public:
    HandedOverCall(Call& call, const char& done) : m_call(&call), m_done(&done) {}
    HandedOverCall(const HandedOverCall& other) : m_call(other.m_call), m_done(other.m_done) {
        MarkRelease(this);
    }
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    ~HandedOverCall() { MarkAcquire(m_done); }

    void operator()() const {
        MarkAcquire(this);
        (*m_call)();
        MarkRelease(m_done);
    }

private:
    Call* m_call;
    const char* m_done;
};

template <typename Call> void CallBlocking(QObject* context, Call& call) {
    const char done = 0;
    QMetaObject::invokeMethod(context, HandedOverCall<Call>(call, done),
                              Qt::BlockingQueuedConnection);
    MarkAcquire(&done);
}

} // namespace ui_thread_detail

// Runs fn on the thread that owns context and returns once it has run there.
// From another thread the caller blocks until then (the owning thread must be
// handling events); on the owning thread fn runs at once, since a blocking
// call queued to one's own thread would never return.
template <typename Fn> auto CallOnThreadOf(QObject* context, Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    if (QThread::currentThread() == context->thread()) {
        return fn();
    }
    if constexpr (std::is_void_v<Result>) {
        ui_thread_detail::CallBlocking(context, fn);
    } else {
        Result result{};
        auto call = [&] { result = fn(); };
        ui_thread_detail::CallBlocking(context, call);
        return result;
    }
}
