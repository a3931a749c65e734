#pragma once
// The thumbnail panel: the last grabbed still with its position above it, its
// output size, and its file name below it. Three states: empty (after start
// or close), grabbed but not saved (the name on the button face, with a hand
// cursor: a click saves it), saved (the name on light green).
#include <QFrame>
#include <QLabel>

#include <functional>

class TImagetteFrame : public QFrame {
    Q_OBJECT
public:
    enum TState { Empty, Unsaved, Saved };

    explicit TImagetteFrame(QWidget* parent = nullptr);

    QLabel* Image = nullptr;              // the thumbnail, stretched to its bounds
    QLabel* SnapLab = nullptr;            // position of the grabbed frame
    QFrame* Bevel1 = nullptr;             // frame around SnapLab
    QLabel* labImagetteTaille = nullptr;  // "W x H"
    QLabel* labsnapname = nullptr;        // file name of the still
    QFrame* Bevel3 = nullptr;             // where the thumbnail goes while there is none

    // Shows `picture` of `outputSize` grabbed at `position` under `fileName`
    // (the file-name part), unsaved.
    void ShowGrab(const QImage& picture, const QString& position, const QString& fileName);
    void MarkSaved();
    // Back to empty.
    void Clear();
    TState State() const { return state_; }
    QSize OutputSize() const { return outputSize_; }

    // Clicks: on the thumbnail, on the file name.
    std::function<void()> OnImageClick;
    std::function<void()> OnNameClick;

    // Places the thumbnail (the output size fitted in the panel with a
    // margin of 12) and the labels around it.
    void Layout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The label's picture, reduced to the size it is shown at.
    void ShowThumbnail(const QSize& size);

    TState state_ = Empty;
    QSize outputSize_;
    QImage picture_;
    QSize thumbnailSize_;
};
