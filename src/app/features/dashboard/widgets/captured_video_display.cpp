/*
 * Plays a local recording by taking frames from a video sink and painting them here, beneath real
 * button widgets. setVideoPath tears down the old player and starts a load that finishes later;
 * the first loaded status sets initialized_ and pauses the player on its first frame. sync derives
 * visibility, icons, texts and positions from initialized_, playing_ and the video size, so code
 * that changes one of these must call it. release brings everything back to the loading state.
 */
#include "features/dashboard/widgets/captured_video_display.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "core/widgets/material_icons.h"
#include "features/dashboard/notices/progress_spinner.h"

#include <QAbstractButton>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QEvent>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace kestrum::app {

namespace {

// A round, translucent button that reads on any picture.
class VideoControlButton final : public QAbstractButton {
public:
    VideoControlButton(int diameter, QWidget* parent) : QAbstractButton(parent), diameter_(diameter)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(diameter, diameter);
    }
    void setIcon(MaterialIcon icon)
    {
        icon_ = icon;
        update();
    }
    MaterialIcon materialIcon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of one keeps the smoothed edge of the circle inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, isDown() ? 170 : underMouse() ? 150 : 120));
        p.drawEllipse(box);
        // The icon takes five eighths of the diameter in whole numbers: 40 for the 64 button and
        // 22 for the 36 one.
        paintMaterialIcon(p, box, icon_, diameter_ * 5 / 8, Qt::white);
        if (hasFocus()) {
            p.setPen(QPen(ThemeData::of(this).primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The shade depends on underMouse, so entering and leaving must each trigger a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    int diameter_;
    MaterialIcon icon_ = MaterialIcon::playArrow;
};

// The class keeps its buttons as QAbstractButton because the concrete type is local to this
// namespace. The cast is unchecked and valid just for the two buttons made in the constructor.
VideoControlButton* asControl(QAbstractButton* button) { return static_cast<VideoControlButton*>(button); }

}  // namespace

CapturedVideoDisplay::CapturedVideoDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CapturedVideoDisplay"));
    spinner_ = new ProgressSpinner(32, this);
    bigPlay_ = new VideoControlButton(kPlayButtonSize, this);
    bigPlay_->setObjectName(QStringLiteral("VideoPlayOverlayButton"));
    control_ = new VideoControlButton(36, this);
    control_->setObjectName(QStringLiteral("VideoPlayPauseButton"));
    connect(bigPlay_, &QAbstractButton::clicked, this, &CapturedVideoDisplay::togglePlayback);
    connect(control_, &QAbstractButton::clicked, this, &CapturedVideoDisplay::togglePlayback);
    sync();
}

// The child widgets are still alive here, as the QWidget base deletes them later, so the sync
// inside release can use them.
CapturedVideoDisplay::~CapturedVideoDisplay() { release(); }

QAbstractButton* CapturedVideoDisplay::playOverlayButton() const { return bigPlay_; }
QAbstractButton* CapturedVideoDisplay::controlButton() const { return control_; }

void CapturedVideoDisplay::setVideoPath(const QString& path)
{
    // The same path is ignored while a player exists, so a file rewritten under an unchanged path
    // is not loaded again.
    if (path == path_ && player_)
        return;
    release();
    path_ = path;
    load();
}

void CapturedVideoDisplay::load()
{
    player_ = std::make_unique<QMediaPlayer>();
    sink_ = std::make_unique<QVideoSink>();
    // Sound only where there is somewhere to play it: without an output the
    // player would not load the file at all.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        // The player is the parent of the audio output, so resetting the player deletes both.
        auto* audio = new QAudioOutput(player_.get());
        player_->setAudioOutput(audio);
    }
    player_->setVideoOutput(sink_.get());
    // The signals are connected before the source is set, so no status or frame of the new file is
    // missed.
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &CapturedVideoDisplay::onFrame);
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                            status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
        // These statuses can come again during playback; the flag lets just the first one count as
        // the end of loading.
        if (loaded && !initialized_) {
            initialized_ = true;
            qInfo().noquote() << QStringLiteral("CapturedVideoDisplay: Loaded ") + path_;
            // Paused rather than stopped: a paused player shows its first frame.
            if (player_->playbackState() == QMediaPlayer::StoppedState)
                player_->pause();
            sync();
            emit initializedChanged(true);
        }
    });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        qWarning().noquote() << QStringLiteral("Error initializing video: ") + text;
    });
    player_->setSource(QUrl::fromLocalFile(path_));
}

void CapturedVideoDisplay::release()
{
    if (player_) {
        // Disconnecting comes before stopping, so signals sent by stop cannot reach this view
        // halfway through the teardown.
        player_->disconnect(this);
        player_->stop();
    }
    if (sink_)
        sink_->disconnect(this);
    // The player goes before the sink because it still refers to the sink as its video output.
    player_.reset();
    sink_.reset();
    frame_ = QImage();
    videoSize_ = QSize();
    // The signal goes out last, and only if a video had been loaded, so listeners see the reset
    // state. When the path is being replaced, they still read the old path at that moment.
    const bool wasInitialized = initialized_;
    initialized_ = false;
    playing_ = false;
    sync();
    if (wasInitialized)
        emit initializedChanged(false);
}

void CapturedVideoDisplay::togglePlayback()
{
    if (!player_)
        return;
    if (playing_)
        player_->pause();
    else
        player_->play();
    // This records what the user asked for. No player signal changes it, which is why the icon
    // stays as it is when playback reaches the end.
    playing_ = !playing_;
    sync();
}

void CapturedVideoDisplay::onFrame(const QVideoFrame& frame)
{
    const QImage image = frame.toImage();
    // A frame without a picture is dropped, so the last picture stays on screen.
    if (image.isNull())
        return;
    frame_ = image;
    // The first frame reveals the real aspect ratio, which moves the box and with it the buttons.
    if (videoSize_ != image.size()) {
        videoSize_ = image.size();
        sync();
    }
    update();
    emit frameShown();
}

// Unlike the image views, this one also scales up. In a 1000x700 view inside a 1000x800 window, a
// 1600x800 video becomes 800x400 at (100, 150), while an 800x1600 one hits the height limit and
// becomes 280x560.
QRect CapturedVideoDisplay::videoRect() const
{
    if (!initialized_)
        return {};
    const QSize windowSize = window()->size();
    const double maxWidth = std::min<double>(windowSize.width() * kMaxWidthShare, width());
    const double maxHeight = std::min<double>(windowSize.height() * kMaxHeightShare, height());
    // Until a frame has given the size, the box assumes 16:9.
    const double aspect = videoSize_.isValid() && videoSize_.height() > 0
                            ? double(videoSize_.width()) / videoSize_.height()
                            : 16.0 / 9.0;
    double w = maxWidth;
    double h = w / aspect;
    if (h > maxHeight) {
        h = maxHeight;
        w = h * aspect;
    }
    const int iw = std::max(1, int(w));
    const int ih = std::max(1, int(h));
    return QRect((width() - iw) / 2, (height() - ih) / 2, iw, ih);
}

void CapturedVideoDisplay::sync()
{
    const Localization texts = Localization::of(this);
    spinner_->setVisible(!initialized_);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    bigPlay_->setVisible(initialized_ && !playing_);
    control_->setVisible(initialized_);
    asControl(control_)->setIcon(playing_ ? MaterialIcon::pause : MaterialIcon::playArrow);
    bigPlay_->setToolTip(texts.translate(l10n::play));
    control_->setToolTip(texts.translate(playing_ ? l10n::pause : l10n::play));
    bigPlay_->setAccessibleName(bigPlay_->toolTip());
    control_->setAccessibleName(control_->toolTip());
    const QRect box = videoRect();
    if (!box.isEmpty()) {
        // QRect::center lies half a pixel up and left for even sizes, so 1 is added back. A box
        // from x 100 with width 800 has its centre at 499, which puts the 64 wide button at 468,
        // exactly in the middle.
        bigPlay_->move(box.center().x() - bigPlay_->width() / 2 + 1, box.center().y() - bigPlay_->height() / 2 + 1);
        // QRect::bottom is the last row inside the box, so adding 1 gives the true edge. For a box
        // from y 150 with height 400 that is 550, and the button sits at 498.
        control_->move(box.center().x() - control_->width() / 2 + 1,
                       box.bottom() + 1 - kControlBottomGap - control_->height());
    }
    update();
}

void CapturedVideoDisplay::paintEvent(QPaintEvent*)
{
    const QRect box = videoRect();
    if (box.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box is black until the first frame arrives.
    p.fillRect(box, Qt::black);
    if (!frame_.isNull())
        p.drawImage(box, frame_);
}

void CapturedVideoDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync();
}

void CapturedVideoDisplay::changeEvent(QEvent* event)
{
    // A new parent can mean a new window, whose size limits the video box; a new language changes
    // the tool tips.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        sync();
    QWidget::changeEvent(event);
}

}  // namespace kestrum::app
