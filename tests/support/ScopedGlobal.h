// Sets a process-wide variable (a manager's g_ pointer, most often) for the
// life of the guard and puts back what it held before, also when a failed
// assertion leaves the test early. Guards of several globals restore in the
// reverse order of their declarations; a guard declared after the object it
// points the global at is gone before the object is.
#pragma once
#include <utility>

template <typename T>
class ScopedGlobal {
public:
    ScopedGlobal(T& global, T value) : global_(global), previous_(std::exchange(global, std::move(value))) {}
    ~ScopedGlobal() { global_ = std::move(previous_); }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

private:
    T& global_;
    T previous_;
};

// The global's own type decides, so a derived object or nullptr can be given.
template <typename T, typename U>
ScopedGlobal(T&, U) -> ScopedGlobal<T>;
