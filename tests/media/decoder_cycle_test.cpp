// Decoder manager logic on the fake graph: the order of the attempts
// (remembered decoder, candidates, automatic connection with exclusions),
// NextDecoder's cycle and its restart, the extras after the decoder, names
// kept by the graph, direct connections, RemoveDecoder and ResetCycle.
#include "media/DecoderMan.h"
#include "media/GrapheMan.h"
#include "support/FakeGraph.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/qt_print.h"

namespace {

const QString kH264 = QStringLiteral("video/x-h264");
const QString kRaw = QStringLiteral("video/x-raw");

// Builds the media type the source's output pin announces; its major type, subtype and format
// match kH264Key, so the manager reports that key as its Key and stores the decoder it settles on
// under it in the remembered links.
TMediaType H264Type()
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_H264;
    mt.formattype = FORMAT_VideoInfo;
    return mt;
}

// Key expected in dec.Key and used to look up the remembered link after each connection or switch.
const TMediaKey kH264Key{MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_VideoInfo};

// source ("out", H.264) -> tap -> [decoder ...] -> renderer (raw only).
class DecoderCycle : public ::testing::Test {
protected:
    // Ranks put excl (9) first, then decA (3), decB (2), decC (1) and post (0); the exclusion link
    // set below makes the automatic connection pass excl over, so decA is its first choice.
    void SetUp() override
    {
        platform.Define(FakeDef::Decoder(QStringLiteral("excl"), 9, {kH264}, kRaw, MEDIATYPE_Video));
        platform.Define(FakeDef::Decoder(QStringLiteral("decA"), 3, {kH264}, kRaw, MEDIATYPE_Video));
        platform.Define(FakeDef::Decoder(QStringLiteral("decB"), 2, {kH264}, kRaw, MEDIATYPE_Video));
        platform.Define(FakeDef::Decoder(QStringLiteral("decC"), 1, {kH264}, kRaw, MEDIATYPE_Video));
        // A post-processing decoder that also takes raw pictures (ffdshow's part).
        platform.Define(FakeDef::Decoder(QStringLiteral("post"), 0, {kH264, kRaw}, kRaw, MEDIATYPE_Video));
        platform.Define(FakeDef::PassThrough(QStringLiteral("extra")));

        // The factory keeps a raw pointer to the fake graph while the manager takes ownership of
        // it; the assertion checks that the manager called the factory while it was being
        // constructed.
        manager = std::make_unique<TGrapheMan>(nullptr, [this] {
            auto g = platform.NewGraph();
            fake = g.get();
            return std::unique_ptr<IFilterGraph>(std::move(g));
        });
        ASSERT_TRUE(fake);

        // Source pin 0 feeds tap pin 0; tap pin 1 is its output and stays open, so every test has
        // ConnectThroughDecoder fill the gap between it and the renderer, which takes only raw
        // pictures.
        TFakeFilterDef src;
        src.Factory = QStringLiteral("source");
        src.Pins.push_back(FakeOut(QStringLiteral("out"), MEDIATYPE_Video, kH264, H264Type()));
        source = platform.Make(src);
        tap = platform.Make(FakeDef::PassThrough(QStringLiteral("tap")));
        renderer = platform.Make(FakeDef::Renderer(QStringLiteral("renderer"), {kRaw}));
        ASSERT_EQ(fake->AddFilter(source, QStringLiteral("Source")), TAddFilterResult::Ok);
        ASSERT_EQ(fake->AddFilter(tap, QStringLiteral("Tap")), TAddFilterResult::Ok);
        ASSERT_EQ(fake->AddFilter(renderer, QStringLiteral("Renderer")), TAddFilterResult::Ok);
        ASSERT_TRUE(fake->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(tap, 0)));

        // The format field is left empty, which the exclusion scan treats as matching any format,
        // so this link covers kH264Key.
        excluded.Set({MEDIATYPE_Video, MEDIASUBTYPE_H264, {}},
                     TFilterRec::Create(QStringLiteral("excl"), QStringLiteral("Excluded decoder"), fkRegistered));
        // Log is cleared last so that each test sees only the graph calls the decoder manager
        // makes.
        dec.Init(&excluded, &remembered, noDecoder);
        dec.SetGraph(manager.get());
        fake->Log.clear();
    }

    // Factory names from the tap to the renderer.
    QStringList Chain() const
    {
        // Follows connections from the tap's output, taking each filter's output pin until the
        // renderer; e.g. tap -> decA -> renderer gives {"decA", "renderer"}. The guard caps the
        // walk at ten filters, and "<open>" marks an output with nothing attached.
        QStringList chain;
        TPinPtr out = IFilterGraph::PinAt(tap, 1);
        for (int guard = 0; guard < 10 && out; ++guard) {
            const TPinPtr in = fake->ConnectedTo(out);
            const TFilterPtr f = in ? in->Filter() : TFilterPtr{};
            if (!f)
                return chain << QStringLiteral("<open>");
            chain << f->FactoryName();
            if (f == renderer)
                break;
            out = fake->FindPin(f, TPinDirection::Output, {}, {}, false, 0);
        }
        return chain;
    }
    // Filters in the graph besides the three ends.
    int Others() const { return int(fake->Filters().size()) - 3; }

    // The members are destroyed in reverse order, so excluded and remembered, which dec points to
    // through Init, outlive dec.
    FakePlatform platform;
    FakeGraph* fake = nullptr;
    std::unique_ptr<TGrapheMan> manager;
    TFilterPtr source, tap, renderer;
    TDecoderLinks excluded;
    TDecoderLinks remembered;
    // The record dec reports as Current when the tap is connected straight to the renderer or when
    // nothing is connected.
    TFilterRecPtr noDecoder = TFilterRec::Create(QString(), QStringLiteral("Aucun décodeur Video"), fkRegistered);
    TDecoderMan dec;
};

// Record names differ from their factories on purpose, so the steps can tell a remembered or
// candidate record apart from one the automatic connection makes (named "<factory> decoder").
TEST_F(DecoderCycle, WalksRememberedCandidatesThenAutomaticAndStartsOver)
{
    const TFilterRecPtr rememberedC = TFilterRec::Create(QStringLiteral("decC"), QStringLiteral("Remembered C"), fkRegistered);
    const TFilterRecPtr candB = TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("Candidate B"), fkRegistered);
    const TFilterRecPtr missing = TFilterRec::Create(QStringLiteral("nowhere"), QStringLiteral("Missing"), fkRegistered);
    const TFilterRecPtr candA = TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("Candidate A"), fkRegistered);
    dec.RememberedDecoder = rememberedC;
    // The missing factory sits between the two real ones to show that a candidate which cannot be
    // made is skipped rather than ending the cycle.
    dec.Candidates = {candB, missing, candA};

    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Key, kH264Key);
    EXPECT_EQ(dec.Current, rememberedC);
    EXPECT_EQ(Chain(), QStringList({"decC", "renderer"}));
    EXPECT_EQ(dec.Phase, 1);
    EXPECT_EQ(remembered.Lookup(kH264Key), rememberedC);

    struct Step {
        const char* name;        // Current's name
        const char* factory;     // decoder in the chain
        int phase;
        QStringList excludedIds;
    };
    // Order traced: remembered decC, candidates decB and decA (phase 1), then automatic picks by
    // rank, each time adding the decoder just used to ExcludedIds: decA, decB, decC (phase 2);
    // with nothing left the exclusions are dropped and the cycle restarts from the remembered
    // record.
    const Step steps[] = {
        {"Candidate B", "decB", 1, {}},
        {"Candidate A", "decA", 1, {}},  // the missing candidate was skipped
        {"decA decoder", "decA", 2, {"excl"}},  // automatic: best rank not excluded
        {"decB decoder", "decB", 2, {"excl", "decA"}},
        {"decC decoder", "decC", 2, {"excl", "decA", "decB"}},
        {"Remembered C", "decC", 1, {}},  // nothing left: start over
        {"Candidate B", "decB", 1, {}},
    };
    // For each switch the graph is stopped first and paused last, the old decoder is removed, and
    // the remembered link for the key is moved to the new Current.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        fake->Log.clear();
        ASSERT_TRUE(dec.NextDecoder());
        // Stopped around the change, then paused again (it was not playing).
        EXPECT_EQ(fake->Log.value(0), QStringLiteral("Stop"));
        EXPECT_EQ(fake->Log.value(fake->Log.size() - 1), QStringLiteral("Pause"));
        EXPECT_EQ(dec.Current->Name, QString::fromUtf8(s.name));
        EXPECT_EQ(dec.Current->ClassId, QString::fromLatin1(s.factory));
        EXPECT_EQ(Chain(), QStringList({QString::fromLatin1(s.factory), "renderer"}));
        EXPECT_EQ(Others(), 1);  // the previous decoder is gone
        EXPECT_EQ(dec.Phase, s.phase);
        EXPECT_EQ(dec.ExcludedIds, s.excludedIds);
        EXPECT_EQ(remembered.Lookup(kH264Key), dec.Current);
    }
}

// The exclusion acts when the graph offers excl during the automatic connection: it is refused
// there and never added, rather than being added and removed afterwards.
TEST_F(DecoderCycle, ExcludedDecoderIsOfferedAndRefused)
{
    dec.Phase = 1;  // no candidates: straight to the automatic connection
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current->ClassId, QStringLiteral("decA"));
    EXPECT_TRUE(fake->Log.contains(QStringLiteral("Offer excl -> refused")));
    EXPECT_FALSE(fake->Log.contains(QStringLiteral("AddFilter excl decoder -> Ok")));
}

// Phase is set by hand to skip the remembered and candidate steps, which are empty here.
TEST_F(DecoderCycle, AutomaticPhaseForgetsTheDecoderJustUsed)
{
    dec.Phase = 1;  // no candidates: on to the automatic connection
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    const TFilterRecPtr first = dec.Current;
    EXPECT_EQ(first->ClassId, QStringLiteral("decA"));
    EXPECT_EQ(first->Name, QStringLiteral("decA decoder"));
    EXPECT_EQ(first->Kind, fkRegistered);
    EXPECT_EQ(remembered.Lookup(kH264Key), first);

    // Only its link is forgotten: another stream type keeps its decoder.
    const TMediaKey other{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video};
    const TFilterRecPtr kept = TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("kept"), fkRegistered);
    remembered.Set(other, kept);
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_TRUE(dec.ExcludedIds.contains(QStringLiteral("decA")));
    EXPECT_EQ(dec.Current->ClassId, QStringLiteral("decB"));
    EXPECT_EQ(remembered.Lookup(kH264Key), dec.Current);
    EXPECT_EQ(remembered.Lookup(other), kept);
    EXPECT_EQ(remembered.Count(), 2);
}

// The graph was running before NextDecoder, so after the stop around the switch it is started
// again instead of being left paused as in the first test.
TEST_F(DecoderCycle, PlayingGraphPlaysAgainAfterTheSwitch)
{
    dec.Candidates = {TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("A"), fkRegistered),
                      TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("B"), fkRegistered)};
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    ASSERT_TRUE(manager->Play());
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(fake->State(), TGraphState::Running);
    EXPECT_EQ(dec.Current->Name, QStringLiteral("B"));
}

// The first candidate has the same factory and name as the remembered record and is skipped; "B
// bis" shares the factory but not the name, so it is tried. The log filter counts the additions
// named "B" and expects one.
TEST_F(DecoderCycle, CandidateEqualToTheRememberedDecoderIsNotTriedTwice)
{
    dec.RememberedDecoder = TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("B"), fkRegistered);
    dec.Candidates = {TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("B"), fkRegistered),
                      TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("B bis"), fkRegistered),
                      TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("A"), fkRegistered)};
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current, dec.RememberedDecoder);
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(dec.Current->Name, QStringLiteral("B bis"));  // same factory, other name: tried
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(dec.Current->Name, QStringLiteral("A"));
    EXPECT_EQ(fake->Log.filter(QStringLiteral("AddFilter B ->")).size(), 1);
}

// Extras are inserted in order after the decoder: post, then notifier. The uninstalled Extra2 is
// dropped without failing the connection, and notifier comes with a ready-made instance from
// ForInstance.
TEST_F(DecoderCycle, ExtrasFollowTheDecoderAndTheDecoderItselfIsSkipped)
{
    const TFilterRecPtr post = TFilterRec::Create(QStringLiteral("post"), QStringLiteral("Post decoder"), fkRegistered);
    const TFilterRecPtr unknown = TFilterRec::Create(QStringLiteral("notinstalled"), QStringLiteral("Not installed"), fkRegistered);
    const TFilterPtr notifierFilter = platform.Make(FakeDef::PassThrough(QStringLiteral("notifier")));
    const TFilterRecPtr notifier = TFilterRec::ForInstance(QStringLiteral("notifier"), QStringLiteral("Notifier"), notifierFilter);
    dec.Extra1 = post;
    dec.Extra2 = unknown;  // cannot be made: left out
    dec.Extra3 = notifier;
    dec.Candidates = {TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("A"), fkRegistered), post};

    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(Chain(), QStringList({"decA", "post", "notifier", "renderer"}));
    // The graph knows the post filter by its record's Name, and the instance it holds is the one
    // stored in the record.
    EXPECT_EQ(fake->FindFilterByName(QStringLiteral("Post decoder")), post->Instance);

    // The post decoder as the decoder: not inserted a second time.
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(dec.Current, post);
    EXPECT_EQ(Chain(), QStringList({"post", "notifier", "renderer"}));
    // With post as the decoder, Extra1 is not inserted again, so only post and notifier sit
    // between tap and renderer.
    EXPECT_EQ(Others(), 2);

    // Removing the decoder takes the extras out; the given instance stays in its record.
    ASSERT_TRUE(dec.RemoveDecoder());
    EXPECT_EQ(dec.Current, noDecoder);
    EXPECT_EQ(Others(), 0);
    EXPECT_FALSE(fake->ConnectedTo(IFilterGraph::PinAt(tap, 1)));
    // The instance the manager created for post is cleared from its record; notifier's instance
    // was given from outside and remains in its record.
    EXPECT_FALSE(post->Instance);
    EXPECT_EQ(notifier->Instance, notifierFilter);
}

TEST_F(DecoderCycle, ADecoderTheGraphKeepsStaysTheCurrentOneAndTheStateIsKept)
{
    const TFilterPtr notifierFilter = platform.Make(FakeDef::PassThrough(QStringLiteral("notifier")));
    dec.Extra3 = TFilterRec::ForInstance(QStringLiteral("notifier"), QStringLiteral("Notifier"), notifierFilter);
    dec.Candidates = {TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("A"), fkRegistered),
                      TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("B"), fkRegistered)};
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    const TFilterRecPtr a = dec.Current;
    const TFilterPtr instance = a->Instance;
    ASSERT_TRUE(instance);
    const QStringList chain = {"decA", "notifier", "renderer"};
    ASSERT_EQ(Chain(), chain);
    // From here the graph refuses to remove the filter named "A", so any switch has to fail after
    // it has tried to remove the current decoder.
    fake->RefuseRemoval(QStringLiteral("A"));

    struct Case {
        const char* name;
        std::function<bool()> start;
        TGraphState state;
    };
    const Case cases[] = {
        {"playing", [&] { return manager->Play(); }, TGraphState::Running},
        {"paused", [&] { return manager->Pause(); }, TGraphState::Paused},
    };
    // The refusal is checked once while running and once while paused. Each time the current
    // record, its instance, the chain, the remembered link and the graph state must be unchanged,
    // and B must never have been added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.start());
        fake->Log.clear();
        EXPECT_FALSE(dec.NextDecoder());
        // The streamed log is printed only when this expectation fails, to show which calls were
        // made.
        EXPECT_TRUE(fake->Log.contains(QStringLiteral("RemoveFilter A -> failed"))) << fake->Log.join(u'\n').toStdString();
        EXPECT_EQ(dec.Current, a);
        EXPECT_EQ(a->Instance, instance);
        EXPECT_EQ(instance->Graph(), fake);
        EXPECT_EQ(Chain(), chain);
        EXPECT_EQ(remembered.Lookup(kH264Key), a);
        EXPECT_EQ(fake->State(), c.state);
        EXPECT_EQ(fake->FindFilterByName(QStringLiteral("B")), nullptr);
    }
    ASSERT_TRUE(manager->Stop());
    // Even with the graph stopped, RemoveDecoder reports failure while the removal is refused, and
    // the chain is kept.
    EXPECT_FALSE(dec.RemoveDecoder());
    EXPECT_EQ(dec.Current, a);
    EXPECT_EQ(Chain(), chain);

    // Once the graph lets it go, the cycle goes on.
    fake->RefuseRemoval(QStringLiteral("A"), false);
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(dec.Current->Name, QStringLiteral("B"));
    EXPECT_EQ(Chain(), QStringList({"decB", "notifier", "renderer"}));
    // Once the switch succeeds, the old decoder's instance is detached from the graph.
    EXPECT_EQ(instance->Graph(), nullptr);
}

// Ranks after the redefinitions: decA 3, decY 1, decB, decC and post 0, with excl excluded. Once
// decA is excluded, the automatic choice falls to decY, the only decoder whose yuv output the
// picky extra accepts.
TEST_F(DecoderCycle, ExtraThatRefusesTheDecodersOutputExcludesThatDecoder)
{
    // decA gives raw pictures the picky extra does not take; decY gives what it takes.
    platform.Define(FakeDef::Decoder(QStringLiteral("decY"), 1, {kH264}, QStringLiteral("video/x-yuv"), MEDIATYPE_Video));
    platform.Define(FakeDef::PassThrough(QStringLiteral("picky"), {QStringLiteral("video/x-yuv")}));
    platform.Define(FakeDef::Decoder(QStringLiteral("decB"), 0, {kH264}, kRaw, MEDIATYPE_Video));
    platform.Define(FakeDef::Decoder(QStringLiteral("decC"), 0, {kH264}, kRaw, MEDIATYPE_Video));
    // The second renderer takes both outputs, so only the extra decides which decoder works.
    // Reassigning renderer also makes Chain stop at it.
    renderer = platform.Make(FakeDef::Renderer(QStringLiteral("renderer2"), {kRaw, QStringLiteral("video/x-yuv")}));
    ASSERT_EQ(fake->AddFilter(renderer, QStringLiteral("Renderer 2")), TAddFilterResult::Ok);
    dec.Extra1 = TFilterRec::Create(QStringLiteral("picky"), QStringLiteral("Picky"), fkRegistered);
    const TFilterRecPtr candA = TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("A"), fkRegistered);
    dec.Candidates = {candA};

    // The candidate fails with the extra and so does the automatic choice of decA.
    EXPECT_FALSE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current, noDecoder);
    // The first renderer is still in the graph, which is why four filters remain rather than
    // three.
    EXPECT_EQ(int(fake->Filters().size()), 4);  // source, tap and both renderers: nothing left between
    EXPECT_FALSE(fake->ConnectedTo(IFilterGraph::PinAt(tap, 1)));
    EXPECT_TRUE(dec.ExcludedIds.contains(QStringLiteral("decA")));
    EXPECT_FALSE(remembered.Lookup(kH264Key));
    EXPECT_FALSE(candA->Instance);

    // The next attempt leaves decA out and finds decY.
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(dec.Current->ClassId, QStringLiteral("decY"));
    EXPECT_EQ(Chain(), QStringList({"decY", "picky", "renderer2"}));
    EXPECT_EQ(remembered.Lookup(kH264Key), dec.Current);
}

TEST_F(DecoderCycle, NameKeptByTheGraphIsRetriedWithASuffix)
{
    // The graph takes "Mine" for itself and renames the added filter "Mine 0001". The log order
    // expected below is: rename, removal of "Mine 0001", then a new addition as "Mine_1" that
    // succeeds.
    fake->RefuseName(QStringLiteral("Mine"));
    const TFilterRecPtr mine = TFilterRec::Create(QStringLiteral("decB"), QStringLiteral("Mine"), fkRegistered);
    dec.Candidates = {mine};
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current, mine);
    EXPECT_EQ(mine->Instance->Name(), QStringLiteral("Mine_1"));
    // The record keeps the manager it was added through.
    EXPECT_EQ(mine->Graph, manager.get());
    const int renamed = int(fake->Log.indexOf(QStringLiteral("AddFilter Mine -> Renamed Mine 0001")));
    ASSERT_GE(renamed, 0);
    EXPECT_EQ(fake->Log.value(renamed + 1), QStringLiteral("RemoveFilter Mine 0001"));
    EXPECT_EQ(fake->Log.value(renamed + 2), QStringLiteral("AddFilter Mine_1 -> Ok"));
}

TEST_F(DecoderCycle, DirectConnectionGivesTheNoDecoderRecord)
{
    // The renderer's accepted list is empty, and the test expects the tap to connect to it
    // directly, so no decoder is inserted and Current is the no-decoder record.
    renderer = platform.Make(FakeDef::Renderer(QStringLiteral("anything"), {}));
    ASSERT_EQ(fake->AddFilter(renderer, QStringLiteral("Renderer 2")), TAddFilterResult::Ok);
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current, noDecoder);
    EXPECT_EQ(dec.Current->Name, QStringLiteral("Aucun décodeur Video"));
    EXPECT_EQ(Chain(), QStringList({"anything"}));
}

// Trace: the remembered decC is used in phase 1. The first NextDecoder has no candidates and goes
// to automatic (phase 2); the second adds another exclusion.
TEST_F(DecoderCycle, ResetCycleStartsAgainWithTheRememberedDecoder)
{
    dec.RememberedDecoder = TFilterRec::Create(QStringLiteral("decC"), QStringLiteral("C"), fkRegistered);
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    ASSERT_TRUE(dec.NextDecoder());  // no candidates: automatic
    ASSERT_EQ(dec.Phase, 2);
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_FALSE(dec.ExcludedIds.isEmpty());

    // A reconnection of the same file continues the cycle ...
    ASSERT_TRUE(dec.RemoveDecoder());
    // Reconnecting without ResetCycle keeps Phase and the exclusions, so the cycle goes on from
    // where it stopped.
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Phase, 2);
    // ... a new file starts it again.
    ASSERT_TRUE(dec.RemoveDecoder());
    // ResetCycle clears the exclusions and sets Index back to 0, so the next connection starts
    // with the remembered decoder again.
    dec.ResetCycle();
    EXPECT_TRUE(dec.ExcludedIds.isEmpty());
    EXPECT_EQ(dec.Index, 0);
    ASSERT_TRUE(dec.ConnectThroughDecoder(tap, renderer));
    EXPECT_EQ(dec.Current, dec.RememberedDecoder);
}

TEST_F(DecoderCycle, WithoutGraphOrConnectionNothingHappens)
{
    // A manager with no graph and no connection: every call below returns false, and the empty log
    // shows that none of them reached the graph.
    TDecoderMan idle;
    idle.Init(&excluded, &remembered, noDecoder);
    EXPECT_FALSE(idle.NextDecoder());
    idle.SetGraph(manager.get());
    EXPECT_FALSE(idle.NextDecoder());  // nothing connected yet
    EXPECT_FALSE(idle.ConnectThroughDecoder(nullptr, renderer));
    idle.SetGraph(nullptr);
    EXPECT_FALSE(idle.ConnectThroughDecoder(tap, renderer));
    EXPECT_FALSE(idle.RemoveDecoder());
    EXPECT_TRUE(fake->Log.isEmpty());
}

// An empty field in the exclusion link matches any value; a filled field must be equal to the
// stream's. With the H.264 key that gives: exact, any format, any subtype and all-empty exclude
// excl; another subtype, major type or format does not, so excl wins on rank 9.
TEST_F(DecoderCycle, ExclusionScanMatchesNullFieldsAsWildcards)
{
    struct Case {
        const char* name;
        TMediaKey link;
        bool excludedForH264;
    };
    const Case cases[] = {
        {"exact", kH264Key, true},
        {"any format", {MEDIATYPE_Video, MEDIASUBTYPE_H264, {}}, true},
        {"any subtype", {MEDIATYPE_Video, {}, {}}, true},
        {"anything", {{}, {}, {}}, true},
        {"other subtype", {MEDIATYPE_Video, MEDIASUBTYPE_AVC1, {}}, false},
        {"other major", {MEDIATYPE_Audio, {}, {}}, false},
        {"other format", {MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video}, false},
    };
    // Each case uses its own links and manager; the decoder is removed at the end so the tap is
    // open again for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDecoderLinks links;
        links.Set(c.link, TFilterRec::Create(QStringLiteral("excl"), QStringLiteral("E"), fkRegistered));
        TDecoderLinks mem;
        TDecoderMan m;
        m.Init(&links, &mem, noDecoder);
        m.SetGraph(manager.get());
        m.Phase = 1;  // no candidates: straight to the automatic connection
        ASSERT_TRUE(m.ConnectThroughDecoder(tap, renderer));
        EXPECT_EQ(m.ExcludedIds.contains(QStringLiteral("excl")), c.excludedForH264);
        EXPECT_EQ(m.Current->ClassId, c.excludedForH264 ? QStringLiteral("decA") : QStringLiteral("excl"));
        ASSERT_TRUE(m.RemoveDecoder());
    }
}

// The fake decoders carry the default tables' factory names. In the cases the higher-ranked one is
// expected to be passed over only for the listed subtypes.
TEST(DecoderDefaultsTest, PoorSystemDecodersAreExcludedForTheirStreams)
{
    FakePlatform platform;
    const QString ac3 = QStringLiteral("audio/x-ac3");
    const QString pcm = QStringLiteral("audio/x-raw");
    platform.Define(FakeDef::Decoder(QStringLiteral("openh264dec"), 300, {kH264}, kRaw, MEDIATYPE_Video));
    platform.Define(FakeDef::Decoder(QStringLiteral("avdec_h264"), 256, {kH264}, kRaw, MEDIATYPE_Video));
    platform.Define(FakeDef::Decoder(QStringLiteral("a52dec"), 128, {ac3}, pcm, MEDIATYPE_Audio));
    platform.Define(FakeDef::Decoder(QStringLiteral("avdec_ac3"), 64, {ac3}, pcm, MEDIATYPE_Audio));
    TGrapheMan manager(nullptr, [&] { return platform.CreateGraph(); });
    IFilterGraph& g = *manager.FilterGraph();

    // format and output are the fake's matching strings and do not depend on the subtype. MPEG-2
    // still uses the H.264 format and MP3 the AC-3 one, so only the exclusion key decides which
    // decoder is used.
    struct Case {
        TGuid major, sub;
        QString format, output;
        TDecoderLinks* excluded;
        const char* used;
    };
    const Case cases[] = {
        {MEDIATYPE_Video, MEDIASUBTYPE_H264, kH264, kRaw, &DecoderDefaults::ExcludedVideo(), "avdec_h264"},
        {MEDIATYPE_Video, MEDIASUBTYPE_AVC1, kH264, kRaw, &DecoderDefaults::ExcludedVideo(), "avdec_h264"},
        {MEDIATYPE_Video, TGuid::FromFourCC(MakeFourCC('h', '2', '6', '4')), kH264, kRaw,
         &DecoderDefaults::ExcludedVideo(), "avdec_h264"},
        {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, kH264, kRaw, &DecoderDefaults::ExcludedVideo(), "openh264dec"},
        {MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, ac3, pcm, &DecoderDefaults::ExcludedAudio(), "avdec_ac3"},
        {MEDIATYPE_Audio, MEDIASUBTYPE_MP3, ac3, pcm, &DecoderDefaults::ExcludedAudio(), "a52dec"},
    };
    // The same graph serves every case; each case removes its decoder, source, tap and sink so the
    // next one starts empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        TMediaType mt;
        mt.majortype = c.major;
        mt.subtype = c.sub;
        TFakeFilterDef src;
        src.Factory = QStringLiteral("source");
        src.Pins.push_back(FakeOut(QStringLiteral("out"), c.major, c.format, mt));
        const TFilterPtr source = platform.Make(src);
        const TFilterPtr tap = platform.Make(FakeDef::PassThrough(QStringLiteral("tap")));
        const TFilterPtr sink = platform.Make(FakeDef::Renderer(QStringLiteral("sink"), {c.output}));
        g.AddFilter(source, QStringLiteral("Source"));
        g.AddFilter(tap, QStringLiteral("Tap"));
        g.AddFilter(sink, QStringLiteral("Sink"));
        ASSERT_TRUE(g.ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(tap, 0)));
        TDecoderLinks mem;
        TDecoderMan m;
        // The no-decoder record is chosen to match the stream's major type.
        m.Init(c.excluded, &mem,
               c.major == MEDIATYPE_Video ? DecoderDefaults::VideoNoDecoder() : DecoderDefaults::AudioNoDecoder());
        m.SetGraph(&manager);
        ASSERT_TRUE(m.ConnectThroughDecoder(tap, sink));
        EXPECT_EQ(m.Current->ClassId, QString::fromLatin1(c.used));
        ASSERT_TRUE(m.RemoveDecoder());
        g.RemoveFilter(source);
        g.RemoveFilter(tap);
        g.RemoveFilter(sink);
    }
    EXPECT_EQ(DecoderDefaults::VideoNoDecoder()->Name, QStringLiteral("Aucun décodeur Video"));
    EXPECT_EQ(DecoderDefaults::AudioNoDecoder()->Name, QStringLiteral("Aucun décodeur Audio"));
    EXPECT_TRUE(DecoderDefaults::VideoNoDecoder()->IsNull());
    // Checks on the default tables themselves: five video exclusion links, the names of the first
    // link in each table, and the subtitle filter record.
    EXPECT_EQ(DecoderDefaults::ExcludedVideo().Count(), 5);
    EXPECT_EQ(DecoderDefaults::ExcludedVideo().Links().first().Record->Name, QStringLiteral("Microsoft DTV-DVD Video Decoder"));
    EXPECT_EQ(DecoderDefaults::ExcludedAudio().Links().first().Record->Name, QStringLiteral("Microsoft DTV-DVD Audio Decoder"));
    EXPECT_EQ(DecoderDefaults::SubtitleFilter()->Name, QStringLiteral("VS Filter"));
}

}  // namespace
