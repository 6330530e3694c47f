#include "platform/deflate_splice.h"

#include <QRandomGenerator>

#include <libdeflate.h>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum::platform;

namespace {

std::vector<uint8_t> deflate(const std::vector<uint8_t>& data, int level)
{
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(level),
                                                                                    &libdeflate_free_compressor);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), data.size()));
    out.resize(libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

std::vector<uint8_t> inflate(const std::vector<uint8_t>& stream, size_t size)
{
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    std::vector<uint8_t> out(size);
    size_t actual = 0;
    if (libdeflate_deflate_decompress(d.get(), stream.data(), stream.size(), out.data(), out.size(), &actual) !=
        LIBDEFLATE_SUCCESS)
        return {};
    out.resize(actual);
    return out;
}

// Text-like (dynamic blocks), noise (stored blocks) and a few bytes (a fixed block).
std::vector<uint8_t> piece(int kind, int seed)
{
    QRandomGenerator random{static_cast<quint32>(seed)};
    std::vector<uint8_t> data;
    if (kind == 0) {
        for (int i = 0; i < 400000; ++i)
            data.push_back(uint8_t("the quick brown fox "[random.bounded(20)] + (i % 97 == 0)));
    } else if (kind == 1) {
        for (int i = 0; i < 150000; ++i)
            data.push_back(uint8_t(random.generate()));
    } else {
        data = {1, 2, 3, 4, 1, 2, 3, 4};
    }
    return data;
}

}  // namespace

TEST(DeflateSplice, JoinedStreamsInflateToTheJoinedData)
{
    for (int level : {1, 5, 12}) {
        for (int firstKind = 0; firstKind < 3; ++firstKind) {
            SCOPED_TRACE(testing::Message() << "level " << level << " kind " << firstKind);
            std::vector<uint8_t> all, joined;
            for (int kind : {firstKind, (firstKind + 1) % 3, (firstKind + 2) % 3}) {
                const std::vector<uint8_t> data = piece(kind, level * 10 + kind);
                all.insert(all.end(), data.begin(), data.end());
                std::vector<uint8_t> stream = deflate(data, level);
                if (kind != (firstKind + 2) % 3)  // all but the last
                    ASSERT_TRUE(makeJoinable(stream));
                joined.insert(joined.end(), stream.begin(), stream.end());
            }
            EXPECT_TRUE(inflate(joined, all.size() + 16) == all);
        }
    }
}

TEST(DeflateSplice, RefusesWhatIsNoCompleteStream)
{
    std::vector<uint8_t> stream = deflate(piece(0, 1), 6);
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(stream.size() / 2));
    const std::vector<uint8_t> before = cut;
    EXPECT_FALSE(makeJoinable(cut));
    EXPECT_EQ(cut, before);
    std::vector<uint8_t> reserved{0x07, 0x00};  // block type 3
    EXPECT_FALSE(makeJoinable(reserved));
    std::vector<uint8_t> empty;
    EXPECT_FALSE(makeJoinable(empty));
}
