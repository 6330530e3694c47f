#pragma once

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kestrum::app {

class IconTextButton;

// "Save" and "Copy" for the shown result. Copy brings the edited image up to
// date first, so that what lands on the clipboard carries the annotations.
class ImageActionButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopyDelay{200};

    struct Actions {
        std::function<void()> onSave;
        std::function<void()> onCopy;
        std::function<QCoro::Task<>()> onExport;
    };

    explicit ImageActionButtons(QWidget* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    // Re-reads the button texts.
    void refresh();
    // Icons alone, for a narrow row; the texts stay as tooltips and accessible names.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

    IconTextButton* saveButton() const { return save_; }
    IconTextButton* copyButton() const { return copy_; }

    void save();
    // Export to completion, 200 ms, then copy. Runs on even if the buttons go
    // away in the meantime.
    QCoro::Task<> copy();

protected:
    void changeEvent(QEvent* event) override;

private:
    Actions actions_;
    bool compact_ = false;
    IconTextButton* save_;
    IconTextButton* copy_;
};

}  // namespace kestrum::app
