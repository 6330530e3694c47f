#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace kestrum::app {

class ProgressSpinner;

// Plays the finished recording in the content area. A spinner shows until the
// file is loaded; then the video sits in a box at most 80 % of the window wide
// and 70 % high, in its own aspect ratio, paused at its first frame, with a
// large play button over it while paused and a play/pause button 16 points
// above its bottom edge. Playback reaching the end changes nothing; only the
// buttons play and pause.
//
// Frames are painted by the view itself (from a video sink), so the buttons
// float over the picture as ordinary translucent widgets.
class CapturedVideoDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidthShare = 0.8;
    static constexpr double kMaxHeightShare = 0.7;
    static constexpr int kPlayButtonSize = 64;
    static constexpr int kControlBottomGap = 16;

    explicit CapturedVideoDisplay(QWidget* parent = nullptr);
    ~CapturedVideoDisplay() override;

    // A different path releases the current player and loads the new file.
    void setVideoPath(const QString& path);
    const QString& videoPath() const { return path_; }

    bool isInitialized() const { return initialized_; }
    bool isPlaying() const { return playing_; }
    void togglePlayback();

    // Where the video is shown, in this view's coordinates (empty while loading).
    QRect videoRect() const;
    QAbstractButton* playOverlayButton() const;
    QAbstractButton* controlButton() const;
    QMediaPlayer* player() const { return player_.get(); }
    QVideoSink* videoSink() const { return sink_.get(); }
    // The frame shown last.
    const QImage& currentFrame() const { return frame_; }

signals:
    void initializedChanged(bool initialized);
    void frameShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    void release();
    void onFrame(const QVideoFrame& frame);
    void sync();

    QString path_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QVideoSink> sink_;
    QImage frame_;
    QSize videoSize_;
    bool initialized_ = false;
    bool playing_ = false;
    ProgressSpinner* spinner_;
    QAbstractButton* bigPlay_;
    QAbstractButton* control_;
};

}  // namespace kestrum::app
