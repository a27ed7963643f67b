#pragma once

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

// Counts the paint events the widgets get, so each side of a widget comparison reports how many paints a step cost
// it (both must paint, or the figure compares bookkeeping only).
class PaintCounter final : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Sets the counter `name` to the paints per step (`stepsPerIteration` steps in each iteration).
inline void reportPaints(benchmark::State& state, const PaintCounter& counter, const char* name,
                         int stepsPerIteration) {
    if (state.iterations() > 0)
        state.counters[name] = double(counter.paints) / double(stepsPerIteration * state.iterations());
    if (counter.paints == 0)
        state.SkipWithError("nothing was painted");
}

// What the event loop does after a step: layout, paint of the window, then the deletes the step asked for.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
