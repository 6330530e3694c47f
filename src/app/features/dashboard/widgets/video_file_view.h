#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kestrum::app {

// Stands for the finished recording in the content area: its name and size.
class VideoFileView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFileView(QWidget* parent = nullptr);

    void setPath(const QString& path);
    const QString& path() const { return path_; }

private:
    QString path_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* details_;
};

}  // namespace kestrum::app
