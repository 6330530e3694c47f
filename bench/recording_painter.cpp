/*
 * Paints test content into an X window about 60 times a second, from a thread of its own. The
 * constructor creates the window, prepares the pixmaps or the page and starts run() last; run()
 * then paints each frame with paintMoving or paintDesktop, or holds still and keeps a grab of the
 * window. While the thread runs, callers share only the atomics holdFrom_, stop_ and painted_ with
 * it, and still_ under stillMutex_. The X connection belongs to the thread until the destructor
 * has joined it.
 */
#include "recording_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kestrum::bench {

namespace {

using namespace std::chrono_literals;

// Twelve words, the number passed to random.bounded(12) in both places that pick one.
const char* const kWords[] = {"capture", "frame",    "encoder", "display", "window", "region",
                              "kestrum", "timestamp", "fragment", "sound",  "pixel",  "queue"};

// Measuring and drawing have to use the same font, or the caret and the line ends would not fit
// the text.
QFont textFont()
{
    return QFont(QStringLiteral("Inter"), 11);
}

// A page of a document: dark text on white, in paragraphs, within margins.
QImage documentPage(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setFont(textFont());
    p.setPen(QColor(0x20, 0x20, 0x20));
    const QFontMetrics metrics(p.font());
    // A fixed seed, so that each run draws the same sequence of words.
    QRandomGenerator random(7);
    const int right = size.width() - 120;
    int lineInParagraph = 0;
    // Text fills the upper two thirds and leaves the rest for typing. At a height of 1080 the last
    // baseline is 716, and typing starts at 764.
    for (int y = 100; y < size.height() * 2 / 3; y += 22) {
        // After six lines one step stays empty: baselines 100 to 210 are drawn, 232 is skipped and
        // 254 begins the next paragraph.
        if (lineInParagraph == 6) {
            lineInParagraph = 0;
            continue;
        }
        QString line;
        for (;;) {
            const QString word = QString::fromLatin1(kWords[random.bounded(12)]) + QLatin1Char(' ');
            if (120 + metrics.horizontalAdvance(line + word) > right)
                break;
            line += word;
        }
        p.drawText(120, y, line);
        ++lineInParagraph;
    }
    return page;
}

}  // namespace

const char* name(Content c)
{
    switch (c) {
    case Content::MovingBox: return "moving box";
    case Content::ScrollingText: return "scrolling text";
    case Content::Noise: return "noise";
    case Content::Desktop: return "desktop";
    }
    return "";
}

// The largest time value stands for no hold, as the clock does not get there.
ContentPainter::ContentPainter(Content content, QRect rect)
    : content_(content), rect_(rect), holdFrom_(std::numeric_limits<Clock::rep>::max())
{
    c_ = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    depth_ = screen->root_depth;
    window_ = xcb_generate_id(c_);
    // In the order of the mask's bits, as X requires: the back pixel, then override-redirect,
    // which keeps the window manager from placing or framing the window.
    const uint32_t values[] = {0x303030u, 1u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    gc_ = xcb_generate_id(c_);
    uint32_t white = 0xffffffu;
    xcb_create_gc(c_, gc_, window_, XCB_GC_FOREGROUND, &white);
    background_ = xcb_generate_id(c_);
    uint32_t grey = 0x303030u;
    xcb_create_gc(c_, background_, window_, XCB_GC_FOREGROUND, &grey);
    if (content == Content::ScrollingText) {
        // Twice the window's height, so that a full window of rows can be copied from any scroll
        // offset below that height.
        QImage text(rect.width(), rect.height() * 2, QImage::Format_RGB32);
        text.fill(Qt::white);
        QPainter p(&text);
        p.setFont(textFont());
        p.setPen(Qt::black);
        QRandomGenerator random(3);
        for (int y = 16; y < text.height(); y += 18) {
            QString line;
            // Reckons 7 pixels a character: a width of 1920 takes at least 275 characters, and
            // what runs over the edge is clipped.
            while (line.size() * 7 < rect.width())
                line += QString::fromLatin1(kWords[random.bounded(12)]) + QLatin1Char(' ');
            p.drawText(8, y, line);
        }
        p.end();
        pixmaps_.push_back(upload(text));
    } else if (content == Content::Noise) {
        QRandomGenerator random(5);
        // Four pictures made beforehand let the noise change every frame without sending some 8 MB
        // each time at 1920x1080.
        for (int i = 0; i < 4; ++i) {
            QImage noise(rect.size(), QImage::Format_RGB32);
            // Four bytes a pixel leave no padding between rows, so the whole buffer can be filled
            // as one run of 32-bit values.
            random.fillRange(reinterpret_cast<quint32*>(noise.bits()), noise.sizeInBytes() / 4);
            pixmaps_.push_back(upload(noise));
        }
    } else if (content == Content::Desktop) {
        page_ = documentPage(rect.size());
        // Typing goes on below the last paragraph.
        caret_ = QPoint(120, rect.height() * 2 / 3 + 44);
    }
    xcb_map_window(c_, window_);
    xcb_flush(c_);
    // Has to come last: run() uses the window, the contexts and the content prepared above.
    thread_ = std::thread([this] { run(); });
}

// The join comes before any release, since a frame in progress still uses the pixmaps and the
// connection. Disconnecting also lets the server free the two graphics contexts.
ContentPainter::~ContentPainter()
{
    stop_ = true;
    thread_.join();
    for (auto p : pixmaps_)
        xcb_free_pixmap(c_, p);
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
    xcb_disconnect(c_);
}

// painted_ grows only after the server has answered for a frame, and not during a hold. It is
// never reset, so once three frames are through, later calls return at once.
bool ContentPainter::waitUntilPainting() const
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (painted_.load() < 3) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Only stores the time; the painter compares it at the start of each pass, so a moment in the
// future works too.
void ContentPainter::holdStill(Clock::time_point from)
{
    holdFrom_ = from.time_since_epoch().count();
}

// The still picture stays until the painter's next pass clears it.
void ContentPainter::resume()
{
    holdFrom_ = std::numeric_limits<Clock::rep>::max();
}

QImage ContentPainter::stillPicture() const
{
    std::lock_guard lock(stillMutex_);
    return still_;
}

// Sent in bands of at most 200000 bytes, because an X request has a limited length: 1920 pixels
// are 7680 bytes a row, which makes 26 rows a band. The caller keeps the pixmap in pixmaps_ for
// the destructor to free.
xcb_pixmap_t ContentPainter::upload(const QImage& image)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, depth_, pixmap, window_, uint16_t(image.width()), uint16_t(image.height()));
    const int rows = std::max(1, 200000 / (image.width() * 4));
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, uint16_t(image.width()), uint16_t(n), 0, int16_t(y),
                      0, depth_, uint32_t(n * image.width() * 4), image.constScanLine(y));
    }
    return pixmap;
}

// Sends just `area` of image to the window, as an application redraws what changed.
void ContentPainter::putImage(const QImage& image, QRect area)
{
    // Clipped to the image, so an area wholly outside sends nothing.
    area &= image.rect();
    if (area.isEmpty())
        return;
    const QImage part = image.copy(area);
    const int rows = std::max(1, 200000 / (part.width() * 4));
    for (int y = 0; y < part.height(); y += rows) {
        const int n = std::min(rows, part.height() - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(part.width()), uint16_t(n),
                      int16_t(area.x()), int16_t(area.y() + y), 0, depth_, uint32_t(n * part.bytesPerLine()),
                      part.constScanLine(y));
    }
}

void ContentPainter::run()
{
    int frame = 0;
    bool held = false;
    auto next = Clock::now();
    // The whole page goes out once, and later passes send just the changes. All three timers are
    // due at once, so the first pass types, blinks and moves the pointer.
    if (content_ == Content::Desktop) {
        putImage(page_, page_.rect());
        nextBlink_ = nextKey_ = nextPointer_ = next;
    }
    while (!stop_) {
        const auto now = Clock::now();
        if (now.time_since_epoch().count() >= holdFrom_.load()) {
            if (!held) {
                // Grabbed once per hold and before taking the lock, so stillPicture() does not
                // wait for the server.
                QImage still = grabWindow();
                std::lock_guard lock(stillMutex_);
                still_ = std::move(still);
            }
            held = true;
        } else {
            // Dropped when painting resumes, so that no picture of an earlier hold is handed out.
            if (held) {
                std::lock_guard lock(stillMutex_);
                still_ = QImage();
            }
            held = false;
            if (content_ == Content::Desktop)
                paintDesktop(now);
            else
                paintMoving(frame);
            // Drawn once the server has answered.
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            // Stands still during a hold, so moving content goes on from where it stopped.
            ++frame;
            ++painted_;
        }
        // Counted from the previous deadline and not from now, so one slow frame does not shift
        // the later ones.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

void ContentPainter::paintMoving(int frame)
{
    const int w = rect_.width(), h = rect_.height();
    if (content_ == Content::MovingBox) {
        xcb_rectangle_t all{0, 0, uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(c_, window_, background_, 1, &all);
        // Each direction wraps by itself. With w = 1920, x stays within 0 to 1719, and frame 133
        // gives 1729 % 1720 = 9. The rect must be larger than 200 both ways.
        const int x = (frame * 13) % (w - 200), y = (frame * 7) % (h - 200);
        xcb_rectangle_t box{int16_t(x), int16_t(y), 200, 200};
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &box);
    } else if (content_ == Content::ScrollingText) {
        // For h = 1080 this runs 0, 6 and so on to 1074, and starts again at frame 180.
        const int offset = (frame * 6) % h;
        xcb_copy_area(c_, pixmaps_[0], window_, gc_, 0, int16_t(offset), 0, 0, uint16_t(w), uint16_t(h));
    } else {
        xcb_copy_area(c_, pixmaps_[size_t(frame) % pixmaps_.size()], window_, gc_, 0, 0, 0, 0, uint16_t(w),
                      uint16_t(h));
    }
}

// Someone writing: the caret turns on or off twice a second, three characters
// typed a second, the pointer moved every two seconds; only what changed is drawn.
void ContentPainter::paintDesktop(Clock::time_point now)
{
    static constexpr char kSentence[] = "The recording keeps what the screen showed, frame by frame. ";
    const QFontMetrics metrics(textFont());
    // Reads caret_ at each call, so it gives the old place before a move and the new one after.
    // caret_ lies on the baseline, hence the ascent.
    const auto caretRect = [&] { return QRect(caret_.x(), caret_.y() - metrics.ascent(), 2, metrics.height()); };
    QRect changed;
    // One key a pass at most: after a hold the overdue keys follow one per frame until the timer
    // has caught up.
    if (now >= nextKey_) {
        nextKey_ += 333ms;
        // The - 1 leaves out the string's closing NUL, and the sentence repeats.
        const QChar key = QLatin1Char(kSentence[typed_++ % (sizeof kSentence - 1)]);
        QPainter p(&page_);
        // The old caret is wiped before caret_ moves, or it would stay behind on the page.
        p.fillRect(caretRect(), Qt::white);
        changed |= caretRect();
        // At the right margin the caret goes 22 down, or back to the first typing line near the
        // bottom. With a height of 1080 the lines run from 764 to 1028, since 1050 is past the
        // limit of 1040.
        if (caret_.x() + metrics.horizontalAdvance(key) > page_.width() - 120)
            caret_ = QPoint(120, caret_.y() + 22 < page_.height() - 40 ? caret_.y() + 22 : page_.height() * 2 / 3 + 44);
        p.setFont(textFont());
        p.setPen(QColor(0x20, 0x20, 0x20));
        const QRect glyph(caret_.x(), caret_.y() - metrics.ascent(), metrics.horizontalAdvance(key), metrics.height());
        // Clears what an earlier round of typing left in this place.
        p.fillRect(glyph, Qt::white);
        p.drawText(caret_, QString(key));
        changed |= glyph;
        caret_.rx() += metrics.horizontalAdvance(key);
        if (caretShown_)
            p.fillRect(caretRect(), QColor(0x20, 0x20, 0x20));
        changed |= caretRect();
    }
    if (now >= nextBlink_) {
        nextBlink_ += 500ms;
        caretShown_ = !caretShown_;
        QPainter(&page_).fillRect(caretRect(), caretShown_ ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        changed |= caretRect();
    }
    // A bounding rectangle of all changes, so a wrap to the next line sends nearly the full width.
    if (!changed.isEmpty())
        putImage(page_, changed);
    // The warp is relative to the root window, hence rect_'s offset. It changes nothing on the
    // page.
    if (now >= nextPointer_) {
        nextPointer_ += 2s;
        const int x = rect_.x() + QRandomGenerator::global()->bounded(rect_.width());
        const int y = rect_.y() + QRandomGenerator::global()->bounded(rect_.height());
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, int16_t(x), int16_t(y));
    }
}

// Reads the window back in bands of up to 4 MiB: 546 rows at a width of 1920, so 1080 rows take
// two requests. One failed request makes the whole result null.
QImage ContentPainter::grabWindow()
{
    QImage picture(rect_.size(), QImage::Format_RGB32);
    const int rows = std::max(1, (4 << 20) / (rect_.width() * 4));
    for (int y = 0; y < rect_.height(); y += rows) {
        const int n = std::min(rows, rect_.height() - y);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, int16_t(y), uint16_t(rect_.width()), uint16_t(n),
                          ~0u),
            nullptr);
        if (!reply)
            return QImage();
        const uint8_t* data = xcb_get_image_data(reply);
        // Worked out from the reply, as the server may pad its rows; copying row by row keeps the
        // two layouts apart.
        const int stride = xcb_get_image_data_length(reply) / n;
        for (int row = 0; row < n; ++row)
            std::copy_n(data + row * stride, rect_.width() * 4, picture.scanLine(y + row));
        std::free(reply);
    }
    return picture;
}

}  // namespace kestrum::bench
