/*
 * Turns values, method calls and replies into bytes and back. Writer appends to one buffer and
 * recurses through lists and maps; Reader walks the input with a single position and recurses the
 * same way. Each Reader step returns false on failure after fail has stored a message, so callers
 * just pass the false up and the public decoders build a DecodeError from it. Bytes left over
 * after a complete message make the decode fail too.
 */
#include "channel/codec.h"

#include <QtEndian>

#include <cstring>

namespace kestrum::channel {

namespace {

// These numbers are the wire format, shared by Writer and Reader; renumbering one breaks the
// exchange with a peer that uses the old table.
enum Tag : uint8_t {
    TagNull = 0, TagTrue = 1, TagFalse = 2, TagInt32 = 3, TagInt64 = 4, TagDouble = 5,
    TagString = 6, TagBytes = 7, TagInt32List = 8, TagInt64List = 9, TagDoubleList = 10,
    TagList = 11, TagMap = 12,
};

constexpr uint32_t kMaxSize = 0x7fffffffu;

class Writer {
public:
    void byte(uint8_t b) { out_.append(static_cast<char>(b)); }
    // Seven bits per byte, lowest group first, with the high bit set while more follow: 300
    // becomes AC 02. The loop tests at its end so that 0 still writes one byte.
    void size(size_t n)
    {
        Q_ASSERT(n <= kMaxSize);
        auto v = static_cast<uint32_t>(n);
        do {
            uint8_t b = v & 0x7f;
            v >>= 7;
            if (v)
                b |= 0x80;
            byte(b);
        } while (v);
    }
    template <typename T>
    void fixed(T v)
    {
        char buf[sizeof(T)];
        // A double goes through its 64-bit pattern, so the byte order is handled as for an integer
        // and 1.0 is written as 00 00 00 00 00 00 F0 3F.
        if constexpr (std::is_same_v<T, double>) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            qToLittleEndian(bits, buf);
        } else {
            qToLittleEndian(v, buf);
        }
        out_.append(buf, sizeof buf);
    }
    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        byte(TagString);
        // The size counts UTF-8 bytes, not QString units: a lone "é" is written as 06 02 C3 A9.
        size(static_cast<size_t>(utf8.size()));
        out_.append(utf8);
    }
    template <typename T>
    void numbers(Tag tag, const std::vector<T>& v)
    {
        byte(tag);
        size(v.size());
        for (T x : v)
            fixed(x);
    }
    void value(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Null: byte(TagNull); break;
        case Value::Type::Bool: byte(v.toBool() ? TagTrue : TagFalse); break;
        case Value::Type::Int32: byte(TagInt32); fixed(std::get<int32_t>(v.storage())); break;
        case Value::Type::Int64: byte(TagInt64); fixed(std::get<int64_t>(v.storage())); break;
        case Value::Type::Double: byte(TagDouble); fixed(std::get<double>(v.storage())); break;
        case Value::Type::String: text(v.toString()); break;
        case Value::Type::Bytes: {
            const QByteArray& b = std::get<QByteArray>(v.storage());
            byte(TagBytes);
            size(static_cast<size_t>(b.size()));
            out_.append(b);
            break;
        }
        case Value::Type::Int32List: numbers(TagInt32List, *v.int32ListIf()); break;
        case Value::Type::Int64List: numbers(TagInt64List, *v.int64ListIf()); break;
        case Value::Type::DoubleList: numbers(TagDoubleList, *v.doubleListIf()); break;
        case Value::Type::List:
            byte(TagList);
            size(v.list().size());
            for (const Value& item : v.list())
                value(item);
            break;
        case Value::Type::Map: {
            const ValueMap& m = v.map();
            // The count is of entries, not of keys plus values: a map with "a" set to null becomes
            // 0C 01 06 01 61 00.
            byte(TagMap);
            size(static_cast<size_t>(m.size()));
            for (qsizetype i = 0; i < m.size(); ++i) {
                text(m.keyAt(i));
                value(m.valueAt(i));
            }
            break;
        }
        }
    }
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
};

class Reader {
public:
    // Keeps a pointer into the array and no copy, so the array must outlive the Reader.
    explicit Reader(const QByteArray& in) : data_(reinterpret_cast<const uint8_t*>(in.constData())), size_(static_cast<size_t>(in.size())) {}

    bool atEnd() const { return pos_ == size_; }
    size_t remaining() const { return size_ - pos_; }
    const std::optional<QString>& error() const { return error_; }

    // The first failure wins, so the offset stays that of the original cause while callers unwind.
    // Returning false lets a check fail and return in one statement.
    bool fail(const QString& why)
    {
        if (!error_)
            error_ = QStringLiteral("%1 at byte %2").arg(why).arg(pos_);
        return false;
    }

    bool byte(uint8_t& b)
    {
        if (pos_ >= size_)
            return fail(QStringLiteral("unexpected end of message"));
        b = data_[pos_++];
        return true;
    }

    bool size(uint32_t& n)
    {
        uint32_t result = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b;
            if (!byte(b))
                return false;
            // The fifth byte has room for bits 28 to 31 only. The mask also covers its
            // continuation bit, so a sixth byte is never read; bit 31 is then caught by the
            // kMaxSize test.
            if (shift == 28 && (b & 0xf0))
                return fail(QStringLiteral("size too large"));
            result |= static_cast<uint32_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                if (result > kMaxSize)
                    return fail(QStringLiteral("size too large"));
                n = result;
                return true;
            }
        }
        return fail(QStringLiteral("size too large"));
    }

    // A size whose items take at least itemBytes each must fit in what is left.
    bool boundedSize(uint32_t& n, size_t itemBytes)
    {
        if (!size(n))
            return false;
        // The product is taken in 64 bits, so a large count cannot wrap past the check: 1000 int64
        // items with 20 bytes left compare 8000 to 20 and fail before anything is allocated.
        if (static_cast<uint64_t>(n) * itemBytes > remaining())
            return fail(QStringLiteral("size beyond the end of the message"));
        return true;
    }

    template <typename T>
    bool fixed(T& v)
    {
        if (remaining() < sizeof(T))
            return fail(QStringLiteral("unexpected end of message"));
        if constexpr (std::is_same_v<T, double>) {
            const uint64_t bits = qFromLittleEndian<uint64_t>(data_ + pos_);
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = qFromLittleEndian<T>(data_ + pos_);
        }
        pos_ += sizeof(T);
        return true;
    }

    bool rawBytes(QByteArray& out)
    {
        uint32_t n;
        if (!boundedSize(n, 1))
            return false;
        out = QByteArray(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(n));
        pos_ += n;
        return true;
    }

    // Used where the format demands text: map keys, method names and error codes. It reads the tag
    // itself, while utf8 expects the tag to be consumed already.
    bool text(QString& out)
    {
        uint8_t tag;
        if (!byte(tag))
            return false;
        if (tag != TagString)
            return fail(QStringLiteral("expected text"));
        return utf8(out);
    }

    bool utf8(QString& out)
    {
        QByteArray bytes;
        if (!rawBytes(bytes))
            return false;
        // Malformed UTF-8 does not fail the decode: fromUtf8 puts replacement characters in its
        // place.
        out = QString::fromUtf8(bytes);
        return true;
    }

    template <typename T>
    bool numbers(std::vector<T>& out)
    {
        uint32_t n;
        if (!boundedSize(n, sizeof(T)))
            return false;
        out.resize(n);
        // The results of fixed can be ignored here because boundedSize has shown that all n items
        // are present.
        for (T& x : out)
            fixed(x);
        return true;
    }

    bool value(Value& out, int depth)
    {
        // The outermost value has depth 0, so 64 lists around a plain value still decode and a
        // 65th around them fails. The limit bounds the recursion and with it the stack use.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        uint8_t tag;
        if (!byte(tag))
            return false;
        switch (tag) {
        case TagNull: out = Value(); return true;
        case TagTrue: out = Value(true); return true;
        case TagFalse: out = Value(false); return true;
        case TagInt32: { int32_t v; if (!fixed(v)) return false; out = Value(v); return true; }
        case TagInt64: { int64_t v; if (!fixed(v)) return false; out = Value(v); return true; }
        case TagDouble: { double v; if (!fixed(v)) return false; out = Value(v); return true; }
        case TagString: { QString s; if (!utf8(s)) return false; out = Value(std::move(s)); return true; }
        case TagBytes: { QByteArray b; if (!rawBytes(b)) return false; out = Value(std::move(b)); return true; }
        case TagInt32List: { std::vector<int32_t> v; if (!numbers(v)) return false; out = Value(std::move(v)); return true; }
        case TagInt64List: { std::vector<int64_t> v; if (!numbers(v)) return false; out = Value(std::move(v)); return true; }
        case TagDoubleList: { std::vector<double> v; if (!numbers(v)) return false; out = Value(std::move(v)); return true; }
        case TagList: {
            uint32_t n;
            // An item takes at least its tag byte, so n is at most the number of bytes left, which
            // also bounds the reserve below.
            if (!boundedSize(n, 1))
                return false;
            ValueList items;
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                items.emplace_back();
                if (!value(items.back(), depth + 1))
                    return false;
            }
            out = Value(std::move(items));
            return true;
        }
        case TagMap: {
            uint32_t n;
            if (!boundedSize(n, 3))  // empty key (2 bytes) + null value (1 byte)
                return false;
            ValueMap m;
            for (uint32_t i = 0; i < n; ++i) {
                QString key;
                Value v;
                if (!text(key) || !value(v, depth + 1))
                    return false;
                // A repeated key fails the whole message instead of replacing the earlier value.
                if (m.contains(key))
                    return fail(QStringLiteral("duplicate map key"));
                m.insert(key, std::move(v));
            }
            out = Value(std::move(m));
            return true;
        }
        default:
            // Steps back over the tag so that the reported offset is the tag's own: a lone byte 0D
            // gives "unknown type tag 13 at byte 0".
            --pos_;
            return fail(QStringLiteral("unknown type tag %1").arg(tag));
        }
    }

    bool finish()
    {
        if (!atEnd())
            return fail(QStringLiteral("trailing bytes after the message"));
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::optional<QString> error_;
};

}  // namespace

QByteArray encodeValue(const Value& value)
{
    Writer w;
    w.value(value);
    return w.take();
}

Decoded<Value> decodeValue(const QByteArray& bytes)
{
    Reader r(bytes);
    Value v;
    // Dereferencing error() relies on each false from the Reader having gone through fail; a new
    // reading step must keep to that.
    if (!r.value(v, 0) || !r.finish())
        return DecodeError{*r.error()};
    return v;
}

QByteArray encodeMethodCall(const MethodCall& call)
{
    Writer w;
    w.text(call.method);
    w.value(call.arguments);
    return w.take();
}

Decoded<MethodCall> decodeMethodCall(const QByteArray& bytes)
{
    Reader r(bytes);
    MethodCall call;
    if (!r.text(call.method) || !r.value(call.arguments, 0) || !r.finish())
        return DecodeError{*r.error()};
    return call;
}

QByteArray encodeReply(const Reply& reply)
{
    Writer w;
    if (const auto* value = std::get_if<Value>(&reply)) {
        w.byte(0);
        w.value(*value);
    } else if (const auto* error = std::get_if<MethodError>(&reply)) {
        w.byte(1);
        w.text(error->code);
        // A null QString is sent as the null value, while an empty but non-null one is sent as
        // text of size 0.
        w.value(error->message.isNull() ? Value() : Value(error->message));
        w.value(error->details);
    }
    // NotImplemented matches neither branch and leaves the buffer empty, which is how decodeReply
    // recognises it.
    return w.take();
}

Decoded<Reply> decodeReply(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return Reply{NotImplemented{}};
    Reader r(bytes);
    uint8_t kind;
    // Cannot fail, as the empty message has been answered above.
    r.byte(kind);
    if (kind == 0) {
        Value v;
        if (!r.value(v, 0) || !r.finish())
            return DecodeError{*r.error()};
        return Reply{std::move(v)};
    }
    if (kind == 1) {
        MethodError e;
        Value message;
        if (!r.text(e.code) || !r.value(message, 0) || !r.value(e.details, 0) || !r.finish())
            return DecodeError{*r.error()};
        if (!message.isNull() && !message.isString())
            return DecodeError{QStringLiteral("error message is neither text nor null")};
        e.message = message.toString();
        return Reply{std::move(e)};
    }
    return DecodeError{QStringLiteral("unknown reply kind %1").arg(kind)};
}

}  // namespace kestrum::channel
