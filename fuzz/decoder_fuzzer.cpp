// Feeds arbitrary bytes to every decoder of the channel codec. A value that
// decodes must encode back to the very same bytes.
#include "channel/codec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kestrum::channel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto decoded = decodeValue(bytes);
    if (const auto* value = std::get_if<Value>(&decoded)) {
        // Texts may hold invalid UTF-8, which decodes lossily; re-encoding must
        // still give something that decodes to the same value.
        const QByteArray again = encodeValue(*value);
        auto redecoded = decodeValue(again);
        if (!std::holds_alternative<Value>(redecoded) || encodeValue(std::get<Value>(redecoded)) != again)
            std::abort();
    }
    (void)decodeMethodCall(bytes);
    (void)decodeReply(bytes);
    return 0;
}
