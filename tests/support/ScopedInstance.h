// Installs an object as a platform class's process-wide instance (Window,
// Clock, Input, ...), through the platform's one place that sets them
// (PlatformSet::install), for the life of the guard and puts back what was
// installed before, also when a failed assertion leaves the test early.
// Guards restore in the reverse order of their declarations; a guard declared
// after the object it installs is gone before the object is.
//
// Classes whose instance() is a pointer give the previous one directly. Those
// whose instance() falls back to the real system object give that object when
// none is installed; the guard tells it apart from an installed one by its
// address and puts back "none" (nullptr) for it.
#pragma once
#include <type_traits>

#include "platform/PlatformSet.h"

template <typename T>
class ScopedInstance {
public:
    explicit ScopedInstance(T* object) : previous_(installed()) { PlatformSet::install(object); }
    explicit ScopedInstance(T& object) : ScopedInstance(&object) {}
    ~ScopedInstance() { PlatformSet::install(previous_); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    static T* installed() {
        if constexpr (std::is_pointer_v<decltype(T::instance())>) {
            return T::instance();
        } else {
            T* current = &T::instance();
            return current == real() ? nullptr : current;
        }
    }

    // The real system object, found once by installing none for a moment and
    // then putting back what was there.
    static T* real() {
        static T* const object = [] {
            T* current = &T::instance();
            PlatformSet::install(static_cast<T*>(nullptr));
            T* fallback = &T::instance();
            PlatformSet::install(current == fallback ? nullptr : current);
            return fallback;
        }();
        return object;
    }

    T* previous_;
};
