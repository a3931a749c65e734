// Scene files: reading (counts, text-field encodings, flags, truncated and
// missing files) and the previous/next scene look-ups.
#include "navigation/Scenes.h"

#include "scenes_file_writer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using scenes_writer::Build;
using scenes_writer::Record;
using scenes_writer::TextField;
using scenes_writer::TextKind;
using scenes_writer::Written;

// Each test gets its own temporary folder. Files written there are removed with the fixture, so
// tests that reuse a file name never see another test's file.
class Scenes : public ::testing::Test {
protected:
    // Writes the bytes to `name` in the test's folder, replacing any earlier file of that name,
    // and returns the path. A failed write is recorded as a test failure, but the path is still
    // returned.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("clip.scn"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(scenes_writer::WriteFile(path, bytes));
        return path;
    }

    // A one-scene list with values that no file here holds. Tests that expect a failed load start
    // from it and compare the result with a fresh copy, which shows LoadScenes left the list as it
    // was.
    static TScenesList Sentinel()
    {
        TScenesList list;
        list.Add(TScene{QStringLiteral("previous.scn"), 77, 88});
        return list;
    }

    QTemporaryDir dir;
};

// 24 + 1 + 8 + 2 + 11 + 2 + 12 + 1 + 8 + 6 + 1 + 12 = 88 bytes, the same layout Build writes for a
// file with no following records.
TEST_F(Scenes, HandWrittenFileWithCountZero)
{
    // 24 bytes, empty text, 8 bytes, count 0, 11 bytes, flags 0 0, 12 bytes,
    // empty text, start 10, second 20, 6 bytes, empty text, 8 + 4 bytes.
    QByteArray bytes(24, '\x11');
    // A zero length byte: an empty Short text field.
    bytes += '\0';
    bytes += QByteArray(8, '\x22');
    // The scene count, low byte first: 0.
    bytes += QByteArray("\x00\x00", 2);
    bytes += QByteArray(11, '\x33');
    // Both flag bytes are 0, so the first scene has neither the four extra bytes nor the extra
    // text.
    bytes += QByteArray("\x00\x00", 2);
    bytes += QByteArray(12, '\x44');
    bytes += '\0';
    // Start 10 (0x0A) and second value 20 (0x14), each as a little-endian 32-bit value.
    bytes += QByteArray("\x0A\x00\x00\x00\x14\x00\x00\x00", 8);
    bytes += QByteArray(6, '\x55');
    bytes += '\0';
    // The 8 + 4 bytes Build writes after the first scene's trailer text.
    bytes += QByteArray(12, '\x66');
    ASSERT_EQ(bytes.size(), 88);
    const QString path = Write(bytes);

    TScenesList list;
    ASSERT_TRUE(LoadScenes(list, path));
    ASSERT_EQ(list.Count(), 1);
    // Every scene records the path of the file it was read from.
    EXPECT_EQ(list[0].FileName, path);
    EXPECT_EQ(list[0].StartFrame, 10);
    EXPECT_EQ(list[0].SecondValue, 20);

    // One byte less and the header is incomplete.
    const QString shorter = Write(bytes.left(87), QStringLiteral("short.scn"));
    TScenesList untouched = Sentinel();
    EXPECT_FALSE(LoadScenes(untouched, shorter));
    EXPECT_EQ(untouched, Sentinel());
}

// The list starts as Sentinel, yet only the file's scene remains, so a successful load replaces
// the list rather than appending to it. The 200 trailing bytes would read as further records if
// the count were ignored.
TEST_F(Scenes, CountZeroGivesExactlyOneScene)
{
    scenes_writer::File f;
    f.first = Record{123, -4, 0, 0, {}, {}};
    // Bytes after the announced records are not scenes.
    QByteArray bytes = Build(f).bytes;
    bytes += QByteArray(200, '\x01');
    TScenesList list = Sentinel();
    ASSERT_TRUE(LoadScenes(list, Write(bytes)));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].StartFrame, 123);
    EXPECT_EQ(list[0].SecondValue, -4);
}

// The first scene stays first although later records start before it, so scenes are not sorted.
// Both extremes of int32 read back unchanged, and the path has non-ASCII characters.
TEST_F(Scenes, ScenesInFileOrderWithUnicodePath)
{
    scenes_writer::File f;
    f.first = Record{900, 1, 0, 0, {}, {}};
    f.records = {Record{0, 2, 0, 0, {}, {}}, Record{250, 3, 0, 0, {}, {}},
                 Record{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                        0, 0, {}, {}},
                 Record{-1, -1, 0, 0, {}, {}}};
    const QString path = Write(Build(f).bytes, QString::fromUtf8("Scènes été 日本.scn"));
    TScenesList list;
    ASSERT_TRUE(LoadScenes(list, path));
    ASSERT_EQ(list.Count(), 5);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {900, 1}, {0, 2}, {250, 3},
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}, {-1, -1}};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].StartFrame, expected[size_t(i)].first) << i;
        EXPECT_EQ(list[i].SecondValue, expected[size_t(i)].second) << i;
        EXPECT_EQ(list[i].FileName, path) << i;
    }
}

// ---------------------------------------------------------------------------
// Text fields and flags.

struct TextCase {
    const char* name;
    TextField field;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Puts one encoding in every text slot at once: header, first scene, first trailer, and each
// record's text and extra text.
class SceneTextFields : public Scenes, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SceneTextFields, SkippedInEveryPosition)
{
    const TextField t = GetParam().field;
    scenes_writer::File f;
    f.headerText = t;
    f.firstText = t;
    f.firstTrailer = t;
    // Both flag bits are set here, so this scene carries the four extra bytes and the extra text.
    // The records that follow try the other combinations.
    f.first = Record{11, 12, 0x80, 0x40, t, t};
    f.records = {Record{21, 22, 0x80, 0x40, t, t}, Record{31, 32, 0x00, 0x00, t, t},
                 Record{41, 42, 0x80, 0x00, t, t}};
    TScenesList list;
    ASSERT_TRUE(LoadScenes(list, Write(Build(f).bytes)));
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        // Scene i holds 10 * (i + 1) + 1 and + 2; for example, i = 3 gives 41 and 42. A text
        // skipped by the wrong length would shift every later value.
        EXPECT_EQ(list[i].StartFrame, 10 * (i + 1) + 1) << i;
        EXPECT_EQ(list[i].SecondValue, 10 * (i + 1) + 2) << i;
    }
}

// The lengths sit at each encoding's limits. 254 is the largest Short length because 255 is the
// 0xFF marker, and 0xFEFE is the largest Long length below the 0xFEFF wide marker.
INSTANTIATE_TEST_SUITE_P(
    Encodings, SceneTextFields,
    ::testing::Values(TextCase{"Empty", {TextKind::Short, 0}},
                      TextCase{"Short1", {TextKind::Short, 1}},
                      TextCase{"Short254", {TextKind::Short, 254}},
                      TextCase{"Long0", {TextKind::Long, 0}},
                      TextCase{"Long255", {TextKind::Long, 255}},
                      TextCase{"LongLargest", {TextKind::Long, 0xFEFE}},
                      TextCase{"Wide0", {TextKind::Wide, 0}},
                      TextCase{"Wide7", {TextKind::Wide, 7}},
                      TextCase{"Wide254", {TextKind::Wide, 254}},
                      TextCase{"WideFFFFMarker", {TextKind::WideAltMarker, 9}},
                      TextCase{"WideLong300", {TextKind::WideLong, 300}},
                      TextCase{"WideLongLargest", {TextKind::WideLong, 0xFFFF}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct FlagCase {
    uint8_t flagsA, flagsB;
};

class SceneFlags : public Scenes, public ::testing::WithParamInterface<FlagCase> {};

// Build adds fields only for bit 0x80 of flagsA and bit 0x40 of flagsB. The 0x7F/0xBF case sets
// every other bit, and those bits must not move the following record.
TEST_P(SceneFlags, OnlyTheirOwnBitsAddFields)
{
    const FlagCase c = GetParam();
    const TextField extra{TextKind::Short, 5};
    scenes_writer::File f;
    // Each record has a different text length, so a misplaced read lands on different bytes in
    // each record.
    f.first = Record{1, 2, c.flagsA, c.flagsB, {TextKind::Short, 3}, extra};
    f.records = {Record{3, 4, c.flagsA, c.flagsB, {TextKind::Short, 2}, extra},
                 Record{5, 6, c.flagsA, c.flagsB, {}, extra}};
    TScenesList list;
    ASSERT_TRUE(LoadScenes(list, Write(Build(f).bytes)));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1].StartFrame, 3);
    EXPECT_EQ(list[2].StartFrame, 5);
    EXPECT_EQ(list[2].SecondValue, 6);
}

INSTANTIATE_TEST_SUITE_P(Combinations, SceneFlags,
                         ::testing::Values(FlagCase{0x00, 0x00}, FlagCase{0x80, 0x00},
                                           FlagCase{0x00, 0x40}, FlagCase{0x80, 0x40},
                                           FlagCase{0x7F, 0xBF}, FlagCase{0xFF, 0xFF}));

// ---------------------------------------------------------------------------
// Missing, short and truncated files.

TEST_F(Scenes, MissingFileLeavesListUnchanged)
{
    TScenesList list = Sentinel();
    // An empty path and a folder fail like a missing file.
    EXPECT_FALSE(LoadScenes(list, dir.filePath(QStringLiteral("absent.scn"))));
    EXPECT_FALSE(LoadScenes(list, QString()));
    EXPECT_FALSE(LoadScenes(list, dir.path()));  // a folder
    EXPECT_EQ(list, Sentinel());
}

// Cuts the file at every length from 0 to its full size. Below headerEnd the load fails and the
// list is untouched. Otherwise the list holds the first scene plus every record ending at or
// before the cut. For example, cutting exactly at recordEnds[0] gives two scenes and a false
// result, because two records are missing.
TEST_F(Scenes, EveryTruncationGivesAPartialListAndNoOverRead)
{
    scenes_writer::File f;
    f.headerText = {TextKind::Long, 300};
    f.firstText = {TextKind::Wide, 4};
    f.firstTrailer = {TextKind::Short, 2};
    f.first = Record{0, 100, 0x80, 0x40, {}, {TextKind::WideLong, 3}};
    f.records = {Record{250, 200, 0x80, 0x00, {TextKind::Short, 3}, {TextKind::Wide, 2}},
                 Record{900, 300, 0x00, 0x40, {TextKind::Long, 260}, {}},
                 Record{1500, 400, 0x80, 0x40, {TextKind::WideLong, 1}, {TextKind::Short, 0}}};
    const Written w = Build(f);
    const QString path = dir.filePath(QStringLiteral("cut.scn"));

    for (qsizetype length = 0; length <= w.bytes.size(); ++length) {
        ASSERT_TRUE(scenes_writer::WriteFile(path, w.bytes.left(length)));
        TScenesList list = Sentinel();
        const bool ok = LoadScenes(list, path);
        if (length < w.headerEnd) {
            EXPECT_FALSE(ok) << length;
            EXPECT_EQ(list, Sentinel()) << length;
            continue;
        }
        int complete = 0;
        for (qsizetype end : w.recordEnds)
            complete += end <= length ? 1 : 0;
        // A partial load still fills the list but returns true only when every announced record
        // was read.
        EXPECT_EQ(ok, complete == int(w.recordEnds.size())) << length;
        ASSERT_EQ(list.Count(), 1 + complete) << length;
        for (int i = 0; i < list.Count(); ++i) {
            const Record& r = i == 0 ? f.first : f.records[size_t(i - 1)];
            EXPECT_EQ(list[i].StartFrame, r.startFrame) << length;
            EXPECT_EQ(list[i].SecondValue, r.secondValue) << length;
        }
    }
}

// The count announces 65535 records but the file holds two. The load fails, yet keeps the three
// scenes it read completely.
TEST_F(Scenes, CountLargerThanTheFile)
{
    scenes_writer::File f;
    f.first = Record{5, 0, 0, 0, {}, {}};
    f.records = {Record{10, 0, 0, 0, {}, {}}, Record{20, 0, 0, 0, {}, {}}};
    f.count = 0xFFFF;
    TScenesList list;
    EXPECT_FALSE(LoadScenes(list, Write(Build(f).bytes)));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2].StartFrame, 20);
}

TEST_F(Scenes, TextLengthPastTheEndStopsLoading)
{
    // A record whose text claims 65 000 bytes in a file of a few hundred.
    scenes_writer::File f;
    f.first = Record{5, 0, 0, 0, {}, {}};
    f.records = {Record{10, 0, 0, 0, {}, {}}};
    QByteArray bytes = Build(f).bytes;
    f.records.push_back(Record{20, 0, 0, 0, {TextKind::Long, 65000}, {}});
    const Written w = Build(f);
    // After the first record end come 3 filler bytes, 2 flag bytes, 3 filler bytes, and 3 bytes of
    // 0xFF marker plus length. The cut then falls 50 bytes into a text that claims 65000.
    bytes = w.bytes.left(w.recordEnds[0] + 3 + 2 + 3 + 3 + 50);
    TScenesList list;
    EXPECT_FALSE(LoadScenes(list, Write(bytes)));
    EXPECT_EQ(list.Count(), 2);
}

// After Clear the list is empty and index 0 has no scene.
TEST_F(Scenes, ClearEmptiesTheList)
{
    TScenesList list = Sentinel();
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(SceneAt(list, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Look-ups.

TScenesList ListOf(const std::vector<int32_t>& starts)
{
    // Every scene gets the same file name and a second value of 0; only the starts matter to the
    // look-ups.
    TScenesList list;
    for (int32_t s : starts)
        list.Add(TScene{QStringLiteral("x.scn"), s, 0});
    return list;
}

struct LookupCase {
    std::vector<int32_t> starts;
    int64_t frame;
    int64_t previous;
    // `next` is the result expected when no scene starts after the frame.
    int64_t next;  // with `otherwise` = -7
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << "frame " << c.frame << " over " << c.starts.size() << " scenes";
}

class SceneLookup : public ::testing::TestWithParam<LookupCase> {};

// NextSceneStart returns its third argument when no scene starts after the frame.
TEST_P(SceneLookup, PreviousAndNext)
{
    const LookupCase& c = GetParam();
    const TScenesList list = ListOf(c.starts);
    EXPECT_EQ(PreviousSceneStart(list, c.frame), c.previous);
    EXPECT_EQ(NextSceneStart(list, c.frame, -7), c.next);
}

// Both look-ups compare strictly. At frame 250, the previous start is 0 and the next is 900. With
// no earlier start, the previous is 0; so at frame -5, the next is 0 because 0 lies after it.
// 5'000'000'000 lies beyond the int32 range of the starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLookup,
    ::testing::Values(
        LookupCase{{0, 250, 900}, 300, 250, 900},
        LookupCase{{0, 250, 900}, 950, 900, -7},
        LookupCase{{0, 250, 900}, 0, 0, 250},
        LookupCase{{0, 250, 900}, 250, 0, 900},   // at a scene's start: the one before
        LookupCase{{0, 250, 900}, 251, 250, 900},
        LookupCase{{0, 250, 900}, 900, 250, -7},
        LookupCase{{0, 250, 900}, 5'000'000'000LL, 900, -7},
        LookupCase{{0, 250, 900}, -5, 0, 0},
        LookupCase{{}, 100, 0, -7},
        // Negative starts: never the next scene; as the previous one, the start
        // of the video.
        LookupCase{{-1, 250}, 100, 0, 250},
        LookupCase{{-40, -20}, 1000, 0, -7},
        LookupCase{{100, 200}, 50, 0, 100}));

// Indexes 0 to Count() - 1 give a scene; anything else, negative included, gives nullptr.
TEST(SceneAtIndex, InAndOutOfRange)
{
    const TScenesList list = ListOf({0, 250, 900});
    ASSERT_NE(SceneAt(list, 0), nullptr);
    EXPECT_EQ(SceneAt(list, 0)->StartFrame, 0);
    ASSERT_NE(SceneAt(list, 2), nullptr);
    EXPECT_EQ(SceneAt(list, 2)->StartFrame, 900);
    EXPECT_EQ(SceneAt(list, 3), nullptr);
    EXPECT_EQ(SceneAt(list, -1), nullptr);
}

}  // namespace
