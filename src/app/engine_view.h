#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace kestrum::app {

// The view the host embeds: it starts the UI module's entry (appMain, below)
// with the engine's arguments and shows whatever root the entry runs.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QStringList arguments = {}, QWidget* parent = nullptr);

    // Makes root the engine's top-level view (replacing any earlier one).
    void runRoot(std::unique_ptr<QWidget> root);
    QWidget* root() const { return root_; }
    const QStringList& arguments() const { return arguments_; }

signals:
    void rootChanged(QWidget* root);

private:
    QStringList arguments_;
    QWidget* root_ = nullptr;
};

// The UI module's entry, which every engine runs once it starts (defined in
// main.cpp): runs the overlay root ("multi_window" arguments), or the main
// window's root after asking for the run's one update check; the main root
// then recovers what earlier runs left unsaved.
QCoro::Task<> appMain(QStringList args, EngineView& view);

}  // namespace kestrum::app
