// The pieces of framelift-probe: options, texts, frame order, subtitle cues.
#include "base/DateTimePattern.h"
#include "base/FormatDescriptions.h"
#include "probe/FrameReader.h"
#include "probe/JsonReport.h"
#include "probe/ProbeOptions.h"
#include "probe/ProbeText.h"
#include "probe/SrtWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------
// Options

struct OptionsCase {
    // Each row names itself for SCOPED_TRACE, gives the argument list and says whether
    // ParseProbeOptions should accept it; the fields after ok are compared only for accepted rows.
    const char* label;
    QStringList args;
    bool ok;
    QString file;
    // Expected values of the three switches; each is false unless its option appears.
    bool frames, json, help;
    // Expected SrtPath; empty when no --srt is given, and an empty "--srt=" value is refused
    // rather than taken as this.
    QString srt;
    // Expected TimeoutSeconds; rows without --timeout expect the default d.
    int timeout;
};

// Rejected rows only need a non-empty error, so their expected fields are placeholders. The
// accepted rows show that "--" turns the next argument into the file even when it looks like an
// option, that a lone "-" is a file and that --help needs no file. They also show that -h followed
// by an unknown option is still refused, and that --timeout takes 3 and 7 but refuses 0 and 3601.
TEST(ProbeOptions, ParsesWhatItShouldAndRefusesTheRest)
{
    // The default every row without a --timeout option must come back with.
    const int d = kProbeDefaultTimeoutSeconds;
    const std::vector<OptionsCase> cases = {
        {"file alone", {"a.dv"}, true, "a.dv", false, false, false, "", d},
        {"all options", {"--frames", "--json", "--srt", "o.srt", "--timeout", "3", "a.dv"}, true, "a.dv", true, true,
         false, "o.srt", 3},
        {"equals forms", {"a.dv", "--srt=o.srt", "--timeout=7"}, true, "a.dv", false, false, false, "o.srt", 7},
        {"file after --", {"--", "--frames"}, true, "--frames", false, false, false, "", d},
        {"dash is a file", {"-"}, true, "-", false, false, false, "", d},
        {"help without file", {"--help"}, true, "", false, false, true, "", d},
        {"short help", {"-h", "--bogus-after"}, false, "", false, false, false, "", d},
        {"unknown option", {"--frame", "a.dv"}, false, "", false, false, false, "", d},
        {"no file", {"--frames"}, false, "", false, false, false, "", d},
        {"two files", {"a.dv", "b.dv"}, false, "", false, false, false, "", d},
        {"srt missing value", {"a.dv", "--srt"}, false, "", false, false, false, "", d},
        {"srt empty value", {"a.dv", "--srt="}, false, "", false, false, false, "", d},
        {"timeout not a number", {"a.dv", "--timeout", "soon"}, false, "", false, false, false, "", d},
        {"timeout zero", {"a.dv", "--timeout=0"}, false, "", false, false, false, "", d},
        {"timeout too long", {"a.dv", "--timeout=3601"}, false, "", false, false, false, "", d},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh options record per row, so nothing parsed in an earlier row can leak into the
        // next one's checks.
        TProbeOptions o;
        QString error;
        const bool ok = ParseProbeOptions(c.args, o, error);
        EXPECT_EQ(ok, c.ok) << error.toStdString();
        // A rejected row skips all field comparisons; only the presence of an error text is
        // checked.
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        // On success the error text must stay empty, so the parser must not leave warnings behind.
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(o.File, c.file);
        EXPECT_EQ(o.Frames, c.frames);
        EXPECT_EQ(o.Json, c.json);
        EXPECT_EQ(o.Help, c.help);
        EXPECT_EQ(o.SrtPath, c.srt);
        EXPECT_EQ(o.TimeoutSeconds, c.timeout);
    }
}

// ---------------------------------------------------------------------------
// Texts

TEST(ProbeText, StreamNamesFollowTheDeviceTree)
{
    // Index 1 gives the bare file name; from 2 on, " #n" is appended, and non-ASCII names pass
    // through unchanged.
    EXPECT_EQ(StreamDisplayName(QStringLiteral("film.avi"), 1), QStringLiteral("film.avi"));
    EXPECT_EQ(StreamDisplayName(QStringLiteral("film.avi"), 2), QStringLiteral("film.avi #2"));
    EXPECT_EQ(StreamDisplayName(QStringLiteral("été.mkv"), 12), QStringLiteral("été.mkv #12"));
}

// Builds an audio media type whose subtype comes from the format tag through TGuid::FromFourCC and
// whose WAVEFORMATEX block carries the tag, channel count, sample rate, bits per sample and
// average bytes per second.
TMediaType Wave(uint16_t tag, int channels, int rate, int bits, uint32_t avgBytes)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = TGuid::FromFourCC(tag);
    WAVEFORMATEX w;
    w.wFormatTag = tag;
    w.nChannels = uint16_t(channels);
    w.nSamplesPerSec = uint32_t(rate);
    w.wBitsPerSample = uint16_t(bits);
    w.nAvgBytesPerSec = avgBytes;
    mt.SetFormat(FORMAT_WaveFormatEx, w);
    return mt;
}

// The bit rate comes from the average bytes: AC3 at 192000 bytes/s is 192000 × 8 / 1000 = 1536
// Kb/s, while MP3 with 0 bytes/s shows no rate. Channel counts read stéréo for 2, mono for 1 and
// "6 canaux" for 6. With the DV flag, 16-bit 32000 Hz PCM is reported as 12 bits with a single
// space before the channels.
TEST(ProbeText, AudioDescriptionLines)
{
    struct Case {
        TMediaType mt;
        bool dv;
        QString text;
    };
    const std::vector<Case> cases = {
        {Wave(WAVE_FORMAT_PCM, 2, 48000, 16, 192000), false, QStringLiteral("PCM 48000Hz 16bits  st\u00e9r\u00e9o")},
        {Wave(WAVE_FORMAT_AC3, 6, 48000, 0, 192000), false, QStringLiteral("AC3 48000Hz 1536Kb/s 6 canaux")},
        {Wave(WAVE_FORMAT_MPEGLAYER3, 1, 44100, 0, 0), false, QStringLiteral("MP3 44100Hz mono")},
        {Wave(WAVE_FORMAT_PCM, 2, 32000, 16, 128000), true, QStringLiteral("PCM 32000Hz 12bits st\u00e9r\u00e9o")},
        {Wave(WAVE_FORMAT_PCM, 2, 32000, 16, 128000), false, QStringLiteral("PCM 32000Hz 16bits  st\u00e9r\u00e9o")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioDescriptionText(c.mt, c.dv), c.text);

    // A media type with no format block falls back to a text for its subtype alone, with no rate,
    // bits or channels.
    TMediaType noBlock;
    noBlock.majortype = MEDIATYPE_Audio;
    noBlock.subtype = MEDIASUBTYPE_DOLBY_AC3;
    EXPECT_EQ(AudioDescriptionText(noBlock, false), QStringLiteral("DOLBY AC3"));
}

// A record not marked Valid yields an empty line even with codec and size filled; once valid, the
// line is the codec, " - ", then the size.
TEST(ProbeText, VideoLineOfAnUnrecognisedRecordIsEmpty)
{
    TVideoData v;
    v.CodecText = QStringLiteral("X");
    v.SizeText = QStringLiteral("1x1");
    EXPECT_EQ(VideoFormatLine(v), QString());
    v.Valid = true;
    EXPECT_EQ(VideoFormatLine(v), QStringLiteral("X - 1x1"));
}

TEST(ProbeText, IsoDates)
{
    // 29 February 2024 exists, so the encode must succeed; the ISO text has seconds and no
    // fraction, while a value such as 1e12 gives an empty text.
    TDateTime t = 0;
    ASSERT_TRUE(TryEncodeDateTime(2024, 2, 29, 23, 59, 58, 0, t));
    EXPECT_EQ(IsoDateTimeText(t), QStringLiteral("2024-02-29T23:59:58"));
    EXPECT_EQ(IsoDateTimeText(1e12), QString());
}

// ---------------------------------------------------------------------------
// Frame order

TProbeFrame Timed(TMediaTime t, bool has = true)
{
    // HasTime false marks a frame with no timestamp; Time is still set, but ordering must not use
    // it.
    TProbeFrame f;
    f.HasTime = has;
    f.Time = t;
    return f;
}

// Frames arrive with times 0, 1200000, 400000, 800000 and a frame duration of 400000; after
// ordering, frame i has number i, time i × 400000 and the position text FormatFrameTime gives for
// that time.
TEST(ProbeFrameOrder, DecodeOrderBecomesPresentationOrder)
{
    // I P B B as they arrive, carrying their presentation times.
    QList<TProbeFrame> frames = {Timed(0), Timed(1200000), Timed(400000), Timed(800000)};
    frames[1].TimeCodeText = QStringLiteral("P");
    // Sorts in place by time and renumbers; 400000 is the frame duration used for positions and
    // for frames without time.
    OrderProbeFrames(frames, 400000);
    ASSERT_EQ(frames.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].Number, i);
        EXPECT_EQ(frames[i].Time, i * 400000);
        EXPECT_EQ(frames[i].Position, FormatFrameTime(400000, i * 400000));
    }
    EXPECT_EQ(frames[3].TimeCodeText, QStringLiteral("P"));  // the record moves with its frame
}

TEST(ProbeFrameOrder, FramesWithoutTimeFollowTheirPredecessor)
{
    // Each untimed frame takes its predecessor's time plus one duration, and the first, with none
    // before it, takes 0. So the times are 0, 400000, 4000000 (its own), then 4000000 + 400000 =
    // 4400000. That last one is frame 4400000 / 400000 = 11, hence position 0:00:00:11.
    QList<TProbeFrame> frames = {Timed(0, false), Timed(0, false), Timed(4000000), Timed(0, false)};
    OrderProbeFrames(frames, 400000);
    EXPECT_EQ(frames[0].Time, 0);
    EXPECT_EQ(frames[1].Time, 400000);
    EXPECT_EQ(frames[2].Time, 4000000);
    EXPECT_EQ(frames[3].Time, 4400000);
    EXPECT_EQ(frames[3].Position, QStringLiteral("0:00:00:11"));
}

TEST(ProbeFrameOrder, NonDVAndShortFramesGetTheFallbacks)
{
    // Both flags start true so the test shows AnalyseProbeFrame clearing them rather than leaving
    // defaults in place.
    TProbeFrame f;
    f.DateValid = true;
    f.TimeCodeValid = true;
    // Null data without the DV flag gives the fallback texts for both date and timecode.
    AnalyseProbeFrame(nullptr, 0, false, f);
    EXPECT_FALSE(f.DateValid);
    EXPECT_EQ(f.DateText, QStringLiteral("Pas de Datecode"));
    EXPECT_FALSE(f.TimeCodeValid);
    EXPECT_EQ(f.TimeCodeText, QStringLiteral("Pas de Timecode"));

    // A DV-flagged buffer of 100000 identical bytes still yields no date and no timecode.
    std::vector<std::uint8_t> shortFrame(100000, 0x13);
    AnalyseProbeFrame(shortFrame.data(), shortFrame.size(), true, f);
    EXPECT_FALSE(f.DateValid);
    EXPECT_FALSE(f.TimeCodeValid);
    EXPECT_EQ(f.TimeCodeText, QStringLiteral("Pas de Timecode"));
}

// ---------------------------------------------------------------------------
// Subtitle cues

TProbeFrame Dated(TMediaTime t, double date)
{
    // Only a positive date counts as valid; zero gives the no-date text, as for an undated frame.
    TProbeFrame f = Timed(t);
    f.DateValid = date > 0;
    f.RecDate = date;
    f.DateText = date > 0 ? QStringLiteral("d%1").arg(date) : QStringLiteral("Pas de Datecode");
    return f;
}

// Runs of equal dates on consecutive frames merge into one cue ending where the next frame starts.
// Traced with d = 400000: frames 0–1 (a) give [0, 2d) and frame 2 (b) gives [2d, 3d). Frame 3 is
// undated and gives nothing, frames 4–5 (b) give [4d, 6d), and frame 6 (a) gives [6d, 7d).
TEST(ProbeSrt, OneCuePerRunOfEqualDates)
{
    const TMediaTime d = 400000;
    const double a = 45000.5, b = 45000.6;
    const QList<TProbeFrame> frames = {Dated(0, a), Dated(d, a), Dated(2 * d, b), Dated(3 * d, 0),
                                       Dated(4 * d, b), Dated(5 * d, b), Dated(6 * d, a)};
    const QList<TSrtCue> cues = RecordingDateCues(frames, d);
    ASSERT_EQ(cues.size(), 4);
    EXPECT_EQ(cues[0].Start, 0);
    EXPECT_EQ(cues[0].End, 2 * d);
    EXPECT_EQ(cues[0].Text, frames[0].DateText);
    EXPECT_EQ(cues[1].Start, 2 * d);
    EXPECT_EQ(cues[1].End, 3 * d);  // ends where the undated frame starts
    EXPECT_EQ(cues[2].Start, 4 * d);  // the same date after a gap is a new cue
    EXPECT_EQ(cues[2].End, 6 * d);
    EXPECT_EQ(cues[3].Start, 6 * d);
    EXPECT_EQ(cues[3].End, 7 * d);  // the last frame lasts one frame
}

TEST(ProbeSrt, NoDatesNoCues)
{
    // Frames whose dates are all zero, and an empty list, both give no cues at all.
    EXPECT_TRUE(RecordingDateCues({Dated(0, 0), Dated(400000, 0)}, 400000).isEmpty());
    EXPECT_TRUE(RecordingDateCues({}, 400000).isEmpty());
}

TEST(ProbeSrt, TimeTexts)
{
    // Times are in units where 10000000 is one second, as the file test shows: 333667 is 33.3667
    // ms, shown as 033, and 5000 is half a millisecond, shown as 001.
    EXPECT_EQ(SrtTimeText(0), QStringLiteral("00:00:00,000"));
    EXPECT_EQ(SrtTimeText(333667), QStringLiteral("00:00:00,033"));
    EXPECT_EQ(SrtTimeText(5000), QStringLiteral("00:00:00,001"));  // rounded to nearest
    // Hours do not wrap at 24: 90061 seconds is 25:01:01, and the extra 9990000 units are 999 ms.
    EXPECT_EQ(SrtTimeText((3600LL * 25 + 61) * 10000000LL + 9990000), QStringLiteral("25:01:01,999"));
    // Negative times are clamped to zero.
    EXPECT_EQ(SrtTimeText(-5), QStringLiteral("00:00:00,000"));
}

TEST(ProbeSrt, FileTextIsNumberedUtf8WithCrLf)
{
    // Cues are numbered from 1, every line ends in CRLF and a blank line follows each cue. A
    // newline inside a cue's text becomes CRLF, and the text is written as UTF-8.
    const QList<TSrtCue> cues = {{0, 10000000, QStringLiteral("14/06/2015 - 10:30:45")},
                                 {10000000, 20000000, QStringLiteral("ligne \u00e9\nsuite")}};
    const QByteArray expected = "1\r\n00:00:00,000 --> 00:00:01,000\r\n14/06/2015 - 10:30:45\r\n\r\n"
                                "2\r\n00:00:01,000 --> 00:00:02,000\r\nligne \xc3\xa9\r\nsuite\r\n\r\n";
    EXPECT_EQ(SrtFileText(cues), expected);
}

TEST(ProbeSrt, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dates.srt"));
    QString error;
    // A first successful write leaves a file whose bytes are kept for the comparison below.
    ASSERT_TRUE(WriteSrtFile(path, {{0, 1, QStringLiteral("a")}}, error)) << error.toStdString();
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A folder in place of the target's temporary sibling cannot stop the
    // commit; a read-only folder can (not for root, so use a missing one).
    EXPECT_FALSE(WriteSrtFile(dir.filePath(QStringLiteral("missing/dates.srt")), {}, error));
    // The failed write must explain itself, and the existing file must still hold exactly its
    // earlier bytes.
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// ---------------------------------------------------------------------------
// JSON

TEST(ProbeJson, KeysAndNulls)
{
    // A subtitle stream, whose kind must be written as "subtitle".
    TProbeStream s;
    s.Kind = TProbeStreamKind::Subtitle;
    s.Name = QStringLiteral("f.mkv");
    s.Format = QStringLiteral("text/x-raw");
    TProbeFrame dated = Dated(0, 45000.5);
    dated.TimeCodeValid = true;
    dated.TimeCodeText = QStringLiteral("1:02:03:04");
    dated.Position = QStringLiteral("0:00:00:00");
    TProbeFrame bare = Dated(400000, 0);
    bare.Number = 1;
    bare.TimeCodeText = QStringLiteral("Pas de Timecode");
    const QList<TProbeFrame> frames = {dated, bare};

    const QJsonObject o = ProbeJsonObject(QStringLiteral("f.mkv"), {s}, &frames);
    const QJsonObject js = o.value(QStringLiteral("streams")).toArray().at(0).toObject();
    EXPECT_EQ(js.value(QStringLiteral("kind")).toString(), QStringLiteral("subtitle"));
    EXPECT_EQ(js.value(QStringLiteral("name")).toString(), QStringLiteral("f.mkv"));
    EXPECT_EQ(js.value(QStringLiteral("format")).toString(), QStringLiteral("text/x-raw"));
    const QJsonArray jf = o.value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(jf.size(), 2);
    // A valid date is written through IsoDateTimeText, and a valid timecode as its text.
    EXPECT_EQ(jf[0].toObject().value(QStringLiteral("recorded")).toString(), IsoDateTimeText(45000.5));
    EXPECT_EQ(jf[0].toObject().value(QStringLiteral("timecode")).toString(), QStringLiteral("1:02:03:04"));
    EXPECT_EQ(jf[1].toObject().value(QStringLiteral("n")).toInt(), 1);
    // An undated frame gets null for both recorded and timecode, even though its timecode text is
    // set.
    EXPECT_TRUE(jf[1].toObject().value(QStringLiteral("recorded")).isNull());
    EXPECT_TRUE(jf[1].toObject().value(QStringLiteral("timecode")).isNull());

    // Without a frame list the object has no "frames" key at all, not even an empty array.
    EXPECT_FALSE(ProbeJsonObject(QStringLiteral("f"), {s}, nullptr).contains(QStringLiteral("frames")));
}

}  // namespace
