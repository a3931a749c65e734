#pragma once
// The full-screen plate: a borderless window covering one screen, in the
// background colour, which the presenter's canvas moves into; the panel
// "PanelQuit" tells how to leave and hides when clicked or when its timer runs
// out. Closing the plate only hides it.
#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScreen;

class TPanelQuit : public QLabel {
    Q_OBJECT
public:
    explicit TPanelQuit(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TFullScreenPlate : public QWidget {
    Q_OBJECT
public:
    TFullScreenPlate();

    TPanelQuit* PanelQuit() const { return panelQuit_; }
    QTimer& QuitTimer() { return timer_; }

    void SetBackColor(const QColor& color);
    QColor BackColor() const { return backColor_; }
    // Visible on `screen`, in front; the panel shown for `panelMs`
    // milliseconds (never with 0).
    void ShowOn(QScreen* screen, int panelMs);

    // Keys typed while the plate has the focus (the program's shortcuts live
    // on the main window).
    std::function<void(QKeyEvent*)> OnKey;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanel();

    TPanelQuit* panelQuit_ = nullptr;
    QTimer timer_;
    QColor backColor_ = Qt::black;
};
