/*
 * Shows notices one at a time at the bottom centre of the parent widget. showNotice queues a
 * notice; advance takes the next one, fills the label and button, places the bar and starts the
 * timer, whose timeout calls advance again until the queue is empty and the bar hides. current_
 * holds a notice exactly while one is on show, and the button, resizing and painting all depend on
 * it. currentChanged is emitted after each change. Like other widgets, it must be used on the GUI
 * thread.
 */
#include "features/dashboard/notices/notice_bar.h"

#include "features/dashboard/notices/progress_spinner.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestrum::app {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

QColor backgroundFor(NoticeKind kind)
{
    // There is no default label, so the compiler can warn when a kind is added without a colour;
    // info takes the grey below.
    switch (kind) {
    case NoticeKind::success:
        return QColor(0xFF16A34A);
    case NoticeKind::failure:
        return QColor(0xFFDC2626);
    case NoticeKind::warning:
        return QColor(0xFFEA580C);
    case NoticeKind::info:
        break;
    }
    return QColor(0xFF374151);
}

QString nameOf(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::success:
        return QStringLiteral("success");
    case NoticeKind::failure:
        return QStringLiteral("failure");
    case NoticeKind::warning:
        return QStringLiteral("warning");
    case NoticeKind::info:
        break;
    }
    return QStringLiteral("info");
}

// A long path has no spaces to wrap at: an invisible break opportunity after
// each separator, and within any long run of other characters, lets it wrap
// across lines instead of running off the notice.
QString breakablePaths(const QString& text)
{
    static constexpr QChar kBreak(0x200B);
    static constexpr int kLongestRun = 16;
    QString shown;
    // An estimate of one break for every eight characters; the string still grows if there are
    // more.
    shown.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        shown += c;
        // Not after a dot: an extension stays with its name.
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('_') || c == QLatin1Char('-');
        run = c.isSpace() ? 0 : run + 1;
        // A run of 40 letters gets breaks after the 16th and the 32nd, and the last 8 stay
        // together. In "/videos/recording_1.mp4" they follow both slashes and the underscore, each
        // of which starts the count again.
        if (separator || run >= kLongestRun) {
            shown += kBreak;
            run = 0;
        }
    }
    return shown;
}

}  // namespace

NoticeBar::NoticeBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NoticeBar"));
    // paintEvent fills only a rounded rectangle, so the corners must let the window behind show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    spinner_ = new ProgressSpinner(18, this);
    spinner_->hide();
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("NoticeText"));
    // Messages can contain paths and error texts; as plain text, a "<" in them is shown and not
    // read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    linkButton_ = new QPushButton(this);
    linkButton_->setObjectName(QStringLiteral("NoticeLink"));
    linkButton_->setCursor(Qt::PointingHandCursor);
    // White on every notice colour, with a ring that shows keyboard focus.
    linkButton_->setStyleSheet(QStringLiteral(
        "QPushButton#NoticeLink { color: white; background: rgba(255,255,255,0.16); border: 1px solid "
        "rgba(255,255,255,0.6); border-radius: 6px; padding: 4px 10px; }"
        "QPushButton#NoticeLink:hover { background: rgba(255,255,255,0.28); }"
        "QPushButton#NoticeLink:focus { border: 2px solid white; }"));
    linkButton_->hide();
    connect(linkButton_, &QPushButton::clicked, this, [this] {
        // A link wins when a notice has both. Opening it leaves the notice up until its time runs
        // out, while an action dismisses the notice.
        if (current_ && current_->link) {
            QDesktopServices::openUrl(current_->link->target);
        } else if (current_ && current_->action && current_->action->run) {
            // The action may show a notice of its own: this one goes first.
            const auto run = current_->action->run;
            // advance() replaces or clears current_, and the stored function goes with it; run is
            // a copy for that reason.
            advance();
            run();
        }
    });
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 1);
    layout->addWidget(linkButton_, 0, Qt::AlignVCenter);

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NoticeBar::advance);
    // The bar is in no layout of the parent, so it has to watch for resizes itself. The parent
    // must not be null.
    parent->installEventFilter(this);
    hide();
}

NoticeBar* NoticeBar::of(const QWidget* context)
{
    // The search starts at the context itself and stops at the nearest scope, even if that one has
    // no bar. A null context gives null.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (const auto* scope = dynamic_cast<const NoticeScope*>(w))
            return scope->noticeBar();
    }
    return nullptr;
}

void NoticeBar::showNotice(Notice notice)
{
    queue_.push_back(std::move(notice));
    // Only an idle bar starts here; otherwise the timer gets to the new notice. Of two standard
    // notices sent together, the second appears after four seconds.
    if (!current_)
        advance();
}

void NoticeBar::removeAll()
{
    queue_.clear();
    // A timeout still pending would run advance on the empty bar and emit currentChanged once
    // more.
    timer_.stop();
    if (current_) {
        current_.reset();
        hide();
        emit currentChanged();
    }
}

void NoticeBar::advance()
{
    if (queue_.empty()) {
        current_.reset();
        hide();
        emit currentChanged();
        return;
    }
    // Set before the widgets are touched, because placing and painting the bar read it.
    current_ = std::move(queue_.front());
    queue_.pop_front();
    // What was shown, for whoever follows the application from outside.
    qDebug().noquote() << QStringLiteral("NoticeBar: %1 notice: %2").arg(nameOf(current_->kind), current_->text);
    label_->setText(breakablePaths(current_->text));
    // Assistive tools get the original text, without the invisible breaks inserted for wrapping.
    label_->setAccessibleName(current_->text);
    spinner_->setVisible(current_->showsSpinner);
    linkButton_->setVisible(current_->link.has_value() || current_->action.has_value());
    if (current_->link) {
        linkButton_->setText(current_->link->label);
        linkButton_->setAccessibleName(current_->link->label);
    } else if (current_->action) {
        linkButton_->setText(current_->action->label);
        linkButton_->setAccessibleName(current_->action->label);
    }
    // Only now are the text and the visible parts settled, and the height depends on them.
    place();
    show();
    raise();
    update();
    // Restarts a timer that is still running, so a notice brought up early by a pressed action
    // gets its full time.
    timer_.start(current_->duration);
    emit currentChanged();
}

void NoticeBar::place()
{
    const QWidget* host = parentWidget();
    // A parent 1000 wide gives a bar of 560 at x = 220; one 400 wide gives 368, which leaves 16 on
    // each side.
    const int width = qMin(kMaxWidth, host->width() - 2 * kMargin);
    // As tall as its text, so that no line is cut off, however long a path wraps.
    const int height = qMax(heightForWidth(width), sizeHint().height());
    setGeometry((host->width() - width) / 2, host->height() - height - kMargin, width, qMax(height, 0));
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden bar needs no placing, since advance does it before showing. The event is passed on
    // so that the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && current_)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeBar::paintEvent(QPaintEvent*)
{
    if (!current_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundFor(current_->kind));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace kestrum::app
