#pragma once

namespace kestrum::platform {

// The screen-capture permission role.
class ScreenCaptureAccess {
public:
    virtual ~ScreenCaptureAccess() = default;
    // Whether capturing is allowed now (asks nothing of the user).
    virtual bool preflight() = 0;
    // Asks for access where the system has something to ask; returns whether
    // access is granted afterwards.
    virtual bool request() = 0;
};

}  // namespace kestrum::platform
