#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kestrum::channel {

class Value;

// A list of values; std::vector allows the element type to be incomplete here.
using ValueList = std::vector<Value>;

// String-keyed map that keeps insertion order, so maps cross the channel with
// their keys in the order the sender built them.
class ValueMap {
public:
    ValueMap() = default;
    ValueMap(std::initializer_list<std::pair<QString, Value>> entries);

    // Inserts or replaces; a replaced key keeps its position.
    void insert(const QString& key, Value value);
    bool contains(const QString& key) const;
    // The value for key, or null when absent.
    const Value& value(const QString& key) const;
    const Value* find(const QString& key) const;
    bool remove(const QString& key);

    qsizetype size() const { return static_cast<qsizetype>(keys_.size()); }
    bool isEmpty() const { return keys_.empty(); }
    const std::vector<QString>& keys() const { return keys_; }
    const std::vector<Value>& values() const { return values_; }
    const QString& keyAt(qsizetype i) const { return keys_[static_cast<size_t>(i)]; }
    const Value& valueAt(qsizetype i) const;

    bool operator==(const ValueMap& other) const;

private:
    std::vector<QString> keys_;
    std::vector<Value> values_;
};

// One value on a method channel: what the codec can carry and nothing else.
class Value {
public:
    enum class Type {
        Null, Bool, Int32, Int64, Double, String, Bytes,
        Int32List, Int64List, DoubleList, List, Map
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int32_t i) : data_(i) {}
    Value(int64_t i) : data_(i) {}
    Value(uint32_t i) : data_(static_cast<int64_t>(i)) {}
    Value(long long i) : data_(static_cast<int64_t>(i)) {}
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(QString::fromUtf8(s)) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(QByteArray b) : data_(std::move(b)) {}
    Value(std::vector<int32_t> v) : data_(std::move(v)) {}
    Value(std::vector<int64_t> v) : data_(std::move(v)) {}
    Value(std::vector<double> v) : data_(std::move(v)) {}
    Value(ValueList l) : data_(std::move(l)) {}
    Value(ValueMap m) : data_(std::move(m)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    // Int32, Int64 or Double.
    bool isNumber() const;
    bool isInteger() const { return type() == Type::Int32 || type() == Type::Int64; }

    bool toBool(bool fallback = false) const;
    // Integers widened to int64; anything else gives nullopt.
    std::optional<int64_t> integer() const;
    // Any number as a double (int64 may round); anything else gives nullopt.
    std::optional<double> number() const;
    QString toString() const;  // text, or empty
    QByteArray toBytes() const;  // bytes, or empty

    const ValueList& list() const;  // empty list when not a list
    const ValueMap& map() const;  // empty map when not a map
    ValueList* listIf() { return std::get_if<ValueList>(&data_); }
    ValueMap* mapIf() { return std::get_if<ValueMap>(&data_); }
    const std::vector<int32_t>* int32ListIf() const { return std::get_if<std::vector<int32_t>>(&data_); }
    const std::vector<int64_t>* int64ListIf() const { return std::get_if<std::vector<int64_t>>(&data_); }
    const std::vector<double>* doubleListIf() const { return std::get_if<std::vector<double>>(&data_); }

    // Readable one-line form for logs ("{displayId: 1, x: 10.5}").
    QString debugString() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, double, QString, QByteArray,
                                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>,
                                 ValueList, ValueMap>;
    const Storage& storage() const { return data_; }

private:
    Storage data_;
};

}  // namespace kestrum::channel
