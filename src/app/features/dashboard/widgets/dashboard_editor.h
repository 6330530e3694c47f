#pragma once

#include <QCoroTask>

namespace kestrum::app {

// The view that shows the captured image, as the dashboard drives it: a new
// screenshot clears its annotations, copy and save first ask it for the
// annotated image as it stands (it exports nothing on its own).
class DashboardEditor {
public:
    virtual ~DashboardEditor() = default;
    virtual void clearAllAnnotations() = 0;
    // Reports the annotated image through the dashboard's image-edited callback.
    virtual QCoro::Task<> exportEditedImage() = 0;
};

}  // namespace kestrum::app
