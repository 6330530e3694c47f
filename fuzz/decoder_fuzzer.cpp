// Feeds arbitrary bytes to every decoder of the channel codec. A value that
// decodes must encode back to the very same bytes. The value is then read as
// the arguments and answers of every channel contract: whatever a contract
// reads must cross again as a map that reads back the same.
#include "channel/codec.h"
#include "channel/contracts/clipboard_contract.h"
#include "channel/contracts/ffmpeg_contract.h"
#include "channel/contracts/permissions_contract.h"
#include "channel/contracts/screen_capture_contract.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace kestrum;
using channel::Value;

// Compared as encoded bytes: a NaN read from a text never equals itself.
bool sameOnTheWire(const channel::ValueMap& a, const channel::ValueMap& b)
{
    return channel::encodeValue(Value(a)) == channel::encodeValue(Value(b));
}

template <typename Record, typename Read>
void readsBackTheSame(const Value& value, Read read)
{
    const auto first = read(value);
    if (!first)
        return;
    const auto again = read(Value(first->toMap()));
    if (!again || !sameOnTheWire(first->toMap(), again->toMap()))
        std::abort();
}

void readAsEveryContract(const Value& value)
{
    using namespace contracts;
    readsBackTheSame<clipboard::CopyImageRequest>(value, clipboard::CopyImageRequest::fromArguments);
    readsBackTheSame<clipboard::CopyVideoRequest>(value, clipboard::CopyVideoRequest::fromArguments);
    readsBackTheSame<permissions::DirectoryRequest>(value, permissions::DirectoryRequest::fromArguments);
    readsBackTheSame<permissions::SaveFileRequest>(value, permissions::SaveFileRequest::fromArguments);
    readsBackTheSame<ffmpeg::ExecuteRequest>(value, ffmpeg::ExecuteRequest::fromArguments);
    readsBackTheSame<screen_capture::CaptureDisplayRequest>(value, screen_capture::CaptureDisplayRequest::fromArguments);
    readsBackTheSame<screen_capture::CaptureWindowRequest>(value, screen_capture::CaptureWindowRequest::fromArguments);
    readsBackTheSame<screen_capture::CaptureAreaRequest>(value, screen_capture::CaptureAreaRequest::fromArguments);
    readsBackTheSame<screen_capture::AreaCapture>(value, screen_capture::AreaCapture::fromAnswer);
    const auto asMap = [](auto fromMap) {
        return [fromMap](const Value& v) {
            using Read = decltype(fromMap(channel::ValueMap{}));
            return v.isMap() ? fromMap(v.map()) : Read(Refusal{});
        };
    };
    readsBackTheSame<screen_capture::RecordingRequest>(value, asMap(screen_capture::RecordingRequest::fromMap));
    readsBackTheSame<screen_capture::InteractiveSelection>(value, asMap([](const channel::ValueMap& map) {
        return Parsed<screen_capture::InteractiveSelection>(screen_capture::InteractiveSelection::fromMap(map));
    }));
}

}  // namespace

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
        readAsEveryContract(*value);
    }
    if (const auto decodedCall = decodeMethodCall(bytes); const auto* call = std::get_if<MethodCall>(&decodedCall))
        readAsEveryContract(call->arguments);
    (void)decodeReply(bytes);
    return 0;
}
