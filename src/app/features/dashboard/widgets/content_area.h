#pragma once

#include <QPointer>
#include <QWidget>

namespace kestrum::app {

struct DashboardState;
class DashboardEditor;
class CapturedImageView;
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

    Content content() const { return content_; }
    // The view that shows the captured image, while it is shown.
    DashboardEditor* editor() const;
    CapturedImageView* imageView() const;
    CapturedVideoDisplay* videoView() const;
    InstructionsView* instructionsView() const;

private:
    void replaceView(Content content, QWidget* view);

    Content content_ = Content::none;
    QPointer<QWidget> view_;
};

}  // namespace kestrum::app
