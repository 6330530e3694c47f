/*
 * Exercises the value codec in both directions and at its edges. Values and message envelopes are
 * encoded and decoded back for comparison, while hand-written byte strings fix the wire layout
 * separately, so an encoder and decoder that changed together would still be noticed. Decoding
 * returns a variant of result or DecodeError, which decodeOk unwraps for good input and isError
 * reduces to a yes or no for bad input. The sample value feeds both the round trip and the
 * truncation test.
 */
#include "channel/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrum::channel;

namespace {

Value sampleOfEveryType()
{
    return ValueMap{
        {"null", Value()},
        {"true", true},
        {"false", false},
        {"int32", int32_t{-7}},
        {"int64", int64_t{1} << 40},
        {"double", 2.5},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"text", QStringLiteral("héllo 世界")},
        {"empty text", QString()},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"int32s", std::vector<int32_t>{1, -2, 3}},
        {"int64s", std::vector<int64_t>{int64_t{1} << 50}},
        {"doubles", std::vector<double>{0.5, -1e300}},
        {"list", ValueList{1, QStringLiteral("two"), ValueList{ValueMap{{"deep", true}}}}},
        {"empty map", ValueMap{}},
    };
}

// The message after << is evaluated only when the expectation fails, so std::get<DecodeError> is
// not reached on a good decode. After a failure a null Value is returned and the calling test
// carries on.
Value decodeOk(const QByteArray& bytes)
{
    auto decoded = decodeValue(bytes);
    EXPECT_TRUE(std::holds_alternative<Value>(decoded)) << std::get<DecodeError>(decoded).message.toStdString();
    return std::holds_alternative<Value>(decoded) ? std::get<Value>(decoded) : Value();
}

bool isError(const QByteArray& bytes) { return std::holds_alternative<DecodeError>(decodeValue(bytes)); }

}  // namespace

TEST(Codec, RoundTripsEveryTypeAndNesting)
{
    const Value original = sampleOfEveryType();
    const Value back = decodeOk(encodeValue(original));
    // NaN never equals itself; compare it apart and the rest directly.
    EXPECT_TRUE(std::isnan(*back.map().value("nan").number()));
    // NaN is removed from copies of both maps, because one unequal entry would make the whole
    // comparison fail.
    ValueMap a = original.map(), b = back.map();
    a.remove("nan");
    b.remove("nan");
    EXPECT_EQ(Value(a), Value(b));
    EXPECT_EQ(back.map().keys(), original.map().keys()) << "map keys keep their order";
    EXPECT_EQ(back.map().value("int32").type(), Value::Type::Int32);
    EXPECT_EQ(back.map().value("int64").type(), Value::Type::Int64);
}

TEST(Codec, PinnedBytes)
{
    // The length is passed because a QByteArray built from a bare literal ends at the first zero
    // byte, which would leave this one empty.
    EXPECT_EQ(encodeValue(Value()), QByteArray("\x00", 1));
    EXPECT_EQ(encodeValue(true), QByteArray("\x01"));
    EXPECT_EQ(encodeValue(int32_t{1}), QByteArray("\x03\x01\x00\x00\x00", 5));
    // The double 1.0 has the bit pattern 0x3FF0000000000000 and is written lowest byte first, so
    // f0 3f come last.
    EXPECT_EQ(encodeValue(1.0), QByteArray("\x05\x00\x00\x00\x00\x00\x00\xf0\x3f", 9));
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02ab"
    // would be read as one escape.
    EXPECT_EQ(encodeValue(QStringLiteral("ab")), QByteArray("\x06\x02" "ab"));
    EXPECT_EQ(encodeValue(ValueMap{{"k", false}}), QByteArray("\x0c\x01\x06\x01k\x02"));
    // Sizes of 128 and more take a second varint byte.
    EXPECT_EQ(encodeValue(QByteArray(200, 'x')).left(3), QByteArray("\x07\xc8\x01"));
}

TEST(Codec, MethodCallAndRepliesRoundTrip)
{
    // 4294967295 is 2^32 - 1, too large for an int32, so the identifier has to travel as an int64.
    const MethodCall call{QStringLiteral("captureArea"), ValueMap{{"displayId", int64_t{4294967295}}, {"x", 1.5}}};
    auto decodedCall = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(std::holds_alternative<MethodCall>(decodedCall));
    EXPECT_EQ(std::get<MethodCall>(decodedCall).method, call.method);
    EXPECT_EQ(std::get<MethodCall>(decodedCall).arguments, call.arguments);

    for (const Reply& reply : {Reply{Value(QByteArray("png"))}, Reply{MethodError{"CAPTURE_ERROR", "Display not found", {}}},
                               Reply{NotImplemented{}}}) {
        auto decoded = decodeReply(encodeReply(reply));
        ASSERT_TRUE(std::holds_alternative<Reply>(decoded));
        EXPECT_EQ(std::get<Reply>(decoded), reply);
    }
}

TEST(Codec, MalformedInputIsAnErrorNeverACrash)
{
    const QByteArray valid = encodeValue(sampleOfEveryType());
    // Every proper prefix of a valid message is truncated.
    for (qsizetype n = 0; n < valid.size(); ++n)
        EXPECT_TRUE(isError(valid.left(n))) << "prefix of " << n << " bytes";

    // Sizes are varints with seven bits per byte, lowest first: ff ff ff ff 07 gives 2^31 - 1, and
    // 80 94 eb dc 03 gives 1,000,000,000. Both can be read as numbers but promise far more data
    // than follows. The int64 list claims two items, 16 bytes, and brings 8.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"unknown tag", QByteArray("\x0d", 1)},
        {"tag 255", QByteArray("\xff", 1)},
        {"trailing garbage", QByteArray("\x00\x00", 2)},
        {"text longer than the buffer", QByteArray("\x06\x05" "ab")},
        {"bytes size of 2^31-1", QByteArray("\x07\xff\xff\xff\xff\x07", 6)},
        {"varint over 5 bytes", QByteArray("\x07\xff\xff\xff\xff\xff\x01", 7)},
        {"varint above 2^31-1", QByteArray("\x07\xff\xff\xff\xff\x0f", 6)},
        {"list of a billion items", QByteArray("\x0b\x80\x94\xeb\xdc\x03", 6)},
        {"int64 list count beyond the buffer", QByteArray("\x09\x02\x00\x00\x00\x00\x00\x00\x00\x00", 10)},
        {"map key that is not text", QByteArray("\x0c\x01\x03\x01\x00\x00\x00\x00", 8)},
        {"duplicate map key", QByteArray("\x0c\x02\x06\x01k\x00\x06\x01k\x00", 10)},
        {"truncated double", QByteArray("\x05\x00\x00", 3)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(isError(c.bytes)) << c.name;

    // Nesting deeper than the limit.
    QByteArray deep;
    // Runs kMaxDepth + 2 times, each pass opening a list of one item inside the previous one.
    for (int i = 0; i <= kMaxDepth + 1; ++i)
        deep.append("\x0b\x01", 2);
    // The innermost null completes the message, so depth is the only reason left to refuse it.
    deep.append('\x00');
    EXPECT_TRUE(isError(deep));
    QByteArray shallow;
    for (int i = 0; i < kMaxDepth; ++i)
        shallow.append("\x0b\x01", 2);
    shallow.append('\x00');
    EXPECT_FALSE(isError(shallow));

    EXPECT_TRUE(std::holds_alternative<DecodeError>(decodeReply(QByteArray("\x02", 1))));
    // After the leading 01 come the text "C", an int32 where the message belongs, and a null.
    EXPECT_TRUE(std::holds_alternative<DecodeError>(decodeReply(QByteArray("\x01\x06\x01" "C\x03\x00\x00\x00\x00\x00", 10))))
        << "an error message must be text or null";
    EXPECT_TRUE(std::holds_alternative<DecodeError>(decodeMethodCall(QByteArray("\x03\x00\x00\x00\x00\x00", 6))))
        << "a method name must be text";
}
