#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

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
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
