/*
 * Keeps the pages in the widget's own index order, so the last index is the top and the shown
 * page, and each change ends in pagesChanged.
 */
#include "page_stack.h"

namespace kestrum::app {

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("PageStack")); }

void PageStack::setRoot(QWidget* page)
{
    insertWidget(0, page);
    setCurrentIndex(count() - 1);
    emit pagesChanged();
}

void PageStack::push(std::unique_ptr<QWidget> page)
{
    QWidget* shown = page.release();
    addWidget(shown);
    setCurrentWidget(shown);
    shown->setFocus();
    emit pagesChanged();
}

void PageStack::pop()
{
    if (count() < 2)
        return;
    QWidget* page = top();
    removeWidget(page);
    // removeWidget does not delete the page; deleteLater lets a pop started from that page's own
    // handler return first.
    page->deleteLater();
    setCurrentIndex(count() - 1);
    emit pagesChanged();
}

PageStack* PageStack::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(const_cast<QWidget*>(w)))
            return stack;
    }
    return nullptr;
}

}  // namespace kestrum::app
