#pragma once

#include "channel/contracts/contract.h"

// "com.kestrum.permissions/methods": screen-recording access, folder access,
// and the host's folder and save dialogs.
namespace kestrum::contracts::permissions {

inline constexpr QLatin1String kChannel{"com.kestrum.permissions/methods"};

namespace method {
// No arguments; a Boolean.
inline constexpr QLatin1String checkScreenRecordingPermission{"checkScreenRecordingPermission"};
// No arguments; null.
inline constexpr QLatin1String requestScreenRecordingPermission{"requestScreenRecordingPermission"};
// A DirectoryRequest; a Boolean.
inline constexpr QLatin1String checkFileAccessPermission{"checkFileAccessPermission"};
// A DirectoryRequest; null at once.
inline constexpr QLatin1String requestFileAccessPermission{"requestFileAccessPermission"};
// No arguments; null.
inline constexpr QLatin1String openSecurityPreferences{"openSecurityPreferences"};
// No arguments; the chosen folder's path, or null.
inline constexpr QLatin1String selectFolder{"selectFolder"};
// A SaveFileRequest; the chosen file's path, or null.
inline constexpr QLatin1String saveFile{"saveFile"};
}  // namespace method

namespace key {
inline constexpr QLatin1String directory{"directory"};
inline constexpr QLatin1String fileName{"fileName"};
inline constexpr QLatin1String initialDirectory{"initialDirectory"};
inline constexpr QLatin1String title{"title"};
inline constexpr QLatin1String acceptLabel{"acceptLabel"};
inline constexpr QLatin1String filterName{"filterName"};
}  // namespace key

namespace error {
inline constexpr QLatin1String invalidArguments = kInvalidArguments;
}  // namespace error

namespace message {
inline constexpr QLatin1String missingDirectory{"Missing directory parameter"};
inline constexpr QLatin1String missingFileName{"Missing fileName parameter"};
}  // namespace message

// "checkFileAccessPermission" and "requestFileAccessPermission": a folder path.
struct DirectoryRequest {
    QString directory;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS, "Missing directory parameter") unless a map
    // with a text under "directory".
    static Parsed<DirectoryRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const DirectoryRequest&) const = default;
};

// "saveFile": the name the panel proposes, and where it starts; optionally
// the panel's texts in the application's language.
struct SaveFileRequest {
    QString fileName;
    // Without one the panel starts where the system puts it.
    std::optional<QString> initialDirectory;
    // Empty: the host's own English texts.
    QString title;
    QString acceptLabel;
    QString filterName;

    // "fileName" and "initialDirectory" (null when there is none), and each
    // text that is not empty.
    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS, "Missing fileName parameter") unless a map
    // with a text under "fileName"; an "initialDirectory" or a text that is
    // not text counts as absent.
    static Parsed<SaveFileRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const SaveFileRequest&) const = default;
};

}  // namespace kestrum::contracts::permissions
