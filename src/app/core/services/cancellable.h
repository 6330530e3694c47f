#pragma once

#include <optional>
#include <utility>

namespace kestrum::app {

// The end of something the user may back out of (a pick on the overlays, a
// save dialog): a result, a cancel, or a failure. A cancel is the user's own
// choice and is never reported as a failure.
template <typename T>
struct Cancellable {
    std::optional<T> value;  // set when it succeeded
    bool cancelled = false;

    Cancellable() = default;  // failed
    Cancellable(std::optional<T> result) : value(std::move(result)) {}
    Cancellable(T result) : value(std::move(result)) {}
    static Cancellable cancel()
    {
        Cancellable c;
        c.cancelled = true;
        return c;
    }

    bool failed() const { return !value && !cancelled; }
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
    friend bool operator==(const Cancellable&, const Cancellable&) = default;
};

}  // namespace kestrum::app
