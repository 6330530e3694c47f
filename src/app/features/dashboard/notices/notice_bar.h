#pragma once

#include "features/dashboard/notices/notice.h"

#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>

class QLabel;
class QPushButton;

namespace kestrum::app {

class ProgressSpinner;

// Shows notices one at a time at the bottom of its parent, each for its own
// duration, in the order they were given; a notice is as tall as its text.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent);

    void showNotice(Notice notice);
    // Drops the notice on screen and every queued one.
    void removeAll();

    const std::optional<Notice>& current() const { return current_; }
    int queuedCount() const { return static_cast<int>(queue_.size()); }
    // The button that opens the current notice's link; hidden without one.
    QPushButton* linkButton() const { return linkButton_; }

    // The bar of the nearest NoticeScope above context, or nullptr.
    static NoticeBar* of(const QWidget* context);

signals:
    void currentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();
    void place();

    std::deque<Notice> queue_;
    std::optional<Notice> current_;
    QTimer timer_;
    QLabel* label_;
    ProgressSpinner* spinner_;
    QPushButton* linkButton_;
};

// Implemented by the widget that owns the window's notice bar.
class NoticeScope {
public:
    virtual ~NoticeScope() = default;
    virtual NoticeBar* noticeBar() const = 0;
};

}  // namespace kestrum::app
