// The video manager without media: the overlay lines built from the patterns,
// the aspect chosen from the video data, the format line, the placeholders'
// layout and the values its messages carry.
#include "messaging/BVMessages.h"
#include "taps/ElementRegistry.h"
#include "video/OverlayPattern.h"
#include "video/VideoMan.h"
#include "video/VideoPlaceholders.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// Returns `t` as filled in by TryEncodeDateTime with zero milliseconds. The call's result is not
// checked, so `t` starts at 0 to hold a defined value either way.
TDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime t = 0;
    TryEncodeDateTime(year, month, day, hour, minute, second, 0, t);
    return t;
}

// Every validity flag is set, so each code expands to its value rather than a fallback text. The
// recording time of 23:30 lets a one-hour offset cross midnight.
TOverlayValues KnownValues()
{
    TOverlayValues v;
    v.DateValid = true;
    v.RecDate = At(2015, 6, 14, 23, 30, 0);
    v.TimeCodeValid = true;
    v.TimeCodeText = QStringLiteral("1:02:03:04");
    v.PositionValid = true;
    v.PositionText = QStringLiteral("0:00:12:07");
    v.RealDateValid = true;
    v.RealDate = At(2026, 12, 13, 9, 5, 0);
    v.NumberValid = true;
    v.NumberText = QStringLiteral("0042");
    v.FileValid = true;
    v.FileName = QStringLiteral("tape");
    v.FilePath = QStringLiteral("/videos/");
    v.FileExtension = QStringLiteral(".avi");
    return v;
}

TEST(OverlayPattern, CodesAreReplacedInOrderWithoutRegardToCase)
{
    TOverlaySources s;
    s.DateFormat[0] = QStringLiteral("dd/mm/yyyy hh:nn");
    s.RealDateFormat[0] = QStringLiteral("yyyy-mm-dd");
    const TOverlayValues v = KnownValues();
    // The cases cover upper- and lowercase codes (`%d` and `%D` give the same date). They also
    // cover an unknown code (`%X`) and a lone or trailing `%`, which are copied as they stand. For
    // example, "%N %F%E in %P" gives "0042" + " " + "tape" + ".avi" + " in " + "/videos/".
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%D", "14/06/2015 23:30"},
        {"%d %t", "14/06/2015 23:30 1:02:03:04"},
        {"%S|%s", "0:00:12:07|0:00:12:07"},
        {"%R", "2026-12-13"},
        {"%N %F%E in %P", "0042 tape.avi in /videos/"},
        {"100%", "100%"},
        {"%", "%"},
        {"%X %", "%X %"},
        {"", ""},
    };
    for (const Case& c : cases) {
        s.Pattern[0] = QString::fromUtf8(c.pattern);
        EXPECT_EQ(ExpandOverlayLine(0, s, v), QString::fromUtf8(c.expected)) << c.pattern;
    }
}

TEST(OverlayPattern, TimeOffsetMovesTheRecordingDateAcrossMidnight)
{
    TOverlaySources s;
    s.Pattern[0] = QStringLiteral("%D");
    s.DateFormat[0] = QStringLiteral("yyyy-mm-dd hh:nn");
    TOverlayValues v = KnownValues();
    // The offset is 1/24 of a day, one hour: 2015-06-14 23:30 plus one hour gives 2015-06-15
    // 00:30, so the date part changes as well.
    v.TimeOffset = 1.0 / 24;
    EXPECT_EQ(ExpandOverlayLine(0, s, v), QStringLiteral("2015-06-15 00:30"));
}

TEST(OverlayPattern, UnknownValuesGiveTheFallbackTexts)
{
    TOverlaySources s;
    // Default-constructed values carry no valid flag. Only date, timecode and file have fallback
    // texts, so %S, %R, %N, %P and %E expand to nothing. The date fallback is read from the same
    // line index as the pattern (1).
    s.Pattern[1] = QStringLiteral("[%D][%T][%S][%R][%N][%F][%P][%E]");
    s.NoDateText[1] = QStringLiteral("no date");
    s.NoTimecodeText = QStringLiteral("no tc");
    s.NoFileText = QStringLiteral("no file");
    const TOverlayValues none;
    EXPECT_EQ(ExpandOverlayLine(1, s, none), QStringLiteral("[no date][no tc][][][][no file][][]"));
}

TEST(OverlayPattern, AReplacementHoldingALaterCodeIsReplacedAgain)
{
    TOverlaySources s;
    s.Pattern[0] = QStringLiteral("%F");
    TOverlayValues v = KnownValues();
    // %E comes after %F and is replaced; %N and %D come before and stay.
    v.FileName = QStringLiteral("clip %N %e %D");
    // The lowercase `%e` left in the file name counts as `%E`.
    EXPECT_EQ(ExpandOverlayLine(0, s, v), QStringLiteral("clip %N .avi %D"));
}

// Each test gets a fresh manager, with no owner and the graph platform, built after the elements
// are registered.
struct VideoManFixture : ::testing::Test {
    void SetUp() override
    {
        RegisterFrameliftElements();
        man = std::make_unique<TVideoMan>(nullptr, &GraphPlatform());
    }
    std::unique_ptr<TVideoMan> man;
};

TEST_F(VideoManFixture, OnlyPatternedLinesAreVisible)
{
    man->Sources.Pattern[0] = QStringLiteral("one %S");
    man->Sources.Pattern[1] = QStringLiteral("two");
    QString position = QStringLiteral("0:00:01:02");
    // The position text is passed by address in the first parameter, so `position` must still
    // exist when the message is handled. The overlay read just below already shows it.
    man->SendMessage(BVM_PositionText, reinterpret_cast<intptr_t>(&position), -1);
    const TOverlay& o = man->Overlay();
    EXPECT_EQ(o.Lines[0].Text, QStringLiteral("one 0:00:01:02"));
    EXPECT_TRUE(o.Lines[0].Visible);
    EXPECT_EQ(o.Lines[1].Text, QStringLiteral("two"));
    // Lines from index 2 on have no pattern, so they stay hidden with empty text.
    for (size_t i = 2; i < o.Lines.size(); ++i) {
        EXPECT_FALSE(o.Lines[i].Visible) << i;
        EXPECT_TRUE(o.Lines[i].Text.isEmpty()) << i;
    }
}

TEST_F(VideoManFixture, FileNameMessageSplitsNameFolderAndExtension)
{
    man->Sources.Pattern[0] = QStringLiteral("%P|%F|%E");
    // The folder keeps its trailing slash and the extension its dot. Only the last dot splits name
    // from extension ("tape.v2" + ".avi"). A path with no folder or no extension leaves that part
    // empty.
    struct Case {
        const char* full;
        const char* line;
    } cases[] = {
        {"/home/ann/Vidéos/tape.v2.avi", "/home/ann/Vidéos/|tape.v2|.avi"},
        {"/tmp/no-extension", "/tmp/|no-extension|"},
        {"plain.mp4", "|plain|.mp4"},
    };
    for (const Case& c : cases) {
        const QString full = QString::fromUtf8(c.full);
        man->SendMessage(BVM_FileName, reinterpret_cast<intptr_t>(&full), 1);
        EXPECT_EQ(man->Overlay().Lines[0].Text, QString::fromUtf8(c.line)) << c.full;
    }
    const QString any = QStringLiteral("/x/y.avi");
    // The last argument 0 marks the name as not valid. With the default fallback texts, all three
    // codes expand to nothing and only the separators remain.
    man->SendMessage(BVM_FileName, reinterpret_cast<intptr_t>(&any), 0);
    EXPECT_EQ(man->Overlay().Lines[0].Text, QStringLiteral("||")) << "not valid: the fallback texts";
}

TEST(VideoManAspect, ChosenFromTheForcedAspectOrTheVideoData)
{
    TVideoData data;
    data.Width = 720;
    // The negative height yields 576 in the native cases, so the sign is dropped.
    data.Height = -576;
    data.AspectX = 37;
    data.AspectY = 20;
    // A forced 4:3 or 16:9 wins over any aspect kind, and faNative always gives the pixel size.
    // Under faAuto, the kind picks 4:3, 16:9, the AspectX:AspectY pair (37:20) for kAspectOther,
    // or the pixel size when there is no aspect.
    struct Case {
        int forced;
        uint8_t kind;
        QPoint expected;
    } cases[] = {
        {TVideoMan::fa4x3, kAspectOther, {4, 3}},
        {TVideoMan::fa16x9, kAspect4x3, {16, 9}},
        {TVideoMan::faNative, kAspect16x9, {720, 576}},
        {TVideoMan::faAuto, kAspect4x3, {4, 3}},
        {TVideoMan::faAuto, kAspect16x9, {16, 9}},
        {TVideoMan::faAuto, kAspectOther, {37, 20}},
        {TVideoMan::faAuto, kAspectNone, {720, 576}},
    };
    for (const Case& c : cases) {
        data.AspectKind = c.kind;
        EXPECT_EQ(TVideoMan::AspectFor(c.forced, data), c.expected) << c.forced << " " << int(c.kind);
    }
}

TEST_F(VideoManFixture, FormatLineLeavesOutABlankCodec)
{
    QStringList formats;
    man->OnNotifyVideoFormat = [&](const QString& f) { formats << f; };
    TVideoData data;
    data.SizeText = QStringLiteral("720x576 - 25 fps");
    data.CodecText = QStringLiteral("DV Type 2 (4x3)");
    // The line is the codec, " - ", then the size. A codec made only of spaces counts as blank, so
    // the second line is the size alone.
    man->SendMessage(BVM_FrameFormat, 2, reinterpret_cast<intptr_t>(&data));
    data.CodecText = QStringLiteral("    ");
    man->SendMessage(BVM_FrameFormat, 2, reinterpret_cast<intptr_t>(&data));
    EXPECT_EQ(formats, QStringList({QStringLiteral("DV Type 2 (4x3) - 720x576 - 25 fps"),
                                    QStringLiteral("720x576 - 25 fps")}));
}

TEST_F(VideoManFixture, PlaceholdersAreLaidOutInTheVideoControl)
{
    QWidget control;
    control.resize(600, 400);
    man->SetWindow(&control);
    control.show();
    ASSERT_TRUE(man->ConnectVideoStream(nullptr)) << "no video: the placeholder";
    EXPECT_EQ(man->VideoState(), TVideoMan::vsNoVideo);
    TLinkEdit* message = man->PlaceholderMessage();
    QLabel* picture = man->PlaceholderPicture();
    ASSERT_TRUE(message && picture);
    // With the default height of 32, the message sits 8 pixels from the sides and bottom: y = 400
    // - 32 - 8 = 360. The picture is centred in the 360 rows above it: x = (600 - 192) / 2 = 204,
    // y = (360 - 192) / 2 = 84.
    EXPECT_EQ(message->geometry(), QRect(8, 400 - 32 - 8, 600 - 16, 32));
    EXPECT_EQ(picture->geometry(), QRect((600 - 192) / 2, (360 - 192) / 2, 192, 192));
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->pixmap().toImage(), NoVideoPicture().toImage());

    // At 16 pixels the message's width would be 16 - 16 = 0; at 17 it is shown again.
    control.resize(16, 300);
    EXPECT_FALSE(message->isVisible()) << "hidden in a control 16 pixels wide or less";
    EXPECT_TRUE(picture->isVisible());
    control.resize(17, 300);
    EXPECT_TRUE(message->isVisible());

    // With the message height raised to 50, the message starts at 300 - 50 - 8 = 242. The picture
    // is centred in those 242 rows: y = (242 - 192) / 2 = 25, x = (500 - 192) / 2 = 154.
    man->leHeight = 50;
    control.resize(500, 300);
    EXPECT_EQ(message->geometry(), QRect(8, 300 - 50 - 8, 500 - 16, 50));
    EXPECT_EQ(picture->pos(), QPoint((500 - 192) / 2, (242 - 192) / 2));
}

TEST_F(VideoManFixture, NoVideoMessageComesFromItsEvent)
{
    QWidget control;
    man->OnNoVideoStream = [] { return QStringLiteral("<b>Ouvrez une vidéo</b>"); };
    man->SetWindow(&control);
    man->DisconnectVideoStream(true);
    // The text from the event is shown without its bold markup; only the trimmed visible text is
    // compared.
    EXPECT_EQ(man->PlaceholderMessage()->VisibleText().trimmed(), QStringLiteral("Ouvrez une vidéo"));
}

}  // namespace
