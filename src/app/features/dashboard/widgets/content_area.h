#pragma once

#include "features/dashboard/widgets/captured_image_display.h"

#include <QPointer>
#include <QWidget>

namespace kestrum::app {

struct DashboardState;
class DashboardEditor;
class InstructionsView;
class CapturedVideoDisplay;

// The part of the dashboard under its tool bar: the finished recording, else
// the captured image, else the active tab's instructions. A view is created
// when its kind of content appears and destroyed when it goes.
class DashboardContentArea : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, instructions, image, video };

    explicit DashboardContentArea(QWidget* parent = nullptr);

    void sync(const DashboardState& state);
    // What the annotation editor reports back; given to every new editor.
    void setEditorCallbacks(CapturedImageDisplay::Callbacks callbacks) { editorCallbacks_ = std::move(callbacks); }

    Content content() const { return content_; }
    // The view that shows the captured image, while it is shown.
    DashboardEditor* editor() const;
    CapturedImageDisplay* imageView() const;
    CapturedVideoDisplay* videoView() const;
    InstructionsView* instructionsView() const;

private:
    void replaceView(Content content, QWidget* view);

    Content content_ = Content::none;
    QPointer<QWidget> view_;
    CapturedImageDisplay::Callbacks editorCallbacks_;
};

}  // namespace kestrum::app
