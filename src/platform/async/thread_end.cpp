#include "async/thread_end.h"

#include "async/first_settled.h"

#include <QThread>

#include <memory>

namespace platform {

QCoro::Task<bool> startAndAwaitEnd(QThread* thread, std::chrono::milliseconds limit, Clock& clock) {
    auto ended = std::make_shared<detail::FirstSettled<bool>>();
    // Both run on this thread, after the thread has finished its work.
    QObject::connect(thread, &QThread::finished, thread, [ended] { ended->offer(true); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    const auto timer = clock.schedule(limit, [weak = std::weak_ptr(ended)] {
        if (const auto alive = weak.lock())
            alive->offer(false);
    });
    co_return co_await ended->wait();
}

} // namespace platform
