// The media factory's candidates by extension, and the choice of the MPEG-2
// splitter by the file's content.
#include "media/MediaFactory.h"
#include "media/PrivateFactoryPacks.h"
#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

// "source/splitter" by record names, candidates separated by " ; ".
QString Describe(const QList<TSourceCandidate>& list)
{
    QStringList parts;
    // A missing source or splitter is written as "-"; a splitter adds "=ClassId", which tells the
    // two "MPEG-2 Splitter" records apart (tsdemux against mpegpsdemux) although their names are
    // equal.
    for (const TSourceCandidate& c : list)
        parts << (c.Source ? c.Source->Name : QStringLiteral("-")) + QLatin1Char('/')
                + (c.Splitter ? c.Splitter->Name + QLatin1Char('=') + c.Splitter->ClassId : QStringLiteral("-"));
    return parts.join(QStringLiteral(" ; "));
}

// The preferred source record on its own, with no splitter record in the candidate.
const QString kPreferred = QStringLiteral("LAV Splitter Source/-");
const QString kMpegTs = QStringLiteral("File Source (Async.)/MPEG-2 Splitter=tsdemux");
const QString kMpegPs = QStringLiteral("File Source (Async.)/MPEG-2 Splitter=mpegpsdemux");
const QString kMpeg1 = QStringLiteral("File Source (Async.)/MPEG-I Stream Splitter=mpegpsdemux");
const QString kAvi = QStringLiteral("File Source (Async.)/AVI Splitter=avidemux");
const QString kAsf = QStringLiteral("File Source (Async.)/WM ASF Reader=asfdemux");
const QString kWave = QStringLiteral("File Source (Async.)/Wave Parser=wavparse");
// The file source with no splitter, which is what remains when no splitter matches.
const QString kSourceAlone = QStringLiteral("File Source (Async.)/-");

// Uses the same separator as Describe, so expected lists compare as single strings.
QString Join(const QStringList& l)
{
    return l.join(QStringLiteral(" ; "));
}

TEST(MediaFactoryCandidates, ByExtensionInLowerCase)
{
    TMediaFactory f;
    // Files that do not exist: the MPEG-2 splitter is chosen by extension.
    struct Case {
        const char* file;
        QString expected;
    };
    // Both lists put the preferred source first and the MPEG-I splitter last; they differ only in
    // the MPEG-2 splitter's class, program stream here and transport stream for the .ts family.
    const QString mpegPs = Join({kPreferred, kMpegPs, kMpeg1});
    const QString mpegTs = Join({kPreferred, kMpegTs, kMpeg1});
    // Case is ignored (a.MKV, a.MTS). avi and IVF put the AVI splitter before the preferred
    // source, wmv and asf put the ASF reader after it, and wav has one candidate. Only the file
    // name's own extension counts: .dv, no extension and a folder named v.avi all give the file
    // source twice, alone.
    const Case cases[] = {
        {"/v/a.mkv", mpegPs},   {"/v/a.MKV", mpegPs},  {"/v/a.mp4", mpegPs},   {"/v/a.mov", mpegPs},
        {"/v/a.3g2", mpegPs},   {"/v/a.mpg", mpegPs},  {"/v/a.mpeg", mpegPs},  {"/v/a.m1v", mpegPs},
        {"/v/a.mp2", mpegPs},   {"/v/a.mpe", mpegPs},  {"/v/a.vob", mpegPs},   {"/v/a.m4v", mpegPs},
        {"/v/a.m2v", mpegPs},   {"/v/a.ts", mpegTs},   {"/v/a.MTS", mpegTs},   {"/v/a.m2ts", mpegTs},
        {"/v/a.avi", Join({kAvi, kPreferred})},        {"/v/a.IVF", Join({kAvi, kPreferred})},
        {"/v/a.wmv", Join({kPreferred, kAsf})},        {"/v/a.asf", Join({kPreferred, kAsf})},
        {"/v/a.wav", kWave},
        {"/v/a.dv", Join({kSourceAlone, kSourceAlone})},
        {"/v/noextension", Join({kSourceAlone, kSourceAlone})},
        {"/v.avi/noextension", Join({kSourceAlone, kSourceAlone})},
    };
    // Without the private folder applied there is no private splitter.
    const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
    // Streaming the file name labels a failing case; EXPECT_EQ does not leave the test, so the
    // restore below always runs.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(f.Candidates(QString::fromUtf8(c.file))), c.expected) << c.file;
    PrivateRecords().LavSplitter = saved;
}

// Once a private splitter record exists, an extension outside the fixed lists gets it behind the
// file source, with the file source alone as the fallback.
TEST(MediaFactoryCandidates, TheOtherExtensionsTryThePrivateSplitterOnceItExists)
{
    TMediaFactory f;
    TFilterRecPtr saved = PrivateRecords().LavSplitter;
    PrivateRecords().LavSplitter =
        TFilterRec::Create(PrivatePacks::kLavSplitterId, QStringLiteral("Private LAV Splitter"), fkPrivate);
    // Computed while the record is set; the global is restored before the comparison, so a failure
    // cannot leave it changed.
    const QString described = Describe(f.Candidates(QStringLiteral("/v/a.flv")));
    PrivateRecords().LavSplitter = saved;
    EXPECT_EQ(described, Join({QStringLiteral("File Source (Async.)/Private LAV Splitter=lavsplitter"), kSourceAlone}));
}

TEST(MediaFactoryCandidates, TheMpeg2SplitterFollowsTheContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path is returned even if opening fails; the EXPECT only records the failure.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    QByteArray ts;
    // 40 packets of 188 bytes, each starting with the sync byte 0x47. The filler 0x11 never equals
    // it, so sync bytes fall exactly every 188 bytes.
    for (int i = 0; i < 40; ++i) {
        QByteArray packet(188, '\x11');
        packet[0] = 0x47;
        ts += packet;
    }
    QByteArray m2ts;  // 192-byte packets: a 4-byte time stamp, then the packet
    for (int i = 0; i < 40; ++i) {
        QByteArray packet(192, '\x22');
        // Sync bytes at 4, 196, 388 and so on, every 192 bytes.
        packet[4] = 0x47;
        m2ts += packet;
    }
    // Starts with the MPEG program stream pack start code.
    QByteArray ps("\x00\x00\x01\xBA", 4);
    ps += QByteArray(4000, '\x47');  // sync bytes after a pack header do not make it a TS
    QByteArray noise(5000, '\0');
    // Byte i is i*7919 mod 256. 7919 is odd, so every value appears once per 256 bytes, and 0x47
    // recurs every 256 bytes, matching neither packet size.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xFF);

    TMediaFactory f;
    // Index 1 is the MPEG-2 splitter's slot. Content overrides the extension: a .mpg holding TS
    // packets gets the TS class, and a .ts holding a pack header gets the PS class.
    EXPECT_EQ(f.Candidates(write(QStringLiteral("tv.mpg"), ts))[1].Splitter, f.Mpeg2TsSplitterRec);
    EXPECT_EQ(f.Candidates(write(QStringLiteral("cam.mts"), m2ts))[1].Splitter, f.Mpeg2TsSplitterRec);
    EXPECT_EQ(f.Candidates(write(QStringLiteral("dvd.ts"), ps))[1].Splitter, f.Mpeg2PsSplitterRec);
    // Readable content that is not a transport stream gives the PS class even for .ts, unlike the
    // extension-only choice for a missing .ts file.
    EXPECT_EQ(f.Candidates(write(QStringLiteral("noise.ts"), noise))[1].Splitter, f.Mpeg2PsSplitterRec);
    EXPECT_TRUE(LooksLikeTransportStream(dir.filePath(QStringLiteral("tv.mpg"))));
    EXPECT_FALSE(LooksLikeTransportStream(dir.filePath(QStringLiteral("dvd.ts"))));
    // A file that cannot be read is not a transport stream.
    EXPECT_FALSE(LooksLikeTransportStream(dir.filePath(QStringLiteral("missing.ts"))));
    // An empty file says nothing: the extension decides.
    EXPECT_EQ(f.Candidates(write(QStringLiteral("empty.m2ts"), {}))[1].Splitter, f.Mpeg2TsSplitterRec);
}

// Both separators count and accented names pass unchanged; a name with no folder is returned as
// is.
TEST(MediaFactoryCandidates, FileNamesWithoutFolder)
{
    EXPECT_EQ(FileNameWithoutFolder(QStringLiteral("/a/b/film.avi")), QStringLiteral("film.avi"));
    EXPECT_EQ(FileNameWithoutFolder(QStringLiteral("c:\\x\\Vidéo été.mkv")), QStringLiteral("Vidéo été.mkv"));
    EXPECT_EQ(FileNameWithoutFolder(QStringLiteral("film.avi")), QStringLiteral("film.avi"));
}

}  // namespace
