/*
 * Shows the last grabbed still as a thumbnail with its position, output size and file name, and
 * tracks whether it is empty, unsaved or saved. ShowGrab, MarkSaved and Clear switch the state and
 * restyle the name label. Layout places the thumbnail by the still's size and the labels around
 * it. ShowThumbnail rescales only when the shown pixel size changes. Clicks reach OnImageClick and
 * OnNameClick through an event filter on two labels.
 */
#include "app/ImagetteFrame.h"

#include "base/FormatDescriptions.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>

namespace {

// Background of the name label once the still is saved.
const QColor kSavedColor(192, 220, 192);

}  // namespace

TImagetteFrame::TImagetteFrame(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("ImagetteFrame"));
    Bevel3 = new QFrame(this);
    Bevel3->setFrameShape(QFrame::Box);
    Bevel3->setFrameShadow(QFrame::Sunken);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    Image->setToolTip(QStringLiteral("Cliquez sur l'imagette pour remettre la vidéo courante au timestamp de l'imagette."));
    // The filter catches clicks on this label and on labsnapname for eventFilter.
    Image->installEventFilter(this);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    SnapLab = new QLabel(this);
    SnapLab->setObjectName(QStringLiteral("SnapLab"));
    SnapLab->setToolTip(QStringLiteral("Timecode de l'image ci-dessous."));
    labImagetteTaille = new QLabel(this);
    labImagetteTaille->setObjectName(QStringLiteral("labImagetteTaille"));
    labsnapname = new QLabel(this);
    labsnapname->setObjectName(QStringLiteral("labsnapname"));
    labsnapname->setAlignment(Qt::AlignCenter);
    labsnapname->setAutoFillBackground(true);
    labsnapname->installEventFilter(this);
    // Clear sets the initial empty state, palette and bevel.
    Clear();
}

void TImagetteFrame::ShowGrab(const QImage& picture, const QString& position, const QString& fileName)
{
    state_ = Unsaved;
    outputSize_ = picture.size();
    labImagetteTaille->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    picture_ = picture;
    // Resetting the cached size forces ShowThumbnail to rescale the new picture even when the
    // shown size is the same.
    thumbnailSize_ = QSize();
    Image->show();
    SnapLab->setText(position);
    labsnapname->setText(QFileInfo(fileName).fileName());
    labsnapname->setToolTip(
        QStringLiteral("Cette image n'a pas encore été enregistrée\r\nCliquez sur ce label pour l'enregistrer"));
    QPalette p = labsnapname->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Button));
    labsnapname->setPalette(p);
    labsnapname->setCursor(Qt::PointingHandCursor);
    Layout();
}

void TImagetteFrame::MarkSaved()
{
    state_ = Saved;
    QPalette p = labsnapname->palette();
    p.setColor(QPalette::Window, kSavedColor);
    labsnapname->setPalette(p);
    labsnapname->setToolTip(QStringLiteral("Cette image a déjà été enregistrée"));
    labsnapname->unsetCursor();
    // Hiding Bevel3 leaves only the thumbnail in the fit rectangle.
    Bevel3->hide();
}

void TImagetteFrame::Clear()
{
    state_ = Empty;
    outputSize_ = QSize();
    picture_ = QImage();
    thumbnailSize_ = QSize();
    Image->clear();
    labImagetteTaille->clear();
    labsnapname->clear();
    SnapLab->clear();
    QPalette p = labsnapname->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Window));
    labsnapname->setPalette(p);
    labsnapname->unsetCursor();
    Bevel3->show();
    // Raised so that the empty bevel is drawn over the cleared thumbnail label.
    Bevel3->raise();
}

void TImagetteFrame::Layout()
{
    // With no still, the panel is inset by 12 on each side, never negative: a 200x150 panel gives
    // (12,12,176,126).
    const QRect fit = outputSize_.isEmpty()
                          ? QRect(12, 12, qMax(0, width() - 24), qMax(0, height() - 24))
                          : FitAspectRect(outputSize_.width(), outputSize_.height(), rect(), 12, true);
    Image->setGeometry(fit);
    ShowThumbnail(fit.size());
    Bevel3->setGeometry(fit);
    labsnapname->setGeometry(fit.left(), fit.bottom() + 1, fit.width(), labsnapname->sizeHint().height());
    // The labels sit above the fit: SnapLab 34 pixels up, and Bevel1 around it with 2 pixels at
    // the sides and 8 above and below. The size text is centred 12 pixels above the thumbnail.
    SnapLab->move(fit.left(), fit.top() - 34);
    SnapLab->adjustSize();
    Bevel1->setGeometry(fit.left() - 2, fit.top() - 42, SnapLab->width() + 4, SnapLab->height() + 16);
    labImagetteTaille->adjustSize();
    labImagetteTaille->move(fit.left(), fit.top() - 12 - labImagetteTaille->height() / 2);
}

void TImagetteFrame::ShowThumbnail(const QSize& size)
{
    // Sizes are in device pixels, so the thumbnail stays sharp on high-density screens.
    const QSize pixels = size * devicePixelRatio();
    if (picture_.isNull() || pixels.isEmpty() || pixels == thumbnailSize_)
        return;
    thumbnailSize_ = pixels;
    // A cheap reduction to twice the size, then a smooth one: a still's
    // thumbnail costs little next to its file.
    QImage small = picture_;
    // Example: 1920x1080 into 200x112 is first cut fast to 400x224, then smoothed to 200x112. A
    // picture within four times the target in either dimension goes straight to the smooth scale.
    if (small.width() > 4 * pixels.width() && small.height() > 4 * pixels.height())
        small = small.scaled(pixels * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Image->setPixmap(QPixmap::fromImage(small.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TImagetteFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Layout();
}

bool TImagetteFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A thumbnail click is passed on in any state, while a name click is ignored when the
        // panel is empty.
        if (watched == Image && OnImageClick)
            OnImageClick();
        else if (watched == labsnapname && OnNameClick && state_ != Empty)
            OnNameClick();
    }
    // The base filter decides, so the labels still receive the release.
    return QFrame::eventFilter(watched, event);
}
