#pragma once

#include "channel/contracts/contract.h"

#include <QByteArray>

// "com.kestrum.clipboard/methods": an image, or a reference to a video file,
// on the system clipboard. Both methods answer true or a structured error.
namespace kestrum::contracts::clipboard {

inline constexpr QLatin1String kChannel{"com.kestrum.clipboard/methods"};

namespace method {
inline constexpr QLatin1String copyImageToClipboard{"copyImageToClipboard"};
inline constexpr QLatin1String copyVideoToClipboard{"copyVideoToClipboard"};
}  // namespace method

namespace key {
inline constexpr QLatin1String imageBytes{"imageBytes"};
inline constexpr QLatin1String filePath{"filePath"};
}  // namespace key

namespace error {
inline constexpr QLatin1String invalidArguments = kInvalidArguments;  // "Invalid arguments"
inline constexpr QLatin1String invalidImage{"INVALID_IMAGE"};
inline constexpr QLatin1String fileNotFound{"FILE_NOT_FOUND"};
// The clipboard did not take the copy; the details are its reason, a text.
inline constexpr QLatin1String clipboardError{"CLIPBOARD_ERROR"};
}  // namespace error

namespace message {
inline constexpr QLatin1String invalidArguments{"Invalid arguments"};
inline constexpr QLatin1String invalidImage{"Could not create image from data"};
inline constexpr QLatin1String imageNotCopied{"Failed to copy image to clipboard"};
inline constexpr QLatin1String fileNotFound{"Video file not found"};
inline constexpr QLatin1String videoNotCopied{"Failed to copy video to clipboard"};
}  // namespace message

// "copyImageToClipboard": the encoded image as the codec's byte data.
struct CopyImageRequest {
    QByteArray imageBytes;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS) unless a map with byte data under "imageBytes";
    // a plain list of numbers is no byte data.
    static Parsed<CopyImageRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CopyImageRequest&) const = default;
};

// "copyVideoToClipboard": the absolute path of the video file.
struct CopyVideoRequest {
    QString filePath;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS) unless a map with a text under "filePath".
    static Parsed<CopyVideoRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CopyVideoRequest&) const = default;
};

}  // namespace kestrum::contracts::clipboard
