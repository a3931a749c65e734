/*
 * Turns the window's Qt events into the owner's callbacks. Every move or resize restarts one
 * single-shot 250 ms timer, so a drag is reported only once, after it stops.
 */
#include "video/PreviewForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TPreviewForm::TPreviewForm()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Framelift"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setMinimumSize(64, 48);
    settle_.setSingleShot(true);
    settle_.setInterval(250);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (OnExitSizeMove)
            OnExitSizeMove();
    });
}

void TPreviewForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the window alive; it is only hidden, so the owner can show it
    // again.
    event->ignore();
    hide();
    if (OnUserClose)
        OnUserClose();
}

void TPreviewForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A hidden window does not restart the timer, so placing it before it is shown reports
    // nothing.
    if (isVisible())
        settle_.start();
}

void TPreviewForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        settle_.start();
}

void TPreviewForm::keyPressEvent(QKeyEvent* event)
{
    // When OnKey is set it gets every key and the base handler gets none.
    if (OnKey)
        OnKey(event);
    else
        QWidget::keyPressEvent(event);
}

void TPreviewForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnClick) {
        OnClick();
        return;
    }
    QWidget::mousePressEvent(event);
}
