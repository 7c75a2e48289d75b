#pragma once
// Time for timers. Production runs on QTimer; tests install a ManualClock and move time themselves,
// so ticks happen exactly where a test advances it (also inside a modal script or a prompt).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace forms {

class Clock {
public:
    using TimerId = std::uint64_t;  // 0 = none

    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Calls `tick` every `intervalMs` until stopped. An interval of 0 or less starts nothing (0).
    virtual TimerId start(int intervalMs, std::function<void()> tick) = 0;
    // Stopping an unknown or stopped id does nothing. A tick may stop its own timer.
    virtual void stop(TimerId id) = 0;

    // Lets a holder of an id tell whether this clock still exists before stopping on it.
    std::weak_ptr<void> lifeToken() const { return life_; }

private:
    std::shared_ptr<int> life_;
};

// Real time, on the interface thread.
class QtClock : public Clock {
public:
    QtClock();
    ~QtClock() override;
    TimerId start(int intervalMs, std::function<void()> tick) override;
    void stop(TimerId id) override;

private:
    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

// Time that moves only when a test advances it. Installs itself as the forms' clock for its life;
// create it before the forms whose timers it drives.
class ManualClock : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    TimerId start(int intervalMs, std::function<void()> tick) override;
    void stop(TimerId id) override;

    // Moves time on by `ms`, firing every tick that falls due, in time order (ties in start order).
    // A timer fires at each of its intervals inside the span.
    void advance(int ms);
    std::int64_t now() const { return now_; }
    std::size_t running() const { return timers_.size(); }

private:
    struct Entry {
        int interval;
        std::int64_t due;
        std::shared_ptr<std::function<void()>> tick;
    };
    std::map<TimerId, Entry> timers_;
    TimerId next_ = 1;
    std::int64_t now_ = 0;
    bool advancing_ = false;
    Clock* previous_;
};

// Timers by id on a window, as a handheld window keeps them: setting an id that runs replaces it,
// killing an unknown id does nothing, every tick calls `onTimer(id)`.
class TimerIds {
public:
    explicit TimerIds(std::function<void(unsigned id)> onTimer);
    ~TimerIds();
    TimerIds(const TimerIds&) = delete;
    TimerIds& operator=(const TimerIds&) = delete;

    // Starts (or restarts) timer `id` at `elapseMs` (at least 10 ms); returns `id`, or 0 for id 0.
    unsigned setTimer(unsigned id, int elapseMs);
    // False when the id was not running.
    bool killTimer(unsigned id);
    bool isSet(unsigned id) const { return timers_.count(id) != 0; }

private:
    struct Running {
        Clock* clock;
        std::weak_ptr<void> life;
        Clock::TimerId clockId;
    };
    void stop(const Running& r);
    std::function<void(unsigned)> onTimer_;
    std::map<unsigned, Running> timers_;
};

}  // namespace forms
