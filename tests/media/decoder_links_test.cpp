// Decoder links: look-ups by stream type, and the remembered links saved to
// and loaded from the "VideoDecoders" / "AudioDecoders" sections of real
// preference stores (ini file beside the program, per-user store).
#include "media/DecoderLink.h"
#include "media/DecoderMan.h"
#include "platform/UserStore.h"
#include "prefs/BorvelPreferences.h"
#include "prefs/PreferencesMan.h"
#include "support/ConfigFolder.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// Three link keys used throughout. kAc3 is an audio key, yet one test stores it among the video
// links, so nothing ties a key's major type to the section it is saved in.
const TMediaKey kDv{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo};
const TMediaKey kMpeg2{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video};
const TMediaKey kAc3{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_WaveFormatEx};

// Find gives a key's index or -1, and Lookup gives the linked record or a null pointer. Set on a
// key already present swaps the record where it stands instead of appending, so three Set calls
// with two distinct keys leave Count at 2.
TEST(DecoderLinksTest, FindSetRemoveLookup)
{
    TDecoderLinks links;
    const TFilterRecPtr a = TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("a"), fkRegistered);
    const TFilterRecPtr b = TFilterRec::Create(QStringLiteral("avdec_dvvideo"), QStringLiteral("b"), fkRegistered);
    const TFilterRecPtr c = TFilterRec::Create(QStringLiteral("mpeg2dec"), QStringLiteral("c"), fkRegistered);
    EXPECT_EQ(links.Find(kDv), -1);
    EXPECT_FALSE(links.Lookup(kDv));
    links.Set(kDv, a);
    links.Set(kMpeg2, c);
    links.Set(kDv, b);  // replaces
    EXPECT_EQ(links.Count(), 2);
    // Index 1 shows the replaced kDv link kept index 0 rather than moving behind kMpeg2.
    EXPECT_EQ(links.Find(kMpeg2), 1);
    EXPECT_EQ(links.Lookup(kDv), b);
    // All three identifiers must match.
    EXPECT_FALSE(links.Lookup({MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_DvInfo}));
    // A mismatch in the major type alone is enough to miss, just as a mismatch in the format alone
    // is on the line above.
    EXPECT_FALSE(links.Lookup({MEDIATYPE_Audio, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo}));
    // Remove reports whether a link was there. The second call finds nothing and returns false
    // without changing the list.
    EXPECT_TRUE(links.Remove(kDv));
    EXPECT_FALSE(links.Remove(kDv));
    // Removing index 0 shifts the later links down, so kMpeg2 moves from 1 to 0.
    EXPECT_EQ(links.Find(kMpeg2), 0);
}

// GuidFromText accepts the braced form in lower case and the bare form without braces. GuidText
// writes the value back braced, in upper case.
TEST(DecoderLinksTest, IdentifierTexts)
{
    TGuid g;
    ASSERT_TRUE(GuidFromText(QStringLiteral("{e436eb7e-524f-11ce-9f53-0020af0ba770}"), g));
    EXPECT_EQ(g, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(GuidText(g), QStringLiteral("{E436EB7E-524F-11CE-9F53-0020AF0BA770}"));
    ASSERT_TRUE(GuidFromText(QStringLiteral("64737664-0000-0010-8000-00aa00389b71"), g));
    EXPECT_EQ(g, MEDIASUBTYPE_dvsd);
    ASSERT_TRUE(GuidFromText(QStringLiteral("{00000000-0000-0000-0000-000000000000}"), g));
    EXPECT_TRUE(g.IsNull());
    // Rejected shapes: empty text, a plain name, one hex digit short, no closing brace, a non-hex
    // digit, and the digits without dashes.
    for (const char* bad : {"", "dvdec", "{E436EB7E-524F-11CE-9F53-0020AF0BA77}", "{E436EB7E-524F-11CE-9F53-0020AF0BA770",
                            "{G436EB7E-524F-11CE-9F53-0020AF0BA770}", "{E436EB7E524F11CE9F530020AF0BA770}"}) {
        // A failed parse must leave the output as it was, so it starts as MEDIATYPE_Audio and is
        // compared after the call.
        TGuid untouched = MEDIATYPE_Audio;
        EXPECT_FALSE(GuidFromText(QString::fromLatin1(bad), untouched)) << bad;
        EXPECT_EQ(untouched, MEDIATYPE_Audio);
    }
}

// A private configuration folder and program folder per test.
class LinksInPrefs : public ::testing::TestWithParam<TSavePreferences> {
protected:
    void SetUp() override
    {
        prefs_ = MakePrefs();
    }
    void TearDown() override
    {
        prefs_.reset();
    }
    // The program folder gets a trailing slash before it is handed over. ApplyMode with the test
    // parameter selects the store: spPortable is the ini file beside the program, and the other
    // value is the per-user store.
    std::unique_ptr<TBorvelPreferences> MakePrefs()
    {
        auto p = std::make_unique<TBorvelPreferences>();
        p->SetExeFolder(exe_.path() + QStringLiteral("/"));
        p->ApplyMode(GetParam());
        return p;
    }
    // Writes everything out and reads it back as a new process would.
    void Restart()
    {
        // Flush comes before the reset so no pending write is lost. Unloading the per-user store
        // at its default path makes the next preferences object read it again from its backing
        // storage.
        prefs_->Flush();
        prefs_.reset();
        TUserStore::Unload(TUserStore::DefaultPath());
        prefs_ = MakePrefs();
    }
    // An ASSERT inside a void helper only returns from the helper, so a failed OpenSection stops
    // the save but the calling test goes on.
    void Save(const TDecoderLinks& links, const QString& section)
    {
        ASSERT_TRUE(prefs_->OpenSection(section));
        TDecoderMan::SaveLinks(links, *prefs_);
        ASSERT_TRUE(prefs_->CloseSection());
    }
    // EXPECT is used here because a gtest ASSERT cannot appear in a function that returns a value.
    TDecoderLinks Load(const QString& section)
    {
        TDecoderLinks links;
        EXPECT_TRUE(prefs_->OpenSection(section));
        TDecoderMan::LoadLinks(links, *prefs_);
        EXPECT_TRUE(prefs_->CloseSection());
        return links;
    }

    ScopedConfigHome home_;
    QTemporaryDir exe_;
    std::unique_ptr<TBorvelPreferences> prefs_;
};

// Three video links go in and two come back, because the fkInstance link at kMpeg2 is not written.
// The fkPrivate link keeps its kind and name, and the audio name with a non-ASCII letter must
// survive both store kinds.
TEST_P(LinksInPrefs, SavedLinksComeBackAfterARestart)
{
    TDecoderLinks video;
    video.Set(kDv, TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV decoder"), fkRegistered));
    // A given instance (kind 2) is never saved; its position stays unused.
    video.Set(kMpeg2, TFilterRec::Create(QStringLiteral("identity"), QStringLiteral("Mine"), fkInstance));
    video.Set({MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video},
              TFilterRec::Create(QStringLiteral("lavvideodec"), QStringLiteral("Private LAV Video Decoder"), fkPrivate));
    TDecoderLinks audio;
    audio.Set(kAc3, TFilterRec::Create(QStringLiteral("avdec_ac3"), QStringLiteral("libav AC-3 décodeur"), fkRegistered));
    // Each list is saved in its own section. The counts read back, 2 and 1, show the sections do
    // not mix.
    Save(video, kVideoDecodersSection);
    Save(audio, kAudioDecodersSection);
    Restart();

    const TDecoderLinks v = Load(kVideoDecodersSection);
    ASSERT_EQ(v.Count(), 2);
    const TFilterRecPtr dv = v.Lookup(kDv);
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->ClassId, QStringLiteral("dvdec"));
    EXPECT_EQ(dv->Name, QStringLiteral("DV decoder"));
    EXPECT_EQ(dv->Kind, fkRegistered);
    EXPECT_FALSE(v.Lookup(kMpeg2));
    const TFilterRecPtr lav = v.Lookup({MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video});
    ASSERT_TRUE(lav);
    EXPECT_EQ(lav->Kind, fkPrivate);
    EXPECT_EQ(lav->Name, QStringLiteral("Private LAV Video Decoder"));

    const TDecoderLinks a = Load(kAudioDecodersSection);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a.Lookup(kAc3)->Name, QStringLiteral("libav AC-3 décodeur"));
    EXPECT_EQ(a.Lookup(kAc3)->ClassId, QStringLiteral("avdec_ac3"));
}

// Saving a shorter list over a longer one must leave no stale entry. Three links are saved and one
// is removed; if the third old entry stayed in the section, the last load would count 3 instead of
// 2.
TEST_P(LinksInPrefs, ForgottenLinkDoesNotComeBack)
{
    TDecoderLinks video;
    video.Set(kDv, TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV"), fkRegistered));
    video.Set(kMpeg2, TFilterRec::Create(QStringLiteral("mpeg2dec"), QStringLiteral("MPEG-2"), fkRegistered));
    video.Set(kAc3, TFilterRec::Create(QStringLiteral("x"), QStringLiteral("third"), fkRegistered));
    Save(video, kVideoDecodersSection);
    Restart();

    TDecoderLinks loaded = Load(kVideoDecodersSection);
    ASSERT_EQ(loaded.Count(), 3);
    loaded.Remove(kDv);  // NextDecoder forgets the decoder of a stream type
    Save(loaded, kVideoDecodersSection);
    Restart();

    const TDecoderLinks again = Load(kVideoDecodersSection);
    EXPECT_EQ(again.Count(), 2);
    EXPECT_FALSE(again.Lookup(kDv));
    EXPECT_EQ(again.Lookup(kMpeg2)->ClassId, QStringLiteral("mpeg2dec"));
    EXPECT_EQ(again.Lookup(kAc3)->Name, QStringLiteral("third"));
}

// Entries are written by hand as nested subsections. dc0 has no Private value, dc1 has a major
// type that is not an identifier, dc2 has no decoderguid, and dc7 follows a gap in the numbering.
// Only dc0 and dc7 may load, which shows the loader skips bad entries and does not stop at the
// first missing number.
TEST_P(LinksInPrefs, UnreadableEntriesAreSkippedAndMissingPrivateMeansRegistered)
{
    ASSERT_TRUE(prefs_->OpenSection(kVideoDecodersSection));
    struct Entry {
        const char* section;
        const char* major;
        const char* decoder;  // null: value missing
        const char* priv;     // null: value missing
    };
    const Entry entries[] = {
        {"dc0", "{73646976-0000-0010-8000-00AA00389B71}", "dvdec", nullptr},
        {"dc1", "not an identifier", "mpeg2dec", "False"},
        {"dc2", "{73646976-0000-0010-8000-00AA00389B71}", nullptr, "True"},
        {"dc7", "{73646976-0000-0010-8000-00AA00389B71}", "lavvideodec", "True"},
    };
    const QString subtypes[] = {GuidText(MEDIASUBTYPE_dvsd), GuidText(MEDIASUBTYPE_MPEG2_VIDEO), GuidText(MEDIASUBTYPE_H264),
                                GuidText(MEDIASUBTYPE_AVC1)};
    int i = 0;
    for (const Entry& e : entries) {
        ASSERT_TRUE(prefs_->OpenSection(QString::fromLatin1(e.section)));
        prefs_->WriteString(QStringLiteral("majortype"), QString::fromLatin1(e.major));
        // Each entry gets its own subtype, so the two survivors can be told apart by key.
        prefs_->WriteString(QStringLiteral("subtype"), subtypes[i++]);
        prefs_->WriteString(QStringLiteral("formattype"), GuidText(FORMAT_VideoInfo));
        if (e.decoder)
            prefs_->WriteString(QStringLiteral("decoderguid"), QString::fromLatin1(e.decoder));
        // The name is the subsection's own name, which lets the surviving AVC1 record be
        // recognised as dc7.
        prefs_->WriteString(QStringLiteral("name"), QString::fromLatin1(e.section));
        if (e.priv)
            prefs_->WriteBool(QStringLiteral("Private"), QByteArray(e.priv) == "True");
        ASSERT_TRUE(prefs_->CloseSection());
    }
    ASSERT_TRUE(prefs_->CloseSection());
    Restart();

    const TDecoderLinks links = Load(kVideoDecodersSection);
    // Four entries were written; dc1 (unreadable major type) and dc2 (no decoder) are dropped,
    // which leaves 2.
    ASSERT_EQ(links.Count(), 2);
    const TFilterRecPtr dv = links.Lookup({MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo});
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->Kind, fkRegistered);
    const TFilterRecPtr avc = links.Lookup({MEDIATYPE_Video, MEDIASUBTYPE_AVC1, FORMAT_VideoInfo});
    ASSERT_TRUE(avc);
    EXPECT_EQ(avc->Name, QStringLiteral("dc7"));
    EXPECT_EQ(avc->Kind, fkPrivate);
}

// Each fixture test runs once per store. The name lambda gives the suffixes Ini and Registry.
INSTANTIATE_TEST_SUITE_P(Stores, LinksInPrefs, ::testing::Values(spPortable, spRegistre),
                         [](const auto& info) { return info.param == spPortable ? "Ini" : "Registry"; });

// Uses no fixture and portable mode, so the links land in Framelift.ini inside the temporary
// program folder. The file is read raw to check the layout: nested sections with a backslash, CRLF
// line ends, and the keys in a fixed order.
TEST(DecoderLinksIni, LayoutOfTheSection)
{
    QTemporaryDir exe;
    const QString iniPath = exe.path() + QStringLiteral("/Framelift.ini");
    {
        TBorvelPreferences prefs;
        prefs.SetExeFolder(exe.path() + QStringLiteral("/"));
        prefs.ApplyMode(spPortable);
        TDecoderLinks links;
        links.Set(kDv, TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV decoder"), fkRegistered));
        links.Set(kMpeg2, TFilterRec::Create(QStringLiteral("lavvideodec"), QStringLiteral("Private LAV Video Decoder"), fkPrivate));
        ASSERT_TRUE(SaveDecoderLinks(links, prefs, kVideoDecodersSection));
        ASSERT_TRUE(prefs.Flush());
    }
    QFile f(iniPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file content is decoded as UTF-16 little endian; the expected texts below only match if
    // it was written that way.
    QStringDecoder dec(QStringConverter::Utf16LE);
    const QString text = dec.decode(f.readAll());
    // Only the first entry is spelled out in full. The second is checked by its section header and
    // its last two lines.
    const QString expected = QStringLiteral(
        "[VideoDecoders\\dc0]\r\n"
        "majortype={73646976-0000-0010-8000-00AA00389B71}\r\n"
        "subtype={64737664-0000-0010-8000-00AA00389B71}\r\n"
        "formattype={05589F80-C356-11CE-BF01-00AA0055595A}\r\n"
        "decoderguid=dvdec\r\n"
        "name=DV decoder\r\n"
        "Private=False\r\n");
    // contains rather than equality leaves room for anything else the file holds.
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[VideoDecoders\\dc1]\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("name=Private LAV Video Decoder\r\nPrivate=True\r\n"))) << text.toStdString();
}

}  // namespace
