#pragma once

#include <memory>
#include <mutex>

// A process-wide object that lives while something holds it: the first Hold
// makes it, the last holder to let it go ends it. The next one is made only
// once the one before has ended, so that what that one held (a device that
// admits one opener, a thread) is free again. Whoever holds one lets it go
// as it ends, so that nothing of it outlives the process's shut-down.
//
// T's destructor runs under the lock that Hold takes: it must not hold or
// look up another T, and it must not run in a thread T itself joins.
template <typename T> class ProcessWide
{
public:
    // The live one, or one that make (returning std::unique_ptr<T>) makes;
    // null when make gives none, and then none is kept.
    template <typename Make> static std::shared_ptr<T> Hold(Make make)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (std::shared_ptr<T> held = Live().lock())
            return held;
        std::unique_ptr<T> made = make();
        if (!made)
            return nullptr;
        std::shared_ptr<T> held(made.release(), [](T* gone) {
            std::lock_guard<std::mutex> ending(Mutex());
            delete gone;
        });
        Live() = held;
        return held;
    }
    static std::shared_ptr<T> Hold()
    {
        return Hold([] { return std::make_unique<T>(); });
    }
    // The live one, or null: for a caller that must not make one.
    static std::shared_ptr<T> Held()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Live().lock();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::weak_ptr<T>& Live()
    {
        static std::weak_ptr<T> live;
        return live;
    }
};
