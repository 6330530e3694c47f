#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kestrum::platform {

// Why a platform call failed, as a text fit to show to the caller.
struct Error {
    QString message;
    // A channel error code for a failure the caller tells apart; empty: the
    // caller's general one.
    QString code = {};
};

// The outcome of a platform call that can fail: a value, or an Error.
template <typename T>
class Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(data_); }
    T& value() & { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // The failure; empty message on success.
    const Error& error() const
    {
        static const Error none;
        return ok() ? none : std::get<1>(data_);
    }

private:
    std::variant<T, Error> data_;
};

}  // namespace kestrum::platform
