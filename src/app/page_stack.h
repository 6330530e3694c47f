#pragma once

#include <QStackedWidget>

#include <memory>

namespace kestrum::app {

// The main window's pages: the home screen at the bottom, pages opened over
// it on top. Closing the top page returns to the one below and deletes it.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    // The bottom page; it is never popped.
    void setRoot(QWidget* page);
    void push(std::unique_ptr<QWidget> page);
    void pop();
    int depth() const { return count(); }
    QWidget* top() const { return count() ? widget(count() - 1) : nullptr; }

    // The nearest page stack above context, or nullptr.
    static PageStack* of(const QWidget* context);

signals:
    void pagesChanged();
};

}  // namespace kestrum::app
