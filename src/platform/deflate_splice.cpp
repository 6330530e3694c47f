/*
 * Walks a raw deflate stream without producing its output, to find where the final block starts
 * and where the data ends, and edits the stream so that another can be appended. readDeflateLayout
 * goes block by block with one BitReader that the helpers share, so each must leave it exactly
 * behind what it consumed. makeJoinable uses the two positions to clear the final flag and add an
 * empty stored block, which ends on a byte boundary.
 */
#include "platform/deflate_splice.h"

#include <algorithm>
#include <array>

namespace kestrum::platform {

namespace {

constexpr int kMaxBits = 15;

// Least significant bit first, as deflate packs everything but Huffman codes.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t position() const { return bit_; }
    // Reading past the end does not fail by itself: the position simply moves on, and callers must
    // ask here before they trust what they read.
    bool overrun() const { return bit_ > size_ * 8; }

    // Four bytes cover any offset of up to 7 bits plus the 16 bits that are the largest request
    // here. Bytes beyond the end count as zero, so a short code at the very end can still be
    // looked up with a wider peek.
    uint32_t peek(int n) const
    {
        uint64_t v = 0;
        const size_t byte = bit_ / 8;
        for (size_t i = 0; i < 4 && byte + i < size_; ++i)
            v |= uint64_t(data_[byte + i]) << (8 * i);
        return uint32_t(v >> (bit_ % 8)) & ((1u << n) - 1);
    }
    void skip(int n) { bit_ += size_t(n); }
    uint32_t read(int n)
    {
        const uint32_t v = n ? peek(n) : 0;
        skip(n);
        return v;
    }
    void alignToByte() { bit_ = (bit_ + 7) / 8 * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

// A canonical Huffman code as a table indexed by the next `bits` input bits.
class Huffman {
public:
    // Takes one code length per symbol, 0 for an unused one. Too many codes for the lengths give
    // false; an incomplete set is accepted, and its free slots keep length 0, which decode()
    // reports as -1.
    bool build(const uint8_t* lengths, int count)
    {
        std::array<int, kMaxBits + 1> perLength{};
        bits_ = 0;
        for (int i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
            bits_ = std::max<int>(bits_, lengths[i]);
        }
        // Unused symbols must not count, or they would shift the first code of every length.
        perLength[0] = 0;
        if (bits_ == 0)
            return true;  // an empty code: never used by a valid stream
        std::array<uint32_t, kMaxBits + 2> next{};
        uint32_t code = 0;
        // Computes the first code of each length: lengths 1, 2, 2 give next[1] = 0 and next[2] =
        // 2, so the symbols get 0, 10 and 11 in binary.
        for (int len = 1; len <= kMaxBits; ++len) {
            code = (code + uint32_t(perLength[len - 1])) << 1;
            next[len] = code;
        }
        table_.assign(size_t(1) << bits_, Entry{0, 0});
        for (int symbol = 0; symbol < count; ++symbol) {
            const int len = lengths[symbol];
            if (!len)
                continue;
            const uint32_t c = next[len]++;
            if (c >= (1u << len))
                return false;  // over-subscribed
            // Huffman codes arrive with their highest bit first, while peek() puts the first bit
            // lowest, so the index is the reversed code. With a 3-bit table, code 10 of length 2
            // becomes 01 and fills slots 1 and 5, whatever the bit after it is.
            uint32_t reversed = 0;
            for (int i = 0; i < len; ++i)
                reversed |= ((c >> i) & 1u) << (len - 1 - i);
            for (uint32_t i = reversed; i < table_.size(); i += 1u << len)
                table_[i] = Entry{uint16_t(symbol), uint8_t(len)};
        }
        return true;
    }

    // The next symbol, or -1 for a code the table does not hold.
    int decode(BitReader& in) const
    {
        if (bits_ == 0)
            return -1;
        const Entry e = table_[in.peek(bits_)];
        if (e.length == 0)
            return -1;
        in.skip(e.length);
        return e.symbol;
    }

private:
    struct Entry {
        uint16_t symbol;
        uint8_t length;
    };
    std::vector<Entry> table_;
    int bits_ = 0;
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Reads the codes of one compressed block up to its end-of-block code.
bool skipCodes(BitReader& in, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 0 || symbol > 285 || in.overrun())
            return false;
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return true;
        // Only the number of extra bits matters, as no output is made: symbol 265 has index 8 and
        // skips 1 bit.
        in.skip(kLengthExtra[symbol - 257]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance > 29)
            return false;
        in.skip(kDistanceExtra[distance]);
    }
}

// Reads the header of a dynamic block: first the small code that encodes the lengths, then the
// lengths of both real codes.
bool readDynamicCodes(BitReader& in, Huffman& literals, Huffman& distances)
{
    const int hlit = int(in.read(5)) + 257, hdist = int(in.read(5)) + 1, hclen = int(in.read(4)) + 4;
    static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    // The lengths come in the permuted order above, and those not sent stay 0: a count of 4 sets
    // only symbols 16, 17, 18 and 0.
    for (int i = 0; i < hclen; ++i)
        codeLengths[order[i]] = uint8_t(in.read(3));
    Huffman lengthCode;
    if (!lengthCode.build(codeLengths, 19))
        return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < hlit + hdist;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        int repeat = 0;
        uint8_t value = 0;
        // Symbol 16 repeats the previous length 3 to 6 times and so cannot come first; 17 gives 3
        // to 10 zeros and 18 gives 11 to 138.
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + int(in.read(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.read(3));
        } else {
            repeat = 11 + int(in.read(7));
        }
        if (i + repeat > hlit + hdist)
            return false;
        while (repeat--)
            lengths[i++] = value;
    }
    // Both sets were read as one sequence, in which a repeat may cross from literals into
    // distances; they are split only here.
    return literals.build(lengths, hlit) && distances.build(lengths + hlit, hdist);
}

}  // namespace

std::optional<DeflateLayout> readDeflateLayout(const uint8_t* data, size_t size)
{
    BitReader in(data, size);
    Huffman fixedLiterals, fixedDistances;
    for (;;) {
        // Remembered before the header is read, because the final flag is the block's first bit
        // and makeJoinable needs its position.
        const size_t header = in.position();
        const bool final = in.read(1) != 0;
        const uint32_t type = in.read(2);
        if (type == 0) {
            in.alignToByte();
            const uint32_t length = in.read(16), complement = in.read(16);
            // The second field must be the inverse of the first: length 5 goes with 0xfffa.
            if ((length ^ 0xffffu) != complement)
                return std::nullopt;
            in.skip(int(length) * 8);
        } else if (type == 1) {
            uint8_t lengths[288 + 30];
            std::fill(lengths, lengths + 144, uint8_t(8));
            std::fill(lengths + 144, lengths + 256, uint8_t(9));
            std::fill(lengths + 256, lengths + 280, uint8_t(7));
            std::fill(lengths + 280, lengths + 288, uint8_t(8));
            std::fill(lengths + 288, lengths + 318, uint8_t(5));
            fixedLiterals.build(lengths, 288);
            fixedDistances.build(lengths + 288, 30);
            if (!skipCodes(in, fixedLiterals, fixedDistances))
                return std::nullopt;
        } else if (type == 2) {
            Huffman literals, distances;
            if (!readDynamicCodes(in, literals, distances) || !skipCodes(in, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        // Catches a stored block that claims more bytes than the stream has, since skip() does not
        // check.
        if (in.overrun())
            return std::nullopt;
        if (final)
            return DeflateLayout{header, in.position()};
    }
}

// On false the stream is unchanged, because the layout is read in full before the first edit.
bool makeJoinable(std::vector<uint8_t>& stream)
{
    const auto layout = readDeflateLayout(stream.data(), stream.size());
    if (!layout)
        return false;
    stream[layout->finalBlockBit / 8] &= uint8_t(~(1u << (layout->finalBlockBit % 8)));
    // An empty stored block: three zero header bits, zeros to the byte
    // boundary, then LEN 0 and NLEN 0xffff.
    const size_t bytes = (layout->endBit + 3 + 7) / 8;
    // Also drops any bytes after the deflate data. With endBit 13 the header just fits into 2
    // bytes; with 14 it needs a third.
    stream.resize(bytes, 0);
    // The old padding bits become the new block's header here, so they must be cleared even where
    // resize() added nothing.
    for (size_t bit = layout->endBit; bit < bytes * 8; ++bit)
        stream[bit / 8] &= uint8_t(~(1u << (bit % 8)));
    stream.insert(stream.end(), {0x00, 0x00, 0xff, 0xff});
    return true;
}

}  // namespace kestrum::platform
