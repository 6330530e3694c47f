/*
 * Declares the tab switch, which leaves the choice of tab to its owner: clicks go out through one
 * callback, and the highlight comes back in through setActiveTab().
 */
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kestrum::app {

class IconButton;

// The two-segment switch between the capture and the record tab.
class TabSwitch : public QWidget {
    Q_OBJECT
public:
    explicit TabSwitch(QWidget* parent = nullptr);

    void setActiveTab(const QString& tab);
    void setTooltips(const QString& capture, const QString& record);
    // Replaces any earlier callback; with an empty one, clicks do nothing.
    void setOnTabChanged(std::function<void(const QString&)> onChanged) { onChanged_ = std::move(onChanged); }

    IconButton* captureSegment() const { return capture_; }
    IconButton* recordSegment() const { return record_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconButton* capture_;
    IconButton* record_;
    std::function<void(const QString&)> onChanged_;
};

}  // namespace kestrum::app
