#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrum::platform {

// Raw deflate streams compressed one after the other from consecutive pieces
// of data can be joined into one stream, as long as no piece refers back into
// another: every stream but the last must lose its "final block" mark and end
// on a byte boundary. These helpers do that for streams whose blocks are only
// known by reading them.

// Where a complete raw deflate stream's final block starts (bit offset of its
// header) and where the stream ends (bit offset after the last code); nullopt
// when the data is no complete, well-formed deflate stream.
struct DeflateLayout {
    size_t finalBlockBit = 0;
    size_t endBit = 0;
};
std::optional<DeflateLayout> readDeflateLayout(const uint8_t* data, size_t size);

// Turns a complete stream into one that the next stream may follow: the final
// mark is cleared and an empty stored block aligns the end to a byte. False
// (and `stream` unchanged) when it is no well-formed stream.
bool makeJoinable(std::vector<uint8_t>& stream);

}  // namespace kestrum::platform
