/*
 * Takes a screenshot through the portal and turns the file it leaves behind into an opaque image.
 * take() holds a process-wide lock over the whole sequence of request, reading and removal.
 * readPortalPicture() opens the file once and does its checks and decoding on that descriptor,
 * going back to the name only to remove it. usable() builds on describe() to tell beforehand
 * whether the interface is there and recent enough.
 */
#include "platform/wayland/portal/screenshot_portal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::platform::wayland::portal {

namespace {

const PortalSubject kScreenshotSubject{QStringLiteral("The screenshot"), QStringLiteral("screenshot service")};

// The wlr backend writes every screenshot to the one file /tmp/out.png: two
// calls in flight would read each other's picture or find it removed. The
// collision is per process whatever the number of portal objects, hence one
// lock for all of them.
std::mutex& screenshotCallLock()
{
    // A local static is initialised on first use, and C++ makes that happen once even when threads
    // race for it.
    static std::mutex lock;
    return lock;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Removes the file when it is still the one that was read.
void removeIfStillTheSame(const QString& path, const struct stat& read)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat now {};
    // lstat() looks at the name itself: a link put there meanwhile shows up as a link and not as
    // its target.
    if (::lstat(name.constData(), &now) != 0) {
        // A file that is already gone needs no removal and no warning.
        if (errno != ENOENT)
            qCWarning(lcPortal).noquote() << "could not look at the screenshot file" << path << ":" << errnoText(errno);
        return;
    }
    // Device and inode together identify a file, so a new file under the same name differs from
    // the one that was read and stays.
    if (!S_ISREG(now.st_mode) || now.st_dev != read.st_dev || now.st_ino != read.st_ino) {
        qCWarning(lcPortal).noquote() << "left the screenshot file" << path
                                      << "in place: something else took its name while it was read";
        return;
    }
    if (::unlink(name.constData()) != 0)
        qCWarning(lcPortal).noquote() << "could not remove the screenshot file" << path << ":" << errnoText(errno);
}

}  // namespace

Result<PortalScreenshot> readPortalPicture(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return Error{
            QStringLiteral("The desktop's screenshot service answered with “%1”, which is not a local file").arg(uri)};
    const QString path = url.toLocalFile();

    // Non-blocking: a pipe planted at the name must not hang the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because logging and building strings may overwrite errno.
        const int error = errno;
        if (error != ENOENT)
            qCWarning(lcPortal).noquote() << "left the screenshot file" << path << "in place: it cannot be opened";
        // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link.
        if (error == ELOOP)
            return Error{QStringLiteral("The desktop's screenshot at %1 is a link; it was not read").arg(path)};
        return Error{QStringLiteral("The desktop's screenshot at %1 cannot be opened: %2").arg(path, errnoText(error))};
    }
    QFile file;
    // AutoCloseHandle passes the descriptor to file, so each return further down closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error{
            QStringLiteral("The desktop's screenshot at %1 cannot be opened: %2").arg(path, file.errorString())};
    }

    struct stat opened {};
    // Asks about the open descriptor, not the name, so the checks apply to the same file the
    // reader decodes, even if the name is reused meanwhile.
    if (::fstat(fd, &opened) != 0)
        return Error{QStringLiteral("The desktop's screenshot at %1 cannot be read: %2").arg(path, errnoText(errno))};
    // Tested before any decoding; a file that fails is neither read nor removed.
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        qCWarning(lcPortal).noquote() << "left the screenshot file" << path
                                      << "in place: it is not a regular file of ours";
        return Error{QStringLiteral("The desktop's screenshot at %1 is not a file of Kestrum's user; it was not read")
                         .arg(path)};
    }

    QImageReader reader(&file);
    // Orientation data in the file must not turn the picture, whose pixels are later matched to
    // screen positions.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    // Comes before the null test, so a file that cannot be decoded is removed as well. The stat
    // data from before the read identifies it.
    removeIfStillTheSame(path, opened);
    if (image.isNull())
        return Error{
            QStringLiteral("The desktop's screenshot at %1 cannot be read: %2").arg(path, reader.errorString())};
    // Screens are opaque; a format with alpha only says how the file was
    // written.
    if (image.format() != QImage::Format_RGB32)
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    // The round trip stays 0 here; take() fills it in.
    return PortalScreenshot{std::move(image), path};
}

ScreenshotPortal::ScreenshotPortal(std::shared_ptr<PortalClient> client, std::chrono::milliseconds timeout)
    : client_(std::move(client)), timeout_(timeout)
{
}

Result<PortalScreenshot> ScreenshotPortal::take()
{
    // Held until the function returns, because the file must be read and removed before another
    // call may write to the same name.
    std::lock_guard guard(screenshotCallLock());
    QElapsedTimer clock;
    // Started after the lock is taken, so waiting for other screenshots does not count as the
    // portal's time.
    clock.start();
    PortalRequest request;
    request.interface = QString::fromLatin1(kInterface);
    request.method = QStringLiteral("Screenshot");
    request.arguments = {QString()};  // no parent window
    request.options = {{QStringLiteral("interactive"), false}};
    request.timeout = timeout_;
    request.subject = kScreenshotSubject;
    Result<PortalResponse> response = client_->request(request);
    if (!response)
        return response.error();
    // Read before the picture is decoded: the figure covers the request alone.
    const auto roundTrip = std::chrono::milliseconds(clock.elapsed());

    const QVariant uri = response->results.value(QStringLiteral("uri"));
    // A missing key gives an invalid QVariant, which fails the type test just as a value of
    // another type does.
    if (uri.typeId() != QMetaType::QString || uri.toString().isEmpty())
        return Error{QStringLiteral("The desktop's screenshot service answered without a picture")};
    Result<PortalScreenshot> picture = readPortalPicture(uri.toString());
    if (!picture)
        return picture;
    PortalScreenshot shot = std::move(picture).value();
    shot.roundTrip = roundTrip;
    qCDebug(lcPortal).noquote() << QStringLiteral("Screenshot portal answered in %1 ms with %2×%3 pixels")
                                       .arg(roundTrip.count())
                                       .arg(shot.image.width())
                                       .arg(shot.image.height());
    return shot;
}

Result<PortalInterface> ScreenshotPortal::describe()
{
    // Runs with PortalClient's default limit for describing an interface; timeout_ applies to
    // screenshots.
    return client_->describe(QString::fromLatin1(kInterface));
}

Result<PortalInterface> ScreenshotPortal::usable()
{
    Result<PortalInterface> offered = describe();
    if (!offered)
        return offered;
    // Tested before the version, which is 0 for an absent interface and would otherwise be
    // reported as an outdated one.
    if (!offered->present)
        return Error{QStringLiteral("The desktop's portal offers no Screenshot interface")};
    // Version 1 is refused with "is version 1; Kestrum needs version 2", while 2 and above pass.
    if (offered->version < kNeededVersion)
        return Error{QStringLiteral("The desktop's Screenshot portal is version %1; Kestrum needs version %2")
                         .arg(offered->version)
                         .arg(kNeededVersion)};
    return offered;
}

}  // namespace kestrum::platform::wayland::portal
