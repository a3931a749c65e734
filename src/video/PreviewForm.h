#pragma once
// The external window the video may play in. Closing it by the user only
// hides it and says so; the end of each move or resize is reported once the
// window stays still.
#include <QTimer>
#include <QWidget>

#include <functional>

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    TPreviewForm();

    std::function<void()> OnUserClose;
    std::function<void()> OnExitSizeMove;
    std::function<void(QKeyEvent*)> OnKey;
    // A left click in the window (on the video or around it).
    std::function<void()> OnClick;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTimer settle_;
};
