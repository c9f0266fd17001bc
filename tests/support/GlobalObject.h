// An object a test makes for a process-wide pointer (a manager's g_ pointer),
// owned here, with the pointer set to it while it lives. The pointer is put
// back to what it held before the object goes, also when a failed assertion
// leaves the test early; make() again replaces the object. The object may be
// of a class derived from the pointer's (`Global`).
#pragma once
#include <memory>
#include <optional>
#include <utility>

#include "support/ScopedGlobal.h"

template <typename T, typename Global = T>
class GlobalObject {
public:
    explicit GlobalObject(Global*& global) : global_(global) {}
    ~GlobalObject() { reset(); }
    GlobalObject(const GlobalObject&) = delete;
    GlobalObject& operator=(const GlobalObject&) = delete;

    template <typename... Args>
    T& make(Args&&... args) {
        reset();
        object_ = std::make_unique<T>(std::forward<Args>(args)...);
        guard_.emplace(global_, object_.get());
        return *object_;
    }
    void reset() {
        guard_.reset();
        object_.reset();
    }
    T* get() const { return object_.get(); }
    T* operator->() const { return object_.get(); }
    T& operator*() const { return *object_; }

private:
    Global*& global_;
    std::unique_ptr<T> object_;
    std::optional<ScopedGlobal<Global*>> guard_;
};
