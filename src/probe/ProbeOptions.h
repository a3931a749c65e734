#pragma once
// Command line of framelift-probe: FILE, --frames, --json, --srt OUT,
// --timeout SECONDS, --help.
#include <QString>
#include <QStringList>

// Exit codes of the program.
enum TProbeExitCode : int {
    ProbeExitOk = 0,
    ProbeExitUsage = 2,        // bad option or argument
    ProbeExitCannotRead = 3,   // the file cannot be opened or read to its end
    ProbeExitNoStreams = 4,    // no video, audio or subtitle stream found
    ProbeExitCannotWrite = 5,  // the subtitle file cannot be written
};

// Every wait on the media framework is bounded by this many seconds: the
// discovery of the streams as a whole, and, while frames are read, the time
// without any new frame.
inline constexpr int kProbeDefaultTimeoutSeconds = 10;
inline constexpr int kProbeMaxTimeoutSeconds = 3600;

struct TProbeOptions {
    QString File;
    bool Frames = false;   // one line (or record) per video frame
    bool Json = false;     // one JSON object on standard output
    QString SrtPath;       // write the recording dates as subtitles here
    bool Help = false;
    int TimeoutSeconds = kProbeDefaultTimeoutSeconds;
};

// Parses the arguments that follow the program name. False with a message
// in `error` for an unknown option, a missing or extra argument, or a bad
// value. "--help" alone is enough (no file needed). "--" ends the options.
bool ParseProbeOptions(const QStringList& arguments, TProbeOptions& options, QString& error);

// The text printed by --help.
QString ProbeUsage();
