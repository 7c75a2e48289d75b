/*
 * Drives repeating timers from real or hand-moved time. QtClock gives a QTimer to each started id,
 * while ManualClock keeps a table of due times that advance() walks in order, calling the ticks
 * itself. TimerIds maps window timer ids to the ids of whichever clock app() returned when the
 * timer was set, and keeps that clock's life token so that a later stop skips a clock already
 * destroyed. Clock ids count up from 1, which leaves 0 for a timer that was not started.
 */
#include "platform/forms/Clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>

#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"

namespace forms {

Clock::Clock() : life_(std::make_shared<int>(0)) {}
Clock::~Clock() = default;

// ---- QtClock

QtClock::QtClock() = default;

QtClock::~QtClock() {
    // At the end of the process the QApplication may already be gone; the timers die with it.
    if (!QCoreApplication::instance()) return;
    for (auto& [id, t] : timers_) delete t;
}

Clock::TimerId QtClock::start(int intervalMs, std::function<void()> tick) {
    if (intervalMs <= 0) return 0;
    TimerId id = next_++;
    auto* t = new QTimer;
    t->setInterval(intervalMs);
    QObject::connect(t, &QTimer::timeout, t, [tick = std::move(tick)] { dispatch(tick); });
    timers_[id] = t;
    t->start();
    return id;
}

void QtClock::stop(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* t = it->second;
    timers_.erase(it);
    t->stop();
    t->deleteLater();  // the stop may come from inside this timer's own tick
}

// ---- ManualClock

ManualClock::ManualClock() : previous_(app().setClock(this)) {}

// Nested manual clocks have to be destroyed in reverse order, or this would reinstall one that is
// gone.
ManualClock::~ManualClock() { app().setClock(previous_); }

Clock::TimerId ManualClock::start(int intervalMs, std::function<void()> tick) {
    if (intervalMs <= 0) return 0;
    TimerId id = next_++;
    timers_[id] = Entry{intervalMs, now_ + intervalMs, std::make_shared<std::function<void()>>(std::move(tick))};
    return id;
}

void ManualClock::stop(TimerId id) { timers_.erase(id); }

void ManualClock::advance(int ms) {
    if (advancing_) throw std::logic_error("ManualClock::advance called from inside a tick");
    advancing_ = true;
    const std::int64_t target = now_ + (ms > 0 ? ms : 0);
    try {
        // The search starts afresh after each tick, since a tick may start or stop timers. From
        // time 0, advance(250) with a 100 ms timer ticks at 100 and 200, then leaves now_ at 250
        // and the next due time at 300.
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= target && (due == timers_.end() || it->second.due < due->second.due)) due = it;
            if (due == timers_.end()) break;
            now_ = due->second.due;
            due->second.due += due->second.interval;
            auto tick = due->second.tick;  // the tick may stop its own timer
            (*tick)();
        }
    } catch (...) {
        // now_ stays at the time of the tick that threw, and its due time has already moved on, so
        // the next advance() does not repeat it.
        advancing_ = false;
        throw;
    }
    now_ = target;
    advancing_ = false;
}

// ---- TimerIds

TimerIds::TimerIds(std::function<void(unsigned id)> onTimer) : onTimer_(std::move(onTimer)) {}

TimerIds::~TimerIds() {
    for (auto& [id, r] : timers_) stop(r);
}

void TimerIds::stop(const Running& r) {
    if (!r.life.expired()) r.clock->stop(r.clockId);
}

unsigned TimerIds::setTimer(unsigned id, int elapseMs) {
    if (id == 0) return 0;
    killTimer(id);
    Clock& clock = app().clock();
    Clock::TimerId cid = clock.start(elapseMs < 10 ? 10 : elapseMs, [this, id] {
        if (onTimer_) onTimer_(id);
    });
    timers_[id] = Running{&clock, clock.lifeToken(), cid};
    return id;
}

bool TimerIds::killTimer(unsigned id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    Running r = it->second;
    timers_.erase(it);
    stop(r);
    return true;
}

}  // namespace forms
