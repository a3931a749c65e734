/*
 * Helpers for the probe tests. RunProbe starts the built framelift-probe as a child process and
 * collects its exit code and output, which JsonOf parses. ExpectedPacks must match EditFrame,
 * which WriteEditedDV applies to every frame of a DV copy. DamagedMatroska builds an H.264
 * Matroska file and returns a copy with part of its bytes damaged. FrameOfPosition turns position
 * text back into a frame number.
 */
#include "probe_support.h"

#include "support/DVPackEdit.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#ifndef FRAMELIFT_PROBE
#error "FRAMELIFT_PROBE must name the built framelift-probe"
#endif

namespace probetest {

ProbeRun RunProbe(const QStringList& arguments, int timeoutMs)
{
    ProbeRun run;
    QProcess process;
    process.start(QStringLiteral(FRAMELIFT_PROBE), arguments);
    // Gives the program 10 seconds to start. If it does not start, the run returns with Finished
    // false and ExitCode -1.
    run.Started = process.waitForStarted(10000);
    if (!run.Started)
        return run;
    run.Finished = process.waitForFinished(timeoutMs);
    // A program still running at the time-out is killed, and its end is awaited for up to 5
    // seconds.
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or a kill gives -1, so it cannot pass as a real exit code.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QJsonObject JsonOf(const ProbeRun& run)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

FramePacks ExpectedPacks(int i)
{
    FramePacks p;
    // Mirrors EditFrame step by step. For example, frame 7 has no time code, and frame 18 gets
    // month 13, which must read as no date.
    if (i % 11 != 7)
        p.TimeCode = QString::asprintf("%d:%02d:%02d:%02d", 2 + i / 20, 59 - i % 7, i % 60, i % 25);
    if (i >= 15 && i <= 17)
        return p;  // no date packs
    if (i == 18)
        return p;  // month 13
    p.Recorded = QString::asprintf("2021-04-05T23:59:%02d", 30 + i / 5);
    if (i >= 19)
        p.Recorded = QString::asprintf("2024-02-29T07:08:%02d", i / 5);
    return p;
}

namespace {

void EditFrame(std::uint8_t* frame, std::size_t size, int i)
{
    // Frames whose index modulo 11 is 7 lose their time codes, and every other frame gets one
    // built from its index.
    if (i % 11 == 7) {
        RemoveTimeCodes(frame, size);
    } else {
        WriteTimeCode(frame, size, 2 + i / 20, 59 - i % 7, i % 60, i % 25);
    }
    if (i >= 15 && i <= 17)
        RemoveRecDates(frame, size);
    else if (i == 18)
        WriteRecDate(frame, size, 2021, 13, 5, 23, 59, 33);
    else if (i >= 19)
        WriteRecDate(frame, size, 2024, 2, 29, 7, 8, i / 5);
    else
        WriteRecDate(frame, size, 2021, 4, 5, 23, 59, 30 + i / 5);
}

}  // namespace

bool WriteEditedDV(const QString& source, const QString& target, std::size_t frameSize, QString* error)
{
    return EditDVFile(source, target, frameSize, EditFrame, error);
}

QString DamagedMatroska(const QString& folder, int frames, int gop)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mkv);
    recipe.name = QStringLiteral("h264-aac-gop%1").arg(gop);
    recipe.audioCodecs = {QStringLiteral("aac")};
    recipe.frames = frames;
    recipe.gop = gop;
    const QString source = TestMedia::Video(recipe);
    if (source.isEmpty())
        return {};
    // Noise starts at half the file and covers 6 % of its bytes, with a fixed last argument so
    // each run damages the same bytes.
    return TestMedia::DamagedCopy(source, folder, QStringLiteral("damaged-gop%1.mkv").arg(gop), 0.5, 0.06, 20240611);
}

// For example, "0:00:04:05" gives 4 × 25 + 5 = 105. Any text that is not four numeric parts gives
// -1.
int FrameOfPosition(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return -1;
    int n = 0;
    const int scale[] = {3600 * 25, 60 * 25, 25, 1};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        if (!ok)
            return -1;
        n += v * scale[i];
    }
    return n;
}

}  // namespace probetest
