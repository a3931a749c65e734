#pragma once
// Private message numbers between the stream taps, the main window and the
// managers, and the record a manager's WndProc receives.
#include <cstdint>

enum TBVMessageId : int {
    BVM_GetCurrentImage = 9217,   // any component -> presenter: the shown picture into the QImage wParam points to (sent)
    BVM_IntervalloEnd = 9218,     // main window -> main window: end of an intervallometer series
    BVM_FrameFormat = 9219,       // frame notifier -> video manager: format of the shown frame
    BVM_AudioFormat = 9220,       // audio stream notifier -> audio manager: audio format record
    BVM_FrameData = 9226,         // frame notifier -> graph manager: DV date and time code of the shown frame
    BVM_DVDatecode = 9228,        // video stream notifier -> video manager: DV date-code record (sent)
    BVM_FramesDrawn = 9236,       // any component -> presenter: frames drawn into the integer lParam points to (sent)
    BVM_PositionText = 9242,      // frame notifier -> video manager: position text when it changes (sent; lParam the frame's time stamp)
    BVM_RealDate = 9243,          // main window -> video manager: real date for the overlay
    BVM_ImageNumber = 9245,       // main window -> video manager: image number for the overlay
    BVM_FileName = 9246,          // main window -> video manager: file name for the overlay
    BVM_NavPosition = 9248,       // frame notifier -> navigation manager: position text of every frame (sent)
    BVM_FrameDuration = 9249,     // stream notifiers -> navigation manager: frame duration
    BVM_SeekReached = 9250,       // frame notifier -> navigation manager: precise-seek target reached (sent)
    BVM_FramePresented = 9290,    // video sink -> presenter: a new frame is waiting (at most one pending)
};

struct TBVMessage {
    int Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};
