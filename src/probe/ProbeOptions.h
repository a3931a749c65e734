#pragma once
// Command line of framelift-probe: FILE, --frames, --json, --srt OUT,
// --timeout SECONDS, --seek H:MM:SS:FF, --step N, --grab OUT, --overlay
// PATTERN, --date-format FMT, --help.
#include <QString>
#include <QStringList>

// Exit codes of the program.
enum TProbeExitCode : int {
    ProbeExitOk = 0,
    ProbeExitUsage = 2,        // bad option or argument
    ProbeExitCannotRead = 3,   // the file cannot be opened or read to its end
    ProbeExitNoStreams = 4,    // no video, audio or subtitle stream found
    ProbeExitCannotWrite = 5,  // the subtitle file or the grabbed image cannot be written
};

// Every wait on the media framework is bounded by this many seconds: the
// discovery of the streams as a whole, and, while frames are read, the time
// without any new frame.
inline constexpr int kProbeDefaultTimeoutSeconds = 10;
inline constexpr int kProbeMaxTimeoutSeconds = 3600;
inline constexpr int kProbeMaxStepFrames = 10'000'000;
inline constexpr int kProbeDefaultPreposMs = 1000;
inline constexpr int kProbeMaxPreposMs = 600'000;

struct TProbeOptions {
    QString File;
    bool Frames = false;   // one line (or record) per video frame
    bool Json = false;     // one JSON object on standard output
    QString SrtPath;       // write the recording dates as subtitles here
    bool Help = false;
    int TimeoutSeconds = kProbeDefaultTimeoutSeconds;
    // Precise navigation: a position text to seek to, then a step in frames
    // (back when negative), then the shown frame written to GrabPath.
    QString SeekText;
    bool Step = false;
    int StepFrames = 0;
    QString GrabPath;
    // After the seek and the step: to the next (+1) or previous (-1) scene
    // of the scene file beside the video; 0 for none.
    int SceneMove = 0;
    // Pre-positioning distance of precise seeks, in milliseconds (the
    // navigation manager's setting "SeekPrepos").
    int PreposMs = kProbeDefaultPreposMs;
    // Overlay lines 1 and 2 drawn over the shown frame (and into the grab),
    // with the date format of their %D code.
    QStringList OverlayPatterns;
    QString DateFormat;
    // True when any of these is given.
    bool Navigates() const
    {
        return !SeekText.isEmpty() || Step || !GrabPath.isEmpty() || SceneMove != 0 || !OverlayPatterns.isEmpty();
    }
};

// True for a text the program's position box would take as a position:
// digits, colons and spaces, with at least one digit. It is read as the box
// reads it (ParseFrameTime).
bool IsTypedPositionText(const QString& text);

// The image format of a grab file name, by its extension ("png", "bmp" or
// "jpg" for .jpg and .jpeg, in any case); empty for any other.
QByteArray GrabFormat(const QString& path);

// Parses the arguments that follow the program name. False with a message
// in `error` for an unknown option, a missing or extra argument, or a bad
// value. "--help" alone is enough (no file needed). "--" ends the options.
bool ParseProbeOptions(const QStringList& arguments, TProbeOptions& options, QString& error);

// The text printed by --help.
QString ProbeUsage();
