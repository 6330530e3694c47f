#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QMediaPlayer;
class QSlider;
class QVideoFrame;
class QVideoSink;

namespace kestrum::app {

class ProgressSpinner;

// Plays the finished recording in the content area. A spinner shows until the
// file is loaded; then the video sits in a box at most 80 % of the window wide
// and 70 % high: at its own size when it is smaller (never scaled up), scaled
// down in its own aspect ratio when it is larger. It starts paused at its
// first frame. Below the picture, never over it, a row of controls: play or
// pause, the current time, a seek bar and the length. The seek bar follows
// the pointer and the keyboard (arrows step, Home and End jump, Space plays
// or pauses); at the end the button offers play again, which starts over.
//
// Frames are painted by the view itself (from a video sink).
class CapturedVideoDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidthShare = 0.8;
    static constexpr double kMaxHeightShare = 0.7;
    static constexpr int kControlSize = 36;
    static constexpr int kControlsGap = 12;
    static constexpr int kMinControlsWidth = 320;

    explicit CapturedVideoDisplay(QWidget* parent = nullptr);
    ~CapturedVideoDisplay() override;

    // A different path releases the current player and loads the new file.
    void setVideoPath(const QString& path);
    const QString& videoPath() const { return path_; }

    bool isInitialized() const { return initialized_; }
    bool isPlaying() const { return playing_; }
    // Plays from where it stands (from the start when it has ended) or pauses.
    void togglePlayback();

    // Where the video is shown, in this view's coordinates (empty while loading).
    QRect videoRect() const;
    // The video's own size in this view's pixels, once known.
    QSize naturalSize() const;
    QAbstractButton* controlButton() const;
    QSlider* seekBar() const { return seek_; }
    QLabel* positionLabel() const { return position_; }
    QLabel* durationLabel() const { return duration_; }
    QMediaPlayer* player() const { return player_.get(); }
    QVideoSink* videoSink() const { return sink_.get(); }
    // The frame shown last.
    const QImage& currentFrame() const { return frame_; }

signals:
    void initializedChanged(bool initialized);
    void frameShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    void release();
    void onFrame(const QVideoFrame& frame);
    void showPosition(qint64 ms);
    void sync();

    QString path_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QVideoSink> sink_;
    QImage frame_;
    QSize videoSize_;
    bool initialized_ = false;
    bool playing_ = false;
    bool ended_ = false;
    ProgressSpinner* spinner_;
    QAbstractButton* control_;
    QLabel* position_;
    QSlider* seek_;
    QLabel* duration_;
};

}  // namespace kestrum::app
