/*
 * Takes the frame the video shows and turns it into a still to save or to copy. GrabFrame first
 * waits, within NewFrameWaitMs, for a pending seek to land and, while playing, for one more frame.
 * It then refreshes the image name and copies the current image. It fits the image to the video's
 * aspect, optionally deinterlaces it and scales it into OutputImage, which the thumbnail panel
 * shows. Grab and Copy both start with GrabFrame; SaveImage writes OutputImage and reports through
 * OnError or OnSaved.
 */
#include "app/Grabber.h"

#include "app/ImageFiles.h"
#include "app/ImagetteFrame.h"
#include "base/FormatDescriptions.h"
#include "video/VideoMan.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

// Compares the drawn-frame counter with a snapshot, while processEvents lets the presenter draw,
// so true means at least one new frame was drawn. False on stop, close or timeout; GrabFrame
// ignores the result and takes whatever is current.
bool TGrabber::WaitForNewFrame()
{
    // A frame drawn after the command; the wait also ends when playing stops,
    // the window closes, or after the bound.
    const int drawn = Video->GetFramesDrawn();
    QElapsedTimer clock;
    clock.start();
    while (Video->GetFramesDrawn() == drawn) {
        if ((Playing && !Playing()) || (Closing && Closing()) || clock.elapsed() > NewFrameWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (Video->GetFramesDrawn() == drawn)
            QThread::msleep(1);
    }
    return true;
}

void TGrabber::WaitForSeek()
{
    if (!SeekPending || !SeekPending())
        return;
    // Until the move is over and the presenter took the frame it landed on.
    const std::uint64_t taken = Video->FramesTaken();
    QElapsedTimer clock;
    clock.start();
    // Both must clear: the seek flag off and the taken-frame counter past its snapshot. Closing or
    // NewFrameWaitMs ends the wait even if neither happens.
    while ((SeekPending() || Video->FramesTaken() == taken) && !(Closing && Closing())
           && clock.elapsed() <= NewFrameWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool TGrabber::GrabFrame()
{
    if (!Video)
        return false;
    WaitForSeek();
    if (Playing && Playing())
        WaitForNewFrame();
    // The name is refreshed before the thumbnail is shown, so the name the thumbnail displays is
    // the one SaveImage later reads from NextImageName.
    if (UpdateImageName)
        UpdateImageName();
    QImage frame;
    if (Video->VideoState() == TVideoMan::vsVideo && Video->GetCurrentImage(frame)) {
        GrabbedFrame = frame;
        NativeWidth = frame.width();
        NativeHeight = frame.height();
    } else {
        // A zero native size makes the check below fail, even though GrabbedFrame still holds the
        // previous picture.
        NativeWidth = NativeHeight = 0;
    }
    const QPoint aspect = Video->Aspect();
    const QRect fit = FitAspectRect(aspect.x(), aspect.y(), QRect(0, 0, NativeWidth, NativeHeight), 0, true);
    OutputWidth = fit.width();
    OutputHeight = fit.height();
    // Nothing taken: no stale frame is worked on.
    if (GrabbedFrame.isNull() || NativeWidth == 0 || OutputWidth <= 0 || OutputHeight <= 0)
        return false;
    if (Deinterlace) {
        QImage repaired;
        deinterlacer_.Deinterlace(GrabbedFrame, repaired);
        // GrabbedFrame itself is replaced, so Copy also puts the deinterlaced frame on the
        // clipboard.
        GrabbedFrame = repaired;
    }
    // Opaque 32-bit pixels, as the frame comes: the image files take them so.
    OutputImage = GrabbedFrame.scaled(OutputWidth, OutputHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    if (Imagette)
        Imagette->ShowGrab(OutputImage, PositionText ? PositionText() : QString(),
                           NextImageName ? NextImageName() : QString());
    return true;
}

bool TGrabber::Grab()
{
    // A grab with no video connected saves nothing.
    if (!GrabFrame())
        return false;
    return ConfirmAndSave ? ConfirmAndSave() : SaveImage();
}

bool TGrabber::Copy()
{
    if (!GrabFrame())
        return false;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(GrabbedFrame);
    return true;
}

bool TGrabber::SaveImage()
{
    if (OutputImage.isNull() || !NextImageName)
        return false;
    const QString path = NextImageName();
    QString error;
    bool ok = false;
    if (Jpeg) {
        const TStillMetadata metadata = Metadata ? Metadata() : TStillMetadata();
        ok = SaveJpegFile(OutputImage, path, JpegQuality, &error, &metadata);
    } else {
        ok = SaveBmpFile(OutputImage, path, &error);
    }
    // On a failed write, OnError gets the message, the thumbnail is not marked saved and OnSaved
    // is not called, so the number does not advance.
    if (!ok) {
        if (OnError)
            OnError(error);
        return false;
    }
    if (Imagette)
        Imagette->MarkSaved();
    if (OnSaved)
        OnSaved();
    return true;
}
