#include "host/utils/permissions_handler.h"

#include "host/utils/permissions_privacy_settings.h"
#include "platform/log_text.h"
#include "platform/safe_file.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

namespace kestrum::host {

namespace {

// Dialogs are transient for the window the user is working in, if any, so
// they stay on top of it and go away with it.
QFileDialog* newDialog(const QString& title)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // In the colours of the window it was asked from: the control that asked
    // has the application's theme (a window of its own would not inherit it).
    if (const QWidget* asking = QApplication::focusWidget()) {
        // Copied role by role: an inherited palette marks nothing as set, and
        // setting it as it is would give the dialog the default colours.
        const QPalette theirs = asking->palette();
        QPalette colours;
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role)
                if (role != QPalette::NoRole)
                    colours.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role),
                                     theirs.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
        dialog->setPalette(colours);
    }
    return dialog;
}

void configureFolderPanel(QFileDialog& dialog)
{
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
}

QString pathWithPngEnding(QString path)
{
    if (!path.toLower().endsWith(QLatin1String(".png")))
        path += QLatin1String(".png");
    return path;
}

}  // namespace

bool PermissionsHandler::checkFileAccessPermission(const QString& directory)
{
    // A fresh random name each time: a known name could be a link planted by
    // someone else who can write in the folder.
    QString failure;
    if (platform::canWriteInFolder(directory, &failure))
        return true;
    qWarning().noquote() << QStringLiteral("File access permission check failed: ") + platform::logSafe(failure);
    return false;
}

void PermissionsHandler::requestFileAccessPermission(const QString& directory)
{
    QFileDialog* panel = newDialog(QStringLiteral("Kestrum needs permission to access this folder to save files"));
    configureFolderPanel(*panel);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Grant Access"));
    panel->setDirectory(directory);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    qInfo().noquote() << QStringLiteral("Opening open panel to request file access permission for: ") +
                              platform::logSafe(directory);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel](int outcome) {
        if (outcome == QDialog::Accepted) {
            const QString chosen = panel->selectedFiles().value(0, QStringLiteral("unknown"));
            qInfo().noquote() << QStringLiteral("User granted permission to directory: ") + platform::logSafe(chosen);
        } else {
            qInfo("User denied permission or canceled the directory selection");
        }
    });
    panel->show();
}

void PermissionsHandler::openSecurityPreferences()
{
    launchPrivacySettings();
}

std::optional<QString> PermissionsHandler::selectFolder()
{
    // Guarded: the dialog dies with its parent window if that closes meanwhile.
    QPointer<QFileDialog> panel = newDialog(QStringLiteral("Choose a folder to save files"));
    configureFolderPanel(*panel);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    const bool confirmed = panel->exec() == QDialog::Accepted;
    std::optional<QString> chosen;
    if (panel) {
        if (confirmed && !panel->selectedFiles().isEmpty())
            chosen = panel->selectedFiles().constFirst();
        delete panel.data();
    }
    if (!chosen) {
        qInfo("User canceled folder selection");
        return std::nullopt;
    }
    qInfo().noquote() << QStringLiteral("User selected folder: ") + platform::logSafe(*chosen);
    return chosen;
}

std::optional<QString> PermissionsHandler::saveFile(const QString& fileName,
                                                    const std::optional<QString>& initialDirectory,
                                                    const SavePanelTexts& texts)
{
    const auto orDefault = [](const QString& text, const char* fallback) {
        return text.isEmpty() ? QString::fromLatin1(fallback) : text;
    };
    QPointer<QFileDialog> panel = newDialog(orDefault(texts.title, "Save Screenshot"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(orDefault(texts.filterName, "PNG image") + QStringLiteral(" (*.png)"));
    // A name typed without any suffix gets ".png" inside the dialog, so the
    // overwrite question is asked about the file that will really be written.
    panel->setDefaultSuffix(QStringLiteral("png"));
    panel->setLabelText(QFileDialog::Accept, orDefault(texts.acceptLabel, "Save"));
    if (initialDirectory)
        panel->setDirectory(*initialDirectory);
    panel->selectFile(fileName);
    const bool confirmed = panel->exec() == QDialog::Accepted;
    std::optional<QString> chosen;
    if (panel) {
        if (confirmed && !panel->selectedFiles().isEmpty())
            chosen = pathWithPngEnding(panel->selectedFiles().constFirst());
        delete panel.data();
    }
    if (!chosen) {
        qInfo("User canceled save dialog");
        return std::nullopt;
    }
    qInfo().noquote() << QStringLiteral("User selected save path: ") + platform::logSafe(*chosen);
    return chosen;
}

}  // namespace kestrum::host
