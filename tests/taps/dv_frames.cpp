/*
 * Makes real DV frames by running the ffmpeg command line and caching the first frame of each
 * kind. It also offers writers that overwrite single bytes at fixed offsets inside a numbered
 * sequence of a frame. RealFrame is the entry point: it locks a static mutex, builds a frame with
 * MakeRealFrame on a cache miss and returns a copy. Every writer goes through Seq, which adds k
 * whole sequences to the frame start. Callers must therefore give a k whose bytes lie inside the
 * frame. A failed ffmpeg run adds a gtest failure and caches an empty vector.
 */
#include "dv_frames.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace dvtest {

namespace {

// Encodes 0.2 s of test pattern and a 440 Hz sine with ffmpeg's DV target, then keeps only the
// first frame's bytes. QTemporaryDir removes the folder and the file when dir goes out of scope,
// which happens after the read.
std::vector<std::uint8_t> MakeRealFrame(RealDV which)
{
    const bool pal = which == RealDV::Pal43 || which == RealDV::Pal169;
    const bool wide = which == RealDV::Pal169 || which == RealDV::Ntsc169;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    const QString out = dir.filePath(QStringLiteral("frame.dv"));
    QStringList args = {
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        pal ? QStringLiteral("testsrc=size=720x576:rate=25") : QStringLiteral("testsrc=size=720x480:rate=30000/1001"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000"),
        QStringLiteral("-t"), QStringLiteral("0.2"),
        QStringLiteral("-target"), pal ? QStringLiteral("pal-dv") : QStringLiteral("ntsc-dv"),
        QStringLiteral("-aspect"), wide ? QStringLiteral("16:9") : QStringLiteral("4:3"),
        QStringLiteral("-timecode"), QStringLiteral("01:02:03:04"),
        QStringLiteral("-metadata"), QStringLiteral("creation_time=2021-04-05T10:20:30"),
        out};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // A timeout of 60 s, a crash or a non-zero exit all fail. `-v error` limits the shown stderr
    // to errors.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << out.toStdString();
        return {};
    }
    const qint64 frameSize = pal ? DVFrameSize625 : DVFrameSize525;
    // Reads exactly one frame of the chosen system; a shorter file fails.
    const QByteArray bytes = file.read(frameSize);
    if (bytes.size() != frameSize) {
        ADD_FAILURE() << "ffmpeg wrote " << bytes.size() << " bytes";
        return {};
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

// The mutex lets tests on several threads share the map. Failures are cached too, so ffmpeg runs
// at most once per kind.
std::vector<std::uint8_t> RealFrame(RealDV which)
{
    static std::mutex lock;
    static std::map<RealDV, std::vector<std::uint8_t>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(which);
    if (it == made.end())
        it = made.emplace(which, MakeRealFrame(which)).first;
    return it->second;
}

std::uint8_t Bcd(int value)
{
    // Packs tens into the high nibble and units into the low nibble, so 59 becomes 0x59. Only
    // 0..99 give a two-digit BCD byte.
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

std::uint8_t* Seq(std::vector<std::uint8_t>& frame, int k)
{
    // Start of sequence k, at k * DVSequenceSize; nothing checks k against the frame size.
    return frame.data() + static_cast<std::size_t>(k) * DVSequenceSize;
}

void SetDSF(std::vector<std::uint8_t>& frame, int k, std::uint8_t dsf)
{
    Seq(frame, k)[3] = dsf;
}

void WriteTimeCodeBytes(std::vector<std::uint8_t>& frame, int k, std::uint8_t sc0Header, std::uint8_t sc1Header,
                        std::uint8_t frames, std::uint8_t seconds, std::uint8_t minutes, std::uint8_t hours)
{
    std::uint8_t* s = Seq(frame, k);
    const std::uint8_t data[4] = {frames, seconds, minutes, hours};
    // The same four data bytes follow each header: 111..114 after SC0 and 191..194 after SC1.
    s[110] = sc0Header;
    s[190] = sc1Header;
    for (int i = 0; i < 4; ++i) {
        s[111 + i] = data[i];
        s[191 + i] = data[i];
    }
}

void WriteTimeCode(std::vector<std::uint8_t>& frame, int k, int hours, int minutes, int seconds, int frames)
{
    // The arguments run hours first while the bytes run frames first; the reordering happens here.
    WriteTimeCodeBytes(frame, k, 0x13, 0x13, Bcd(frames), Bcd(seconds), Bcd(minutes), Bcd(hours));
}

void RemoveTimeCodes(std::vector<std::uint8_t>& frame)
{
    for (std::size_t k = 0; k < frame.size() / DVSequenceSize; ++k) {
        // Only the headers change; the old data bytes remain in place.
        Seq(frame, int(k))[110] = 0xFF;
        Seq(frame, int(k))[190] = 0xFF;
    }
}

void WriteRecDateBytes(std::vector<std::uint8_t>& frame, int k, std::uint8_t dateHeader, std::uint8_t timeHeader,
                       std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t second,
                       std::uint8_t minute, std::uint8_t hour)
{
    std::uint8_t* s = Seq(frame, k);
    // Date pack data sits at 460..462 and time pack data at 465..467; bytes 459 and 464 are not
    // written.
    s[458] = dateHeader;
    s[460] = day;
    s[461] = month;
    s[462] = year;
    s[463] = timeHeader;
    s[465] = second;
    s[466] = minute;
    s[467] = hour;
}

void WriteRecDate(std::vector<std::uint8_t>& frame, int k, int year, int month, int day, int hour, int minute,
                  int second)
{
    // Only the last two year digits are stored, so 2021 becomes 0x21; the reader's century rule
    // restores 20xx for years 00..39.
    WriteRecDateBytes(frame, k, 0x62, 0x63, Bcd(day), Bcd(month), Bcd(year % 100), Bcd(second), Bcd(minute),
                      Bcd(hour));
}

void RemoveRecDates(std::vector<std::uint8_t>& frame)
{
    for (std::size_t k = 0; k < frame.size() / DVSequenceSize; ++k) {
        // Only the two headers change, in each whole sequence.
        Seq(frame, int(k))[458] = 0xFF;
        Seq(frame, int(k))[463] = 0xFF;
    }
}

void WriteAudioSource(std::vector<std::uint8_t>& frame, int k, std::uint8_t header, std::uint8_t byte4)
{
    // byte4 lies four bytes after the header; the other pack bytes stay as they were.
    Seq(frame, k)[4323] = header;
    Seq(frame, k)[4327] = byte4;
}

void RemoveAudioSources(std::vector<std::uint8_t>& frame)
{
    // Only the header is overwritten, in each whole sequence.
    for (std::size_t k = 0; k < frame.size() / DVSequenceSize; ++k)
        Seq(frame, int(k))[4323] = 0xFF;
}

void WriteVideoControl(std::vector<std::uint8_t>& frame, int k, std::uint8_t header, std::uint8_t display)
{
    // The display byte sits two bytes after the header.
    Seq(frame, k)[453] = header;
    Seq(frame, k)[455] = display;
}

} // namespace dvtest
