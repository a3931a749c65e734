#pragma once
// Running the built framelift-probe, and DV files whose packs change frame by
// frame.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace probetest {

struct ProbeRun {
    bool Started = false;
    bool Finished = false;   // ended by itself within the time allowed
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the program with `arguments`, killing it after `timeoutMs`.
ProbeRun RunProbe(const QStringList& arguments, int timeoutMs = 60000);

// Standard output parsed as one JSON object; empty when it is not one.
QJsonObject JsonOf(const ProbeRun& run);

// What one frame of an edited DV file carries.
struct FramePacks {
    std::optional<QString> Recorded;   // ISO 8601, or no (valid) date
    std::optional<QString> TimeCode;   // H:MM:SS:FF, or none
};

// The edits applied to frame `i` of every edited DV file, and what the frame
// then reads as. Dates change every 5 frames, the time code every frame;
// some frames have no date, an impossible date or no time code.
FramePacks ExpectedPacks(int i);

// Copies the raw DV file `source` to `target`, editing each frame's
// recording date and time code packs as ExpectedPacks says. `frameSize` is
// 144000 (625/50) or 120000 (525/60). False on failure.
bool WriteEditedDV(const QString& source, const QString& target, std::size_t frameSize, QString* error = nullptr);

// An ffmpeg Matroska file (H.264 with AAC sound, 320x240 at 25 frames per
// second, `frames` frames carrying their marks, a key frame every `gop`
// frames) copied into `folder` with noise over 6 % of its bytes from the
// middle on. Empty on failure.
QString DamagedMatroska(const QString& folder, int frames, int gop);

// Frame number of a position text H:MM:SS:FF at 25 frames per second; -1 when
// the text is not one.
int FrameOfPosition(const QString& text);

}  // namespace probetest
