#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace kestrum::app {

class ElidedLabel;
class IconTextButton;

// The save location under an auto-save switch: its label, the button that
// chooses a folder and the folder's path. It fades (and folds) in and out.
class SaveFolderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;

    explicit SaveFolderRow(QWidget* parent = nullptr);

    // The row fades in (true) or out (false); without animation it jumps there.
    void setShown(bool shown, bool animated = true);
    bool isShown() const { return shown_; }
    // 0 hidden .. 1 fully shown.
    qreal visibility() const { return visibility_; }

    void setPath(const QString& path);
    QString path() const;
    void retranslate(const QString& label, const QString& chooseFolder);

    IconTextButton* chooseButton() const { return choose_; }
    ElidedLabel* pathLabel() const { return path_; }

signals:
    void chooseRequested();

private:
    void applyVisibility(qreal v);

    QWidget* content_;
    QLabel* label_;
    IconTextButton* choose_;
    ElidedLabel* path_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation fade_;
    bool shown_ = false;
    qreal visibility_ = 0;
};

}  // namespace kestrum::app
