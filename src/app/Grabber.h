#pragma once
// The grab pipeline of the main window: the frame the presenter shows, fitted
// to the aspect in force (never enlarged), optionally deinterlaced, shown as a
// thumbnail with its position and future file name, then saved (Grab) or put
// on the clipboard at its native size (Copy).
#include "app/Deinterlacer.h"
#include "app/StillMetadata.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>

class TImagetteFrame;
class TVideoMan;

class TGrabber {
public:
    // --- What the grab works with (set by the main window) ---
    TVideoMan* Video = nullptr;
    TImagetteFrame* Imagette = nullptr;
    // Whether the video plays (the play action checked).
    std::function<bool()> Playing;
    // Whether a move to an exact frame is still on its way: the grab waits
    // for it (bounded), so that a command right after a move takes the
    // frame moved to.
    std::function<bool()> SeekPending;
    // Whether the window is closing: a wait for a new frame gives up.
    std::function<bool()> Closing;
    // Naming (image naming): computes the next name, then gives it.
    std::function<void()> UpdateImageName;
    std::function<QString()> NextImageName;
    // The position text of the frame on screen.
    std::function<QString()> PositionText;
    // The overwrite question, then SaveImage (default: SaveImage at once).
    std::function<bool()> ConfirmAndSave;
    // After a save: the number advances (through its action).
    std::function<void()> OnSaved;
    // What a JPEG still says about itself (recording date, comment).
    std::function<TStillMetadata()> Metadata;
    // A failed save: the message to show.
    std::function<void(const QString& message)> OnError;

    bool Deinterlace = false;
    bool Jpeg = false;      // ImageExtension != 0
    int JpegQuality = 50;   // 1..100 (clamped)
    // Bound of the wait for a new frame while playing.
    int NewFrameWaitMs = 5000;

    // --- State ---
    QImage GrabbedFrame;
    QImage OutputImage;
    int NativeWidth = 0;
    int NativeHeight = 0;
    int OutputWidth = 0;
    int OutputHeight = 0;

    // The common pipeline; false when there was no picture to take.
    bool GrabFrame();
    // Grab and save.
    bool Grab();
    // Grab and put the native-size frame on the clipboard; nothing saved.
    bool Copy();
    // Writes OutputImage under NextImageName; false (message through
    // OnError, thumbnail unsaved, number unchanged) when it cannot.
    bool SaveImage();

private:
    bool WaitForNewFrame();
    void WaitForSeek();
    TImageDeinterlacer deinterlacer_;
};
