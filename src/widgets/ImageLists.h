#pragma once
// The program's pictures: image lists of 22 x 22 icons drawn from the SVG
// files compiled into this library. An action's ImageIndex indexes the list
// its action list was given; each list below names what its indexes show.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// Side of every picture, in pixels.
inline constexpr int ImageSize = 22;

// The shared list of the navigation, presenter and audio actions. A two-state
// action shows the picture of what a click will do (Play shows pause while it
// plays, Mute shows the speaker with sound while muted).
namespace PackImage {
enum : int {
    MinuteBack = 0,
    SecondBack = 1,
    FrameBack = 2,
    FrameForward = 3,
    SecondForward = 4,
    MinuteForward = 5,
    End = 6,
    Start = 7,
    Pause = 8,
    Play = 9,
    SoundOn = 10,
    FullScreen = 11,
    FlipHorizontalOn = 12,
    FlipHorizontalOff = 13,
    FlipVerticalOff = 14,
    FlipVerticalOn = 15,
    Mute = 16,
    OverlayOn = 17,
    OverlayOff = 18,
    ExternalOpen = 19,
    ExternalClose = 20,
    Count
};
}

// The audio manager's status pictures, by status.
namespace AudioStatusImage {
enum : int { NoAudio = 0, BadAudio = 1, ErrorAudio = 2, Muted = 3, AudioOn = 4, Count };
}

// The application manager's list, shared with the file managers and the
// script page.
namespace AppImage {
enum : int {
    Options = 0,
    About = 1,
    Help = 2,
    Scripts = 3,
    Quit = 4,
    Paste = 5,
    SaveAs = 6,
    ParentFolder = 7,
    New = 8,
    Save = 9,
    Open = 10,
    Close = 11,
    EMail = 12,
    HomePage = 13,
    Custom = 14,
    Recent = 15,
    Folder = 16,
    Document = 17,
    StartMacro = 18,
    StopMacro = 19,
    ExecuteMacro = 20,
    Count
};
}

// The main window's own list.
namespace MainImage {
enum : int {
    Grab = 0,
    Copy = 1,
    Intervallo = 2,
    VideoLeft = 3,
    VideoRight = 4,
    Imagette = 5,
    SaveSettings = 6,
    DVSettings = 7,
    OverlaySettings = 8,
    Abort = 9,
    IntervalloStart = 10,
    IntervalloBreak = 11,
    AspectNormal = 12,
    Aspect4x3 = 13,
    Aspect16x9 = 14,
    AspectNative = 15,
    Count
};
}

QList<QIcon> PackImages();
QList<QIcon> AudioStatusImages();
QList<QIcon> AppImages();
QList<QIcon> MainImages();

// Resource paths of a list's pictures, index by index.
QStringList PackImageFiles();
QStringList AudioStatusImageFiles();
QStringList AppImageFiles();
QStringList MainImageFiles();

// One picture by its resource path or by its file name ("open.svg"); a null
// icon when there is no such picture.
QIcon ImageFromFile(const QString& file);
