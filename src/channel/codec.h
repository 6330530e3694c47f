#pragma once

// The channel's binary codec.
//
// Every value starts with one tag byte; sizes are unsigned LEB128 varints
// (at most 5 bytes, at most 2^31 - 1); numbers are little-endian.
//
//   tag  type           payload
//   0    null           -
//   1    true           -
//   2    false          -
//   3    int32          4 bytes
//   4    int64          8 bytes
//   5    double         8 bytes (IEEE 754)
//   6    text           size, UTF-8 bytes
//   7    bytes          size, bytes
//   8    int32 list     count, count * 4 bytes
//   9    int64 list     count, count * 8 bytes
//   10   double list    count, count * 8 bytes
//   11   list           count, count values
//   12   map            count, count * (text value, value)   keys are encoded as tag 6
//
// A message is exactly one value; bytes after it are an error. Decoding checks
// every size against the bytes that remain before allocating, and nesting is
// limited to kMaxDepth, so malformed input gives an error, never an overread
// or a large allocation.
//
// Method call:   text(method name), value(arguments)
// Reply:         byte 0, value                         success
//                byte 1, text(code), value(message: text or null), value(details)  error
//                empty message                          not implemented

#include "channel/value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace kestrum::channel {

inline constexpr int kMaxDepth = 64;

struct DecodeError {
    QString message;
};

template <typename T>
using Decoded = std::variant<T, DecodeError>;

QByteArray encodeValue(const Value& value);
Decoded<Value> decodeValue(const QByteArray& bytes);

struct MethodCall {
    QString method;
    Value arguments;
};

QByteArray encodeMethodCall(const MethodCall& call);
Decoded<MethodCall> decodeMethodCall(const QByteArray& bytes);

struct MethodError {
    QString code;
    QString message;  // empty when the error carries none
    Value details;
    bool operator==(const MethodError&) const = default;
};

struct NotImplemented {
    bool operator==(const NotImplemented&) const = default;
};

// What a handler answers: a value, a structured error or "not implemented".
using Reply = std::variant<Value, MethodError, NotImplemented>;

QByteArray encodeReply(const Reply& reply);
Decoded<Reply> decodeReply(const QByteArray& bytes);

}  // namespace kestrum::channel
