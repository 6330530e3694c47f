/*
 * Implements the lookups of an ordered map and the typed reads of a variant value. Reads do not
 * convert between kinds, apart from widening numbers: a mismatch gives a fallback, nullopt or an
 * empty result. Those that return references fall back on static empty objects, so the reference
 * stays valid after the call.
 */
#include "channel/value.h"

#include <QStringList>

#include <cmath>

namespace kestrum::channel {

namespace {
const Value& nullValue()
{
    static const Value v;
    return v;
}
}  // namespace

ValueMap::ValueMap(std::initializer_list<std::pair<QString, Value>> entries)
{
    // Going through insert() settles duplicates: {a: 1, b: 2, a: 3} becomes {a: 3, b: 2}.
    for (const auto& [key, value] : entries)
        insert(key, value);
}

// Scans linearly and keeps the two vectors in step: keys_[i] always belongs to values_[i].
void ValueMap::insert(const QString& key, Value value)
{
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            values_[i] = std::move(value);
            return;
        }
    }
    keys_.push_back(key);
    values_.push_back(std::move(value));
}

// The pointer leads into values_, so a later insert() or remove() may invalidate it.
const Value* ValueMap::find(const QString& key) const
{
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key)
            return &values_[i];
    return nullptr;
}

bool ValueMap::contains(const QString& key) const { return find(key) != nullptr; }

const Value& ValueMap::value(const QString& key) const
{
    const Value* v = find(key);
    return v ? *v : nullValue();
}

bool ValueMap::remove(const QString& key)
{
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Does no range check; i must lie between 0 and size() - 1.
const Value& ValueMap::valueAt(qsizetype i) const { return values_[static_cast<size_t>(i)]; }

// Order counts: {a: 1, b: 2} differs from {b: 2, a: 1}.
bool ValueMap::operator==(const ValueMap& other) const
{
    return keys_ == other.keys_ && values_ == other.values_;
}

bool Value::isNumber() const
{
    const Type t = type();
    return t == Type::Int32 || t == Type::Int64 || t == Type::Double;
}

// Only a stored bool is read; the integer 1 gives the fallback.
bool Value::toBool(bool fallback) const
{
    if (const bool* b = std::get_if<bool>(&data_))
        return *b;
    return fallback;
}

// A double is refused even when whole: 3.0 gives nullopt.
std::optional<int64_t> Value::integer() const
{
    if (const auto* i = std::get_if<int32_t>(&data_))
        return *i;
    if (const auto* i = std::get_if<int64_t>(&data_))
        return *i;
    return std::nullopt;
}

std::optional<double> Value::number() const
{
    // Beyond 2^53 not every integer has a double: 9007199254740993 becomes 9007199254740992.
    if (auto i = integer())
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&data_))
        return *d;
    return std::nullopt;
}

// An empty result may mean empty text or another type; isString() tells them apart.
QString Value::toString() const
{
    if (const auto* s = std::get_if<QString>(&data_))
        return *s;
    return {};
}

QByteArray Value::toBytes() const
{
    if (const auto* b = std::get_if<QByteArray>(&data_))
        return *b;
    return {};
}

const ValueList& Value::list() const
{
    static const ValueList empty;
    if (const auto* l = std::get_if<ValueList>(&data_))
        return *l;
    return empty;
}

const ValueMap& Value::map() const
{
    static const ValueMap empty;
    if (const auto* m = std::get_if<ValueMap>(&data_))
        return *m;
    return empty;
}

namespace {
template <typename T>
QString joinNumbers(const std::vector<T>& v)
{
    QStringList parts;
    // Doubles get Qt's default six significant digits here, so 0.1234567 prints as 0.123457.
    for (const T& x : v)
        parts << QString::number(x);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
}  // namespace

QString Value::debugString() const
{
    // type() is the variant's index cast to the enum, so Type and Storage must list their
    // alternatives in the same order; otherwise std::get would throw here.
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int32: return QString::number(std::get<int32_t>(data_));
    case Type::Int64: return QString::number(std::get<int64_t>(data_));
    // Seventeen significant digits identify a double exactly, at the price of 0.1 printing as
    // 0.10000000000000001.
    case Type::Double: return QString::number(std::get<double>(data_), 'g', 17);
    // Printed without quotes, so the text "1" looks like the number 1.
    case Type::String: return std::get<QString>(data_);
    case Type::Bytes: return QStringLiteral("<%1 bytes>").arg(std::get<QByteArray>(data_).size());
    case Type::Int32List: return joinNumbers(std::get<std::vector<int32_t>>(data_));
    case Type::Int64List: return joinNumbers(std::get<std::vector<int64_t>>(data_));
    case Type::DoubleList: return joinNumbers(std::get<std::vector<double>>(data_));
    case Type::List: {
        QStringList parts;
        for (const Value& v : list())
            parts << v.debugString();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList parts;
        const ValueMap& m = map();
        for (qsizetype i = 0; i < m.size(); ++i)
            parts << m.keyAt(i) + QStringLiteral(": ") + m.valueAt(i).debugString();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

}  // namespace kestrum::channel
