#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

namespace host {

// A worker thread that runs posted work one item at a time, in the order it was posted. The destructor lets the
// running item finish (its waits are bounded), drops the rest and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work);

private:
    QThread thread_;
    QObject* context_; // lives on thread_ and goes with it; queued calls to it run there in order
};

} // namespace host
