/*
 * Plays a recording through a media player that delivers its frames to a video sink, and paints
 * those frames above a row of controls. setVideoPath tears down the old player and loads a new
 * one, whose signals then set the loaded state, the seek range and the position. sync brings
 * icons, texts, visibility and layout in line with that state, and runs again after loading,
 * playing, pausing, resizing and release. A seek by the user goes from the bar to the player,
 * while the player's progress returns to the bar with the bar's signals blocked.
 */
#include "features/dashboard/widgets/captured_video_display.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "core/widgets/material_icons.h"
#include "features/dashboard/notices/progress_spinner.h"
#include "features/dashboard/toolbar/toolbar_contents.h"

#include <QAbstractButton>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <limits>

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
        // One pixel in on each side keeps the smoothed edge and the focus ring inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        // Pressed is tested before hovered, because a pressed button is usually under the pointer
        // as well.
        p.setBrush(QColor(0, 0, 0, isDown() ? 170 : underMouse() ? 150 : 120));
        p.drawEllipse(box);
        paintMaterialIcon(p, box, icon_, diameter_ * 5 / 8, Qt::white);
        if (hasFocus()) {
            p.setPen(QPen(ThemeData::of(this).primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The fill depends on underMouse, so entering and leaving each ask for a repaint.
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

// The header knows the control only as a QAbstractButton. The cast is unchecked and holds only for
// control_, which the constructor makes as a VideoControlButton.
VideoControlButton* asControl(QAbstractButton* button) { return static_cast<VideoControlButton*>(button); }

// "1:05", as the stop button counts a recording.
QString timeText(qint64 ms) { return elapsedTimeText(int(std::max<qint64>(0, ms) / 1000)); }

// The length rounded, so that a recording of 2.96 seconds reads "0:03".
QString lengthText(qint64 ms) { return elapsedTimeText(int((std::max<qint64>(0, ms) + 500) / 1000)); }

}  // namespace

CapturedVideoDisplay::CapturedVideoDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CapturedVideoDisplay"));
    spinner_ = new ProgressSpinner(32, this);
    control_ = new VideoControlButton(kControlSize, this);
    control_->setObjectName(QStringLiteral("VideoPlayPauseButton"));
    connect(control_, &QAbstractButton::clicked, this, &CapturedVideoDisplay::togglePlayback);

    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("VideoPosition"));
    position_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    duration_ = new QLabel(this);
    duration_->setObjectName(QStringLiteral("VideoDuration"));
    duration_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("VideoSeekBar"));
    seek_->setFocusPolicy(Qt::StrongFocus);
    seek_->setRange(0, 0);
    seek_->setCursor(Qt::PointingHandCursor);
    // The filter sees the bar's key presses before the slider does, which lets eventFilter take
    // Space.
    seek_->installEventFilter(this);
    // Dragging, clicking and the keys all move the player with the bar; the
    // bar following the player is done with its signals blocked.
    connect(seek_, &QSlider::valueChanged, this, [this](int value) {
        if (!player_)
            return;
        // Once the user moves the bar, playback no longer counts as ended: position reports are
        // followed again, and play continues from the chosen place instead of starting over.
        ended_ = false;
        player_->setPosition(value);
        showPosition(value);
    });
    sync();
}

// release still needs the slider and the labels, which Qt deletes only later, in the base class
// destructor.
CapturedVideoDisplay::~CapturedVideoDisplay() { release(); }

QAbstractButton* CapturedVideoDisplay::controlButton() const { return control_; }

void CapturedVideoDisplay::setVideoPath(const QString& path)
{
    // The test of player_ lets a path equal to path_ load when there is no player yet.
    if (path == path_ && player_)
        return;
    // Done before path_ changes, so a listener told that the old video has gone still reads the
    // old path.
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
        // Owned by the player, so it goes when release resets the player.
        auto* audio = new QAudioOutput(player_.get());
        player_->setAudioOutput(audio);
    }
    player_->setVideoOutput(sink_.get());
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &CapturedVideoDisplay::onFrame);
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // Players may report buffering or even the end without a separate loaded status, so each
        // of these counts as loaded. initialized_ makes the block below run once per file.
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                            status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
        if (loaded && !initialized_) {
            // Set before sync and the signal, since sync shows the controls and videoRect gives a
            // box only when it is true.
            initialized_ = true;
            qInfo().noquote() << QStringLiteral("CapturedVideoDisplay: Loaded ") + path_;
            // Paused rather than stopped: a paused player shows its first frame.
            if (player_->playbackState() == QMediaPlayer::StoppedState)
                player_->pause();
            sync();
            emit initializedChanged(true);
        }
        if (status == QMediaPlayer::EndOfMedia && playing_) {
            // Played to the end: the button offers to play again, from the start.
            playing_ = false;
            // From here on positionChanged is ignored, so a late report cannot pull the bar or the
            // time back from the end.
            ended_ = true;
            showPosition(player_->duration());
            sync();
        }
    });
    connect(player_.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // A new range can clamp the bar's value, and without the blocker that change would seek
        // the player.
        const QSignalBlocker quiet(seek_);
        // The slider counts in int while the player counts in qint64, so a longer duration is
        // capped instead of wrapping.
        seek_->setRange(0, int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
        // A twentieth of the length per arrow key, within sensible bounds.
        seek_->setSingleStep(int(std::clamp<qint64>(ms / 20, 100, 5000)));
        // A one-minute video steps 3000 ms per arrow key and 15000 ms per page. One second would
        // give 50 ms, so the lower bound makes it 100 ms and 500 ms.
        seek_->setPageStep(seek_->singleStep() * 5);
        sync();
    });
    connect(player_.get(), &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the handle is held, the bar follows the user and not the player.
        if (seek_->isSliderDown() || ended_)
            return;
        const QSignalBlocker quiet(seek_);
        seek_->setValue(int(ms));
        showPosition(ms);
    });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        qWarning().noquote() << QStringLiteral("Error initializing video: ") + text;
    });
    // The source is set last, with the outputs and connections in place, so that no early status
    // or duration report is missed.
    player_->setSource(QUrl::fromLocalFile(path_));
}

void CapturedVideoDisplay::release()
{
    if (player_) {
        // Disconnected before stop, because the changes that stop reports would otherwise run the
        // handlers on a view being torn down.
        player_->disconnect(this);
        player_->stop();
    }
    if (sink_)
        sink_->disconnect(this);
    // The player goes before the sink, as it holds a plain pointer to it.
    player_.reset();
    sink_.reset();
    frame_ = QImage();
    videoSize_ = QSize();
    const bool wasInitialized = initialized_;
    initialized_ = false;
    playing_ = false;
    ended_ = false;
    {
        const QSignalBlocker quiet(seek_);
        seek_->setRange(0, 0);
    }
    sync();
    // Sent only if this video had been announced as loaded, and only after the state is reset, so
    // listeners find the view already empty.
    if (wasInitialized)
        emit initializedChanged(false);
}

void CapturedVideoDisplay::togglePlayback()
{
    if (!player_)
        return;
    if (playing_) {
        player_->pause();
    } else {
        const qint64 length = player_->duration();
        // The position test covers a bar dragged to the end while paused. An unknown length is 0,
        // and without the check on it every position would count as the end.
        if (ended_ || (length > 0 && player_->position() >= length)) {
            ended_ = false;
            player_->setPosition(0);
            // The player has already been sent to 0, so the bar follows silently instead of
            // seeking a second time.
            const QSignalBlocker quiet(seek_);
            seek_->setValue(0);
            showPosition(0);
        }
        player_->play();
    }
    // playing_ records what was asked for, not what the player reports; the status handler clears
    // it when the end is reached.
    playing_ = !playing_;
    sync();
}

void CapturedVideoDisplay::onFrame(const QVideoFrame& frame)
{
    const QImage image = frame.toImage();
    // A frame that cannot be converted is dropped, and the last good picture stays.
    if (image.isNull())
        return;
    frame_ = image;
    // Only a new size needs a new layout, as when the first frame replaces the 16:9 placeholder;
    // other frames just repaint.
    if (videoSize_ != image.size()) {
        videoSize_ = image.size();
        sync();
    }
    update();
    emit frameShown();
}

QSize CapturedVideoDisplay::naturalSize() const
{
    if (!videoSize_.isValid())
        return {};
    // Pixel for pixel on the screen, also where a logical pixel is several.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5, a 1920x1080 video is 1280x720 here.
    return QSize(qRound(videoSize_.width() / ratio), qRound(videoSize_.height() / ratio));
}

QRect CapturedVideoDisplay::videoRect() const
{
    if (!initialized_)
        return {};
    const QSize windowSize = window()->size();
    // The box must fit both the window's shares and this view, less 48 pixels of height for the
    // controls and their gap.
    const double maxWidth = std::min<double>(windowSize.width() * kMaxWidthShare, width());
    const double maxHeight =
        std::min<double>(windowSize.height() * kMaxHeightShare, height() - kControlSize - kControlsGap);
    if (maxWidth < 1 || maxHeight < 1)
        return {};
    // Until the first frame tells the size, the largest 16:9 box.
    const QSize natural = naturalSize();
    const double w0 = natural.isValid() ? natural.width() : maxWidth;
    const double h0 = natural.isValid() ? natural.height() : maxWidth * 9.0 / 16.0;
    // In a 1000x700 view of a 1000x800 window the limits are 800x560. A natural size of 1600x900
    // gives min(1, 0.5, 0.62), so the box is 800x450. With the controls the block is 498 high,
    // which puts the box at (100, 101).
    const double scale = std::min({natural.isValid() ? 1.0 : 2.0, maxWidth / w0, maxHeight / h0});
    // Rounds to the nearest pixel with exact halves going down: 100.5 becomes 100. The lower limit
    // of 1 keeps the box from being empty.
    const int iw = std::max(1, int(w0 * scale + 0.5 - 1e-9));
    const int ih = std::max(1, int(h0 * scale + 0.5 - 1e-9));
    const int block = ih + kControlsGap + kControlSize;
    return QRect((width() - iw) / 2, (height() - block) / 2, iw, ih);
}

void CapturedVideoDisplay::showPosition(qint64 ms)
{
    const qint64 length = player_ ? player_->duration() : 0;
    // The time never reads past the length, and shows "0:00" while the length is unknown.
    position_->setText(timeText(std::min(ms, std::max<qint64>(length, 0))));
    duration_->setText(lengthText(length));
    seek_->setAccessibleDescription(position_->text() + QStringLiteral(" / ") + duration_->text());
}

void CapturedVideoDisplay::sync()
{
    // Language and theme are read afresh on each call, so changeEvent has only to call sync.
    const Localization texts = Localization::of(this);
    const ThemeData theme = ThemeData::of(this);
    spinner_->setVisible(!initialized_);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    for (QWidget* w : std::initializer_list<QWidget*>{control_, position_, seek_, duration_})
        w->setVisible(initialized_);
    asControl(control_)->setIcon(playing_ ? MaterialIcon::pause : MaterialIcon::playArrow);
    control_->setToolTip(texts.translate(playing_ ? l10n::pause : l10n::play));
    control_->setAccessibleName(control_->toolTip());
    seek_->setAccessibleName(texts.translate(l10n::videoPosition));
    for (QLabel* label : {position_, duration_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.textLarge);
        label->setPalette(palette);
    }
    // After the end the full length is shown, whatever position the player reports.
    showPosition(player_ ? (ended_ ? player_->duration() : player_->position()) : 0);

    // The row of controls under the picture, at least wide enough to seek in.
    const QRect box = videoRect();
    if (!box.isEmpty()) {
        // The row may be wider than the picture: a box 180 wide in a view of 800 gets a row of 320
        // starting at 240, centred like the box.
        const int rowWidth = std::min(width(), std::max(box.width(), kMinControlsWidth));
        const int left = (width() - rowWidth) / 2;
        // QRect's bottom is the last row inside the box, hence the extra 1.
        const int top = box.bottom() + 1 + kControlsGap;
        // A width fixed by "00:00" keeps the seek bar from shifting as the digits change.
        const int timeWidth = position_->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8;
        control_->move(left, top);
        position_->setGeometry(left + kControlSize + 4, top, timeWidth, kControlSize);
        duration_->setGeometry(left + rowWidth - timeWidth, top, timeWidth, kControlSize);
        // right() is the last column inside the label, so 9 leaves a gap of 8, the same as before
        // the duration.
        const int seekLeft = position_->geometry().right() + 9;
        seek_->setGeometry(seekLeft, top, std::max(0, duration_->x() - 8 - seekLeft), kControlSize);
    }
    update();
}

bool CapturedVideoDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // Space plays and pauses from the seek bar too, as media players do.
    if (watched == seek_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        togglePlayback();
        // The event ends here; passed on, it could reach keyPressEvent through the parent chain
        // and toggle a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CapturedVideoDisplay::keyPressEvent(QKeyEvent* event)
{
    // While the video is loading, Space is left to the base class.
    if (event->key() == Qt::Key_Space && initialized_) {
        togglePlayback();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CapturedVideoDisplay::paintEvent(QPaintEvent*)
{
    const QRect box = videoRect();
    if (box.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The black box is what shows between loading and the first frame.
    p.fillRect(box, Qt::black);
    if (!frame_.isNull())
        p.drawImage(box, frame_);
}

void CapturedVideoDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The children are placed by hand, not by a Qt layout, so each resize has to position them
    // again.
    sync();
}

void CapturedVideoDisplay::changeEvent(QEvent* event)
{
    // A new parent can mean another window, whose size limits videoRect.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::PaletteChange)
        sync();
    QWidget::changeEvent(event);
}

}  // namespace kestrum::app
