#pragma once

#include <QWidget>

namespace kestrum::app {

// The main window's root.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
};

}  // namespace kestrum::app
