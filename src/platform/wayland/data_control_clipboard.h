#pragma once

#include "platform/clipboard_writer.h"

#include <chrono>
#include <memory>

namespace kestrum::platform::wayland {

// The clipboard through the compositor's data-control protocol
// (zwlr_data_control_manager_v1), which takes a selection from a client
// whether or not one of its windows has the focus: a copy made from a
// command bound to a desktop shortcut still lands.
//
// It keeps a Wayland connection and a thread of its own ("clipboard.queue"),
// apart from the toolkit's, which serves paste requests for as long as our
// data stays the selection. A copy has landed when the device's next
// selection offer carries the marker type every Kestrum source offers.
class DataControlClipboard final : public ClipboardWriter {
public:
    static constexpr const char* kMarkerType = "application/x-kestrum-owner";

    // Connects to the compositor of WAYLAND_DISPLAY; an error when it cannot
    // be reached within timeout or does not offer data control.
    static Result<std::shared_ptr<DataControlClipboard>> open(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~DataControlClipboard() override;

    // Waits at most the open() timeout for the compositor to show our data
    // as the selection.
    Status publish(std::unique_ptr<QMimeData> data) override;

private:
    class Session;

    explicit DataControlClipboard(std::unique_ptr<Session> session, std::chrono::milliseconds timeout);

    std::unique_ptr<Session> session_;
    std::chrono::milliseconds timeout_;
};

}  // namespace kestrum::platform::wayland
