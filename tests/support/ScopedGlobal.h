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

// Points a global at an object made with new, for code under test that may
// free it and empty the global itself (a release step). When the guard ends it
// deletes what the global still holds, as a fixture's tear-down would, and
// puts back what the global held before.
template <typename T>
class OwnedGlobal {
public:
    OwnedGlobal(T*& global, T* object) : global_(global), previous_(std::exchange(global, object)) {}
    ~OwnedGlobal() { delete std::exchange(global_, previous_); }
    OwnedGlobal(const OwnedGlobal&) = delete;
    OwnedGlobal& operator=(const OwnedGlobal&) = delete;

private:
    T*& global_;
    T* previous_;
};

template <typename T, typename U>
OwnedGlobal(T*&, U*) -> OwnedGlobal<T>;
