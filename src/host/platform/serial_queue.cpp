/*
 * Runs posted functions on a dedicated QThread: each becomes a queued call to a QObject living
 * there, so the thread's event loop keeps their order.
 */
#include "platform/serial_queue.h"

namespace host {

SerialQueue::SerialQueue(const QString& name)
    : context_(new QObject) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    // Deferred deletes still run once the loop has ended, so context_ is destroyed on its own
    // thread before wait() returns.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

SerialQueue::~SerialQueue() {
    thread_.quit();
    thread_.wait();
}

void SerialQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

} // namespace host
