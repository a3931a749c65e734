/*
 * Builds the full-screen window and its hint panel. ShowOn moves the window onto a screen and
 * raises it. Unless the duration is 0, it also centres the panel near the top and starts the
 * single-shot timer whose timeout hides the panel. Resizing re-centres the panel, close requests
 * only hide the window, and key presses go to OnKey when it is set.
 */
#include "video/FullScreenPlate.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

TPanelQuit::TPanelQuit(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("PanelQuit"));
    setText(QStringLiteral("Alt+Entrée pour quitter le mode Plein Ecran"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    QFont f = font();
    f.setPointSize(14);
    f.setBold(true);
    setFont(f);
    // The panel starts hidden; ShowOn or a caller has to show it.
    hide();
}

void TPanelQuit::mousePressEvent(QMouseEvent*)
{
    hide();
}

TFullScreenPlate::TFullScreenPlate()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Tplaque"));
    setWindowTitle(QStringLiteral("Framelift"));
    setAutoFillBackground(true);
    SetBackColor(Qt::black);
    panelQuit_ = new TPanelQuit(this);
    timer_.setSingleShot(true);
    // 3000 ms is only the default; ShowOn's start(panelMs) replaces the interval.
    timer_.setInterval(3000);
    connect(&timer_, &QTimer::timeout, panelQuit_, &QWidget::hide);
}

void TFullScreenPlate::SetBackColor(const QColor& color)
{
    backColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    update();
}

void TFullScreenPlate::ShowOn(QScreen* screen, int panelMs)
{
    if (screen)
        setGeometry(screen->geometry());
    show();
    raise();
    activateWindow();
    // Stopping first keeps a countdown from an earlier call from hiding the new panel early.
    timer_.stop();
    if (panelMs != 0) {
        PlacePanel();
        panelQuit_->show();
        panelQuit_->raise();
        timer_.start(panelMs);
    } else {
        panelQuit_->hide();
    }
}

void TFullScreenPlate::PlacePanel()
{
    // At most 520 pixels wide, else 8 pixels short of each side: a 1920-wide plate gives a 520 ×
    // 48 panel at x = 700, y = 16.
    const QSize s(qMin(520, width() - 16), 48);
    panelQuit_->setGeometry((width() - s.width()) / 2, 16, s.width(), s.height());
}

void TFullScreenPlate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePanel();
}

void TFullScreenPlate::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window alive for the next ShowOn.
    event->ignore();
    hide();
}

void TFullScreenPlate::keyPressEvent(QKeyEvent* event)
{
    if (OnKey)
        OnKey(event);
    else
        QWidget::keyPressEvent(event);
}
