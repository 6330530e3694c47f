#pragma once

#include "host/interactive/selection_environment.h"

namespace kestrum::host {

// The selection's view of the running X session.
class X11SelectionEnvironment : public SelectionEnvironment {
public:
    SelectionScreens screens() const override;
    QCoro::Task<ContentQuery> queryContent() const override;
    QCoro::Task<std::shared_ptr<ScreenBackdrop>> captureBackdrop(SelectionScreens screens) const override;
    bool compositingActive() const override;
};

}  // namespace kestrum::host
