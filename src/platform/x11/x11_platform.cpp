#include "platform/x11/x11_platform.h"

namespace kestrum::platform::x11 {

namespace {

class EmptyScreens : public ScreenSource {
public:
    ScreenList screens() const override { return {}; }
};

// Placeholder until the XCB backend lands: every call fails readably.
class PendingPlatform : public Platform, public ContentSource, public Capturer, public ScreenCaptureAccess {
public:
    ScreenSource& screens() override { return screens_; }
    ContentSource& content() override { return *this; }
    Capturer& capturer() override { return *this; }
    ScreenCaptureAccess& access() override { return *this; }
    Result<ShareableContent> shareableContent(const ContentOptions&) override
    {
        return Error{QStringLiteral("X11 content is not available yet")};
    }
    Result<QImage> capture(const ContentFilter&, const CaptureConfiguration&) override
    {
        return Error{QStringLiteral("X11 capture is not available yet")};
    }
    bool preflight() override { return false; }
    bool request() override { return false; }

private:
    EmptyScreens screens_;
};

}  // namespace

std::shared_ptr<Platform> createPlatform()
{
    return std::make_shared<PendingPlatform>();
}

}  // namespace kestrum::platform::x11
