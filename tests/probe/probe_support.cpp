#include "probe_support.h"

#include "support/TestMedia.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>

#ifndef FRAMELIFT_PROBE
#error "FRAMELIFT_PROBE must name the built framelift-probe"
#endif

namespace probetest {
namespace {

constexpr std::size_t kSequence = 12000;

std::uint8_t Bcd(int value) { return std::uint8_t(((value / 10) << 4) | (value % 10)); }

}  // namespace

ProbeRun RunProbe(const QStringList& arguments, int timeoutMs)
{
    ProbeRun run;
    QProcess process;
    process.start(QStringLiteral(FRAMELIFT_PROBE), arguments);
    run.Started = process.waitForStarted(10000);
    if (!run.Started)
        return run;
    run.Finished = process.waitForFinished(timeoutMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
    }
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

void WriteTimeCode(std::uint8_t* frame, std::size_t size, int hours, int minutes, int seconds, int frames)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        std::uint8_t* s = frame + k * kSequence;
        for (std::size_t pack : {std::size_t(110), std::size_t(190)}) {
            s[pack] = 0x13;
            s[pack + 1] = Bcd(frames);
            s[pack + 2] = Bcd(seconds);
            s[pack + 3] = Bcd(minutes);
            s[pack + 4] = Bcd(hours);
        }
    }
}

void RemoveTimeCodes(std::uint8_t* frame, std::size_t size)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        frame[k * kSequence + 110] = 0xFF;
        frame[k * kSequence + 190] = 0xFF;
    }
}

void WriteRecDate(std::uint8_t* frame, std::size_t size, int year, int month, int day, int hour, int minute,
                  int second)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        std::uint8_t* s = frame + k * kSequence;
        s[458] = 0x62;
        s[459] = 0xFF;
        s[460] = Bcd(day);
        s[461] = Bcd(month);
        s[462] = Bcd(year % 100);
        s[463] = 0x63;
        s[464] = 0xFF;
        s[465] = Bcd(second);
        s[466] = Bcd(minute);
        s[467] = Bcd(hour);
    }
}

void RemoveRecDates(std::uint8_t* frame, std::size_t size)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        frame[k * kSequence + 458] = 0xFF;
        frame[k * kSequence + 463] = 0xFF;
    }
}

FramePacks ExpectedPacks(int i)
{
    FramePacks p;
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
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QByteArray data = in.readAll();
    if (data.size() < qsizetype(frameSize) || data.size() % qsizetype(frameSize) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a run of %2-byte frames").arg(source).arg(frameSize);
        return false;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    const int count = int(data.size() / qsizetype(frameSize));
    for (int i = 0; i < count; ++i)
        EditFrame(bytes + std::size_t(i) * frameSize, frameSize, i);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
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
    return TestMedia::DamagedCopy(source, folder, QStringLiteral("damaged-gop%1.mkv").arg(gop), 0.5, 0.06, 20240611);
}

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
