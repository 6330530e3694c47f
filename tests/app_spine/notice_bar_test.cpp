/*
 * Drives a notice bar inside a window of 800 by 600 and checks its queue, its timing, its growth
 * with the text and its link button. A notice is shown at once when none is current and waits in
 * the queue otherwise. The first test records the order through currentChanged while waitUntil
 * lets the timers run, and the others read the bar straight after their calls. The host offers its
 * bar through NoticeScope, which is how NoticeBar::of finds it from a widget inside.
 */
#include "features/dashboard/notices/notice_bar.h"
#include "support/qt_wait.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::app;
using namespace std::chrono_literals;

namespace {

// Stands in for the desktop's file manager.
class Opener : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

class Host : public QWidget, public NoticeScope {
public:
    // The QWidget base is built before the bar, so it can serve as the bar's parent, which later
    // deletes it. The resize comes after that, so the bar has to follow its parent's size.
    Host() : bar(new NoticeBar(this)) { resize(800, 600); }
    NoticeBar* noticeBar() const override { return bar; }
    NoticeBar* bar;
};

}  // namespace

TEST(NoticeBar, ShowsNoticesOneAtATimeForTheirDurations)
{
    Host host;
    host.show();
    NoticeBar& bar = *host.bar;
    EXPECT_FALSE(bar.isVisible());
    QStringList shown;
    QElapsedTimer clock;
    qint64 firstReplacedAfterMs = -1;
    // A dash records the moment when no notice is left, so the list shows the end of the queue
    // too. The clock is read at the second entry, which is when "first" gives way.
    QObject::connect(&bar, &NoticeBar::currentChanged, [&] {
        shown << (bar.current() ? bar.current()->text : "-");
        if (firstReplacedAfterMs < 0 && shown.size() == 2)
            firstReplacedAfterMs = clock.elapsed();
    });

    // Started before the first notice is shown, so the measured time cannot come out shorter than
    // its stay on the screen.
    clock.start();
    bar.showNotice({"first", NoticeKind::success, 400ms});
    bar.showNotice({"second", NoticeKind::failure, 30ms});
    bar.showNotice({"third", NoticeKind::warning, 30ms});
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.current()->text, "first");
    // Three notices went in, and the one on show is not counted as queued.
    EXPECT_EQ(bar.queuedCount(), 2);
    EXPECT_EQ(bar.findChild<QLabel*>("NoticeText")->text(), "first");
    // Sits at the bottom of the window, centred.
    EXPECT_EQ(bar.geometry().center().x(), host.rect().center().x());
    EXPECT_GT(bar.geometry().top(), host.height() / 2);
    EXPECT_LE(bar.geometry().bottom(), host.height());

    ASSERT_TRUE(test::waitUntil([&] { return !bar.current(); }));
    EXPECT_EQ(shown, QStringList({"first", "second", "third", "-"}));
    // Its own 400 ms, not the 30 ms of those behind it: a coarse timer may
    // end it up to 5 % early, and the clock reads whole milliseconds.
    EXPECT_GE(firstReplacedAfterMs, 360) << "the first keeps its 400 ms";
    EXPECT_FALSE(bar.isVisible());
}

TEST(NoticeBar, RemoveAllDropsTheShownAndQueuedNotices)
{
    Host host;
    NoticeBar& bar = *host.bar;
    bar.showNotice({"one"});
    bar.showNotice({"two"});
    EXPECT_EQ(bar.current()->duration, Notice::kStandardDuration);
    bar.removeAll();
    EXPECT_FALSE(bar.current());
    EXPECT_EQ(bar.queuedCount(), 0);
    bar.showNotice({"three"});
    EXPECT_EQ(bar.current()->text, "three");
    // The bar itself and a child of the host both lead to the host's bar, while a separate window
    // gives null, so callers of NoticeBar::of must expect null.
    EXPECT_EQ(NoticeBar::of(host.bar), &bar);
    QWidget child(&host);
    EXPECT_EQ(NoticeBar::of(&child), &bar);
    QWidget elsewhere;
    EXPECT_EQ(NoticeBar::of(&elsewhere), nullptr);
}

TEST(NoticeBar, GrowsToItsTextSoNoLineIsCutOff)
{
    Host host;
    host.show();
    NoticeBar& bar = *host.bar;
    QLabel* label = bar.findChild<QLabel*>("NoticeText");
    // The twelve repeats make 120 digits without a space, a stretch with no word boundary to wrap
    // at.
    const QString longName = "/tmp/kestrum-1000/recordings/kestrum_recording_" + QString("0123456789").repeated(12) +
                             "_display_2027-01-03_15-27-58.mp4";
    const struct {
        const char* what;
        QString text;
        int atLeastLines;
    } cases[] = {
        {"one line", "one line", 1},
        {"three lines", "Recording stopped\nFile: a.mp4\nSize: 1.0 MB", 3},
        {"a long path wraps", "Recording stopped\nFile: " + longName + "\nSize: 1.0 MB", 5},
        {"a long sentence wraps", QString("A sentence that goes on and on. ").repeated(12), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous notice lasts five seconds. Without this call the new text would wait in the
        // queue and the old one would be measured.
        bar.removeAll();
        bar.showNotice({c.text, NoticeKind::success, 5s});
        // Layout work arrives as posted events, so sizes read before this could still belong to
        // the former text.
        test::deliverPostedEvents();
        const int lines = label->fontMetrics().lineSpacing();
        // Everything the text needs at the label's width, inside the notice, inside the window.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // With a line spacing of 17 pixels, three lines ask for 3 * 17 - 2 = 49 pixels; the 2 are
        // a tolerance.
        EXPECT_GE(label->height(), c.atLeastLines * lines - 2);
        EXPECT_TRUE(bar.rect().contains(label->geometry()));
        EXPECT_TRUE(host.rect().contains(bar.geometry()));
        // No line runs past the notice's right edge.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), label->width());
        // Compared with the text as given and not with the label's own, so a change made for
        // wrapping must not reach a screen reader.
        EXPECT_EQ(label->accessibleName(), c.text);
    }
}

TEST(NoticeBar, ALinkOpensItsTargetWithTheDesktop)
{
    Opener opener;
    // Sends file URLs to the slot named "open" instead of starting a file manager. The slot is
    // found by its name, so the string must follow a renaming.
    QDesktopServices::setUrlHandler("file", &opener, "open");
    Host host;
    host.show();
    NoticeBar& bar = *host.bar;
    bar.showNotice({"plain"});
    EXPECT_FALSE(bar.linkButton()->isVisible());
    bar.removeAll();

    const QUrl folder = QUrl::fromLocalFile("/tmp/shots");
    bar.showNotice(Notice{"Saved\nshot.png", NoticeKind::success, 5s, false, NoticeLink{"Open folder", folder}});
    ASSERT_TRUE(bar.linkButton()->isVisible());
    EXPECT_EQ(bar.linkButton()->text(), "Open folder");
    EXPECT_EQ(bar.linkButton()->accessibleName(), "Open folder");
    QTest::mouseClick(bar.linkButton(), Qt::LeftButton);
    EXPECT_EQ(opener.opened, QList<QUrl>{folder});
    // The handler holds on to opener, a local object, and has to go before that object does.
    QDesktopServices::unsetUrlHandler("file");
}

#include "notice_bar_test.moc"
