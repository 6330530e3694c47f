/*
 * Shows one view at a time, chosen from the dashboard state on each sync. The current view is kept
 * and updated while the kind of content stays the same, and replaceView swaps it when the kind
 * changes. content_ records the concrete type behind view_, and the typed accessors rely on it for
 * their casts, so the two must change together.
 */
#include "features/dashboard/widgets/content_area.h"

#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/widgets/captured_image_view.h"
#include "features/dashboard/widgets/instructions_view.h"
#include "features/dashboard/widgets/captured_video_display.h"

#include <QVBoxLayout>

namespace kestrum::app {

DashboardContentArea::DashboardContentArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DashboardContentArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void DashboardContentArea::sync(const DashboardState& state)
{
    // The order sets the priority: a recording hides a captured image that is also present in the
    // state.
    if (state.recordedVideoPath) {
        auto* view = videoView();
        if (!view) {
            view = new CapturedVideoDisplay(this);
            replaceView(Content::video, view);
        }
        view->setVideoPath(*state.recordedVideoPath);
        return;
    }
    if (state.capturedImage) {
        auto* view = imageView();
        if (!view) {
            view = new CapturedImageView(this);
            replaceView(Content::image, view);
        }
        view->setImageData(*state.capturedImage);
        return;
    }
    auto* view = instructionsView();
    if (!view) {
        view = new InstructionsView(this);
        replaceView(Content::instructions, view);
    }
    view->setTab(state.activeTab, state.captureMode, state.recordingMode);
}

void DashboardContentArea::replaceView(Content content, QWidget* view)
{
    // Deleting at once also takes the old view out of the layout before the new one goes in.
    // Pointers obtained earlier from the accessors or editor() dangle afterwards.
    if (view_)
        delete view_.data();
    content_ = content;
    view_ = view;
    layout()->addWidget(view);
    view->show();
}

// This is null unless an image is shown, so callers must check it.
DashboardEditor* DashboardContentArea::editor() const { return imageView(); }

CapturedImageView* DashboardContentArea::imageView() const
{
    return content_ == Content::image ? static_cast<CapturedImageView*>(view_.data()) : nullptr;
}

CapturedVideoDisplay* DashboardContentArea::videoView() const
{
    return content_ == Content::video ? static_cast<CapturedVideoDisplay*>(view_.data()) : nullptr;
}

InstructionsView* DashboardContentArea::instructionsView() const
{
    return content_ == Content::instructions ? static_cast<InstructionsView*>(view_.data()) : nullptr;
}

}  // namespace kestrum::app
