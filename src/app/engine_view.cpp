#include "engine_view.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kestrum::app {

EngineView::EngineView(QStringList arguments, QWidget* parent) : QWidget(parent), arguments_(std::move(arguments))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Started from the event loop so that the host finishes registering its
    // channels before the UI module makes its first calls.
    QTimer::singleShot(0, this, [this] { appMain(arguments_, *this); });
}

void EngineView::runRoot(std::unique_ptr<QWidget> root)
{
    if (root_)
        root_->deleteLater();
    root_ = root.release();
    layout()->addWidget(root_);
    root_->show();
    emit rootChanged(root_);
}

}  // namespace kestrum::app
