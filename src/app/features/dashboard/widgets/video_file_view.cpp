/*
 * Shows a centred icon with a file's name and, below it, the folder and size. The labels are
 * filled once per setPath() call and do not follow later changes of the file.
 */
#include "features/dashboard/widgets/video_file_view.h"

#include "core/widgets/material_icons.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrum::app {

VideoFileView::VideoFileView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoFileView"));
    auto* layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the group vertically centred.
    layout->addStretch(1);
    icon_ = materialIconLabel(MaterialIcon::movie, 64, this);
    icon_->setForegroundRole(QPalette::Highlight);
    name_ = new QLabel(this);
    // A file name that happens to contain markup is shown literally.
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    QFont large = name_->font();
    large.setPointSizeF(large.pointSizeF() * 1.2);
    large.setWeight(QFont::DemiBold);
    name_->setFont(large);
    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    details_->setAlignment(Qt::AlignCenter);
    details_->setForegroundRole(QPalette::PlaceholderText);
    details_->setWordWrap(true);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(name_);
    layout->addWidget(details_);
    layout->addStretch(1);
}

void VideoFileView::setPath(const QString& path)
{
    path_ = path;
    const QFileInfo info(path);
    name_->setText(info.fileName());
    // 5767168 bytes give 5.5 MB; when the path is no existing file, the size stays empty and only
    // the folder is shown.
    const QString size = info.isFile() ? QString::number(info.size() / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB")
                                       : QString();
    details_->setText(size.isEmpty() ? info.absolutePath() : info.absolutePath() + QStringLiteral("  ·  ") + size);
}

}  // namespace kestrum::app
