// Graph surgery on the fake graph: what lies upstream, removing the filters
// between two others or around a broken chain, inserting a filter into a
// connection with its fallbacks.
#include "media/GraphSurgery.h"
#include "support/FakeGraph.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A filter with two inputs and no output (a renderer mixing a second stream).
TFakeFilterDef Mixer(const QString& factory)
{
    // Two input pins and no output, so the RemoveBetween test can feed M from two streams and
    // check that cutting sink0 leaves sink1 alone.
    TFakeFilterDef s;
    s.Factory = factory;
    s.Pins.push_back(FakeIn(QStringLiteral("sink0")));
    s.Pins.push_back(FakeIn(QStringLiteral("sink1")));
    return s;
}

// Every test builds its graph from scratch and records each filter by name in `filters`, so the
// pin and link helpers can find filters by those names.
class Surgery : public ::testing::Test {
protected:
    // A new graph per test, so no connection, refusal or Log entry carries over from one test to
    // the next.
    void SetUp() override { graph = platform.NewGraph(); }

    // A filter of ours from `def`, added under `name`.
    TFilterPtr Add(const QString& name, const TFakeFilterDef& def)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void. A failed add is reported, but the filter is still stored and returned.
        TFilterPtr f = platform.Make(def);
        EXPECT_EQ(graph->AddFilter(f, name), TAddFilterResult::Ok);
        // A second Add under the same name replaces the map entry, so the helpers then reach only
        // the newer filter.
        filters[name] = f;
        return f;
    }
    // Thin wrappers choose the filter's shape; the name is used both as the graph name and as the
    // factory.
    TFilterPtr Pass(const QString& name) { return Add(name, FakeDef::PassThrough(name)); }
    TFilterPtr Source(const QString& name)
    {
        TFakeFilterDef s;
        s.Factory = name;
        // The source's only pin is an output offering "video/x-dv".
        // InsertedFilterCarriesTheStreamOnward relies on this, since its decoder accepts exactly
        // that format.
        s.Pins.push_back(FakeOut(QStringLiteral("src"), MEDIATYPE_Video, QStringLiteral("video/x-dv")));
        return Add(name, s);
    }
    TFilterPtr Sink(const QString& name) { return Add(name, FakeDef::Renderer(name, {})); }

    TPinPtr In(const QString& filter, int i = 0)
    {
        // The i-th input pin of the named filter, with the other FindPin criteria left empty.
        // filters.at throws std::out_of_range for a name that was never added.
        return graph->FindPin(filters.at(filter), TPinDirection::Input, {}, {}, false, i);
    }
    TPinPtr Out(const QString& filter, int i = 0)
    {
        // Same lookup as In, for outputs; Out(f) is the pin whose peer Links() reports.
        return graph->FindPin(filters.at(filter), TPinDirection::Output, {}, {}, false, i);
    }
    void Link(const QString& from, const QString& to, int input = 0)
    {
        // The ASSERT only leaves this helper, not the calling test, but the failure is still
        // recorded with the graph's LastError text.
        ASSERT_TRUE(graph->ConnectDirect(Out(from), In(to, input))) << graph->LastError().toStdString();
    }

    // "a>b" for every connection, in the order of the graph's filters.
    QStringList Links() const
    {
        // Each connection is reached once, from its output side, and is written as "from>to".
        QStringList l;
        for (const TFilterPtr& f : graph->Filters())
            for (const TPinPtr& p : f->Pins())
                if (p->Direction() == TPinDirection::Output)
                    if (TPinPtr in = graph->ConnectedTo(p))
                        l << f->Name() + QLatin1Char('>') + in->Filter()->Name();
        // Sorting makes the result independent of filter order, so the expected lists in the tests
        // are given sorted.
        l.sort();
        return l;
    }
    QStringList Names() const
    {
        // Unlike Links this keeps the graph's own order, so comparing Names() also checks that the
        // surviving filters stay in place.
        QStringList n;
        for (const TFilterPtr& f : graph->Filters())
            n << f->Name();
        return n;
    }

    FakePlatform platform;
    std::unique_ptr<FakeGraph> graph;
    std::map<QString, TFilterPtr> filters;
};

// ---------------------------------------------------------------- IsUpstream

TEST_F(Surgery, IsUpstreamFollowsInputsOnly)
{
    // Main chain S > T > D > R, plus a separate chain U > R2 that shares nothing with it.
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    Pass(QStringLiteral("D"));
    Sink(QStringLiteral("R"));
    Source(QStringLiteral("U"));
    Sink(QStringLiteral("R2"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("D"));
    Link(QStringLiteral("D"), QStringLiteral("R"));
    Link(QStringLiteral("U"), QStringLiteral("R2"));

    struct Case {
        const char* down;
        const char* up;
        bool expected;
    };
    // True only when `up` can be reached by following inputs back from `down`. Reversed pairs, a
    // filter against itself and a filter on the other chain all give false.
    const Case cases[] = {
        {"R", "S", true}, {"R", "T", true}, {"R", "D", true}, {"D", "T", true},
        {"S", "R", false}, {"T", "D", false}, {"R", "R", false}, {"R", "U", false}, {"R2", "S", false},
    };
    // Each case prints its pair on failure, so a single run shows every mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(IsUpstream(*graph, filters.at(QString::fromLatin1(c.down)), filters.at(QString::fromLatin1(c.up))),
                  c.expected)
            << c.down << " above " << c.up;
    // A null upstream filter gives false rather than a match.
    EXPECT_FALSE(IsUpstream(*graph, filters.at(QStringLiteral("R")), nullptr));
}

// ------------------------------------------------------------- RemoveBetween

TEST_F(Surgery, RemoveBetweenRemovesTheFiltersInBetweenAndLeavesTheRest)
{
    // S > T > X > Y > M.sink0, a second stream U > M.sink1 that does not come
    // from T, and an unrelated chain V > W.
    Source(QStringLiteral("S"));
    // M takes X/Y's stream on sink0 and U's stream on sink1. V > W is there to show that unrelated
    // filters survive.
    Pass(QStringLiteral("T"));
    Pass(QStringLiteral("X"));
    Pass(QStringLiteral("Y"));
    Add(QStringLiteral("M"), Mixer(QStringLiteral("M")));
    Source(QStringLiteral("U"));
    Source(QStringLiteral("V"));
    Sink(QStringLiteral("W"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("X"));
    Link(QStringLiteral("X"), QStringLiteral("Y"));
    Link(QStringLiteral("Y"), QStringLiteral("M"), 0);
    Link(QStringLiteral("U"), QStringLiteral("M"), 1);
    Link(QStringLiteral("V"), QStringLiteral("W"));

    // Only X and Y lie between T and M, so they go with their connections. S>T, U>M on sink1 and
    // V>W stay, and T's output and M's sink0 are left free.
    ASSERT_TRUE(RemoveBetween(*graph, filters.at(QStringLiteral("M")), filters.at(QStringLiteral("T"))));
    EXPECT_EQ(Names(), QStringList({"S", "T", "M", "U", "V", "W"}));
    EXPECT_EQ(Links(), QStringList({"S>T", "U>M", "V>W"}));
    EXPECT_FALSE(graph->ConnectedTo(Out(QStringLiteral("T"))));
    EXPECT_FALSE(graph->ConnectedTo(In(QStringLiteral("M"), 0)));
}

// With nothing between T and R, no filter is removed, but the T>R connection itself is cut.
TEST_F(Surgery, RemoveBetweenNeighboursOnlyCutsTheirConnection)
{
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    Sink(QStringLiteral("R"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("R"));
    ASSERT_TRUE(RemoveBetween(*graph, filters.at(QStringLiteral("R")), filters.at(QStringLiteral("T"))));
    EXPECT_EQ(Names(), QStringList({"S", "T", "R"}));
    EXPECT_EQ(Links(), QStringList({"S>T"}));
}

// Every pair here has no path between the two filters, so RemoveBetween must succeed without
// touching the graph.
TEST_F(Surgery, RemoveBetweenFiltersNotConnectedThroughEachOtherChangesNothing)
{
    // Two chains S > A > B > R and S2 > C > R2.
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("A"));
    Pass(QStringLiteral("B"));
    Sink(QStringLiteral("R"));
    Source(QStringLiteral("S2"));
    Pass(QStringLiteral("C"));
    Sink(QStringLiteral("R2"));
    Link(QStringLiteral("S"), QStringLiteral("A"));
    Link(QStringLiteral("A"), QStringLiteral("B"));
    Link(QStringLiteral("B"), QStringLiteral("R"));
    Link(QStringLiteral("S2"), QStringLiteral("C"));
    Link(QStringLiteral("C"), QStringLiteral("R2"));
    // Snapshots taken once; each case must leave the graph identical to them.
    const QStringList links = Links();
    const QStringList names = Names();

    struct Case {
        const char* down;
        const char* up;
    };
    // Other chain, reversed order, the same filter.
    const Case cases[] = {{"R", "C"}, {"R2", "A"}, {"A", "R"}, {"S", "B"}, {"B", "B"}};
    for (const Case& c : cases) {
        // The Log is cleared per case, so an empty Log afterwards proves that this case made no
        // graph call at all, not merely that it restored the links.
        graph->Log.clear();
        // Success is expected even when nothing lies between, as for the same filter or pairs in
        // the wrong order.
        EXPECT_TRUE(RemoveBetween(*graph, filters.at(QString::fromLatin1(c.down)), filters.at(QString::fromLatin1(c.up))))
            << c.down << " / " << c.up;
        EXPECT_TRUE(graph->Log.isEmpty()) << c.down << " / " << c.up << ": " << graph->Log.join(u'|').toStdString();
        EXPECT_EQ(Links(), links);
        EXPECT_EQ(Names(), names);
    }
}

// -------------------------------------------------------------- RemoveAround

TEST_F(Surgery, RemoveAroundClearsABrokenChainFromBothEnds)
{
    // S > T > E   (E's output unconnected)      D > F > K   (D's input unconnected)
    Source(QStringLiteral("S"));
    // Two broken halves: E's output and D's input are dangling. RemoveAround(F, T) should clear E
    // on T's side and D on F's side.
    Pass(QStringLiteral("T"));
    Pass(QStringLiteral("E"));
    Pass(QStringLiteral("D"));
    Pass(QStringLiteral("F"));
    Sink(QStringLiteral("K"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("E"));
    Link(QStringLiteral("D"), QStringLiteral("F"));
    Link(QStringLiteral("F"), QStringLiteral("K"));

    // E and D go, and with them T>E and D>F. S>T and F>K survive because they lie outside the
    // span.
    ASSERT_TRUE(RemoveAround(*graph, filters.at(QStringLiteral("F")), filters.at(QStringLiteral("T"))));
    EXPECT_EQ(Names(), QStringList({"S", "T", "F", "K"}));
    EXPECT_EQ(Links(), QStringList({"F>K", "S>T"}));
}

TEST_F(Surgery, RemoveAroundAnIntactChainStopsAtTheOtherEnd)
{
    // An unbroken chain S > T > A > B > F > K. Walking from both ends meets in the middle, so only
    // A and B are removed.
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    Pass(QStringLiteral("A"));
    Pass(QStringLiteral("B"));
    Pass(QStringLiteral("F"));
    Sink(QStringLiteral("K"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("A"));
    Link(QStringLiteral("A"), QStringLiteral("B"));
    Link(QStringLiteral("B"), QStringLiteral("F"));
    Link(QStringLiteral("F"), QStringLiteral("K"));

    ASSERT_TRUE(RemoveAround(*graph, filters.at(QStringLiteral("F")), filters.at(QStringLiteral("T"))));
    EXPECT_EQ(Names(), QStringList({"S", "T", "F", "K"}));
    EXPECT_EQ(Links(), QStringList({"F>K", "S>T"}));
    // Neighbours: only their connection goes.
    Link(QStringLiteral("T"), QStringLiteral("F"));
    ASSERT_TRUE(RemoveAround(*graph, filters.at(QStringLiteral("F")), filters.at(QStringLiteral("T"))));
    EXPECT_EQ(Names(), QStringList({"S", "T", "F", "K"}));
    EXPECT_EQ(Links(), QStringList({"F>K", "S>T"}));
}

// -------------------------------------------------------- InsertInConnection

struct InsertCase {
    // Label used by PrintTo and as the gtest case name.
    const char* name;
    // Passed straight to InsertInConnection and compared against InsertAtDownstreamEnd to choose
    // which end's pin is handed over.
    int direction;
    const char* refuseFrom;  // a connection the graph refuses (empty: none)
    const char* refuseTo;
    // On any result other than Ok, the test also checks that the inserted filter E has no
    // connections left.
    TInsertResult expected;
    // Compared with Links() joined by '|', so the listed connections must be sorted the same way.
    const char* links;  // resulting connections, sorted, '|' separated
};

// Without it gtest would print the struct as raw bytes in failure messages.
void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the Surgery fixture helpers with a per-case parameter.
class InsertTest : public Surgery, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertTest, InsertsOrConnectsTheEndsAgain)
{
    const InsertCase c = GetParam();
    // Chain S > T > R with E free; every case inserts E into T>R.
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    Sink(QStringLiteral("R"));
    Pass(QStringLiteral("E"));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("R"));
    // A refusal is installed only when refuseFrom is non-empty. It makes the fake graph reject
    // that one filter pair.
    if (*c.refuseFrom)
        graph->RefuseConnection(QString::fromLatin1(c.refuseFrom), QString::fromLatin1(c.refuseTo));

    // The downstream end hands over R's input and the upstream end T's output; either identifies
    // the same T>R connection.
    const TPinPtr at = c.direction == InsertAtDownstreamEnd ? In(QStringLiteral("R")) : Out(QStringLiteral("T"));
    EXPECT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("E")), at, c.direction), c.expected);
    EXPECT_EQ(Links().join(u'|'), QString::fromLatin1(c.links));
    // A failed insert must also undo a half-made first connection. E ends up with neither pin
    // connected, and the original T>R is back.
    if (c.expected != TInsertResult::Ok) {
        EXPECT_FALSE(graph->ConnectedTo(In(QStringLiteral("E"))));
        EXPECT_FALSE(graph->ConnectedTo(Out(QStringLiteral("E"))));
    }
}

// Both ends give the same result. Success leaves T>E>R, and a refusal of either new connection
// restores S>T|T>R.
INSTANTIATE_TEST_SUITE_P(
    BothDirections, InsertTest,
    ::testing::Values(InsertCase{"AtDownstreamEnd", 0, "", "", TInsertResult::Ok, "E>R|S>T|T>E"},
                      InsertCase{"AtUpstreamEnd", 1, "", "", TInsertResult::Ok, "E>R|S>T|T>E"},
                      // The first connection fails.
                      InsertCase{"AtDownstreamEndFirstRefused", 0, "T", "E", TInsertResult::Failed, "S>T|T>R"},
                      InsertCase{"AtUpstreamEndFirstRefused", 1, "T", "E", TInsertResult::Failed, "S>T|T>R"},
                      // The second connection fails: the first is undone.
                      InsertCase{"AtDownstreamEndSecondRefused", 0, "E", "R", TInsertResult::Failed, "S>T|T>R"},
                      InsertCase{"AtUpstreamEndSecondRefused", 1, "E", "R", TInsertResult::Failed, "S>T|T>R"}),
    [](const ::testing::TestParamInfo<InsertCase>& i) { return std::string(i.param.name); });

TEST_F(Surgery, InsertThatCannotConnectTheEndsAgainSaysSo)
{
    // Two refusals: E>R blocks finishing the insert, and S>R blocks restoring the original
    // connection, so neither shape can be reached.
    Source(QStringLiteral("S"));
    Sink(QStringLiteral("R"));
    Pass(QStringLiteral("E"));
    Link(QStringLiteral("S"), QStringLiteral("R"));
    graph->RefuseConnection(QStringLiteral("E"), QStringLiteral("R"));
    graph->RefuseConnection(QStringLiteral("S"), QStringLiteral("R"));
    // Broken is returned when the original connection cannot be restored. No links remain, so any
    // first connection S>E was also undone.
    EXPECT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("E")), In(QStringLiteral("R")), 0),
              TInsertResult::Broken);
    EXPECT_EQ(Links(), QStringList());
}

TEST_F(Surgery, InsertNeedsAConnectedPinAndAFilterWithTwoPins)
{
    // One is a renderer used as the filter to insert: it lacks the input/output pair the insert
    // needs.
    Source(QStringLiteral("S"));
    Sink(QStringLiteral("R"));
    Sink(QStringLiteral("One"));
    Pass(QStringLiteral("E"));
    // Not connected yet.
    EXPECT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("E")), In(QStringLiteral("R")), 0),
              TInsertResult::NotConnected);
    // A null pin is reported as NotConnected too, rather than being dereferenced.
    EXPECT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("E")), nullptr, 1), TInsertResult::NotConnected);
    Link(QStringLiteral("S"), QStringLiteral("R"));
    // Cleared after Link, so the Log check below sees only the InsertInConnection calls.
    graph->Log.clear();
    // The pin checks come before any cut: TooFewPins for a one-pin filter or a null filter, with
    // an empty Log and S>R untouched.
    EXPECT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("One")), In(QStringLiteral("R")), 0),
              TInsertResult::TooFewPins);
    EXPECT_EQ(InsertInConnection(*graph, nullptr, In(QStringLiteral("R")), 0), TInsertResult::TooFewPins);
    EXPECT_TRUE(graph->Log.isEmpty()) << graph->Log.join(u'|').toStdString();
    EXPECT_EQ(Links(), QStringList({"S>R"}));
}

TEST_F(Surgery, InsertedFilterCarriesTheStreamOnward)
{
    // A decoder inserted between a tap and a renderer taking only raw video.
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    // Dec accepts video/x-dv and emits video/x-raw, so after insertion the format on each side of
    // Dec differs.
    Add(QStringLiteral("Dec"), FakeDef::Decoder(QStringLiteral("Dec"), 0, {QStringLiteral("video/x-dv")},
                                                 QStringLiteral("video/x-raw"), MEDIATYPE_Video));
    Add(QStringLiteral("R"), FakeDef::Renderer(QStringLiteral("R"), {QStringLiteral("video/*")}));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("R"));
    ASSERT_EQ(InsertInConnection(*graph, filters.at(QStringLiteral("Dec")), In(QStringLiteral("R")), 0),
              TInsertResult::Ok);
    // R now receives Dec's decoded output, while Dec's input carries the source's DV format.
    EXPECT_EQ(graph->ConnectionFormatText(In(QStringLiteral("R"))), QStringLiteral("video/x-raw"));
    EXPECT_EQ(graph->ConnectionFormatText(In(QStringLiteral("Dec"))), QStringLiteral("video/x-dv"));
}

// A filter whose pins are listed in the order given (`v` a video input, `t` a
// subtitle input, `o` an output), named v0, t0, o0, v1 ... by kind.
TFakeFilterDef Shuffled(const QString& factory, const char* order)
{
    // Pins are numbered per kind in listing order: "vvto" gives v0, v1, t0, o0, and "otv" gives
    // o0, t0, v0.
    TFakeFilterDef d;
    d.Factory = factory;
    std::map<char, int> count;
    for (const char* c = order; *c; ++c) {
        // The map entry starts at zero on first use; the post-increment gives this pin the old
        // count.
        const QString name = QString(QLatin1Char(*c)) + QString::number(count[*c]++);
        if (*c == 'o')
            d.Pins.push_back(FakeOut(name, {}));
        else if (*c == 'v')
            d.Pins.push_back(FakeIn(name, {}, MEDIATYPE_Video));
        else
            d.Pins.push_back(FakeIn(name, {QStringLiteral("text/*")}, MEDIATYPE_Subtitle));
    }
    return d;
}

struct PinOrderCase {
    const char* name;
    // Pin order is what varies: outputs and side inputs come before, after or between the video
    // inputs.
    const char* order;   // the inserted filter's pins, see Shuffled
    int direction;
    // Connected before insertion, so the insert has to pass over an input of the right kind that
    // is busy.
    bool takeFirstVideo; // v0 is already connected to another source
    const char* input;   // the input the stream must enter by
    const char* output;  // the output it must leave by
};

void PrintTo(const PinOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class InsertPinOrderTest : public Surgery, public ::testing::WithParamInterface<PinOrderCase> {};

TEST_P(InsertPinOrderTest, StreamEntersByAFreeInputOfItsKindAndLeavesByAFreeOutput)
{
    // Same S > T > R chain as InsertTest, with E built from the case's pin order.
    const PinOrderCase c = GetParam();
    Source(QStringLiteral("S"));
    Pass(QStringLiteral("T"));
    Sink(QStringLiteral("R"));
    const TFilterPtr e = Add(QStringLiteral("E"), Shuffled(QStringLiteral("E"), c.order));
    Link(QStringLiteral("S"), QStringLiteral("T"));
    Link(QStringLiteral("T"), QStringLiteral("R"));
    if (c.takeFirstVideo) {
        Source(QStringLiteral("Other"));
        // First video-typed input, v0 whatever its position, is taken by the extra source Other.
        const TPinPtr v0 = graph->FindPin(e, TPinDirection::Input, {}, MEDIATYPE_Video, false, 0);
        ASSERT_TRUE(graph->ConnectDirect(Out(QStringLiteral("Other")), v0));
    }
    const TPinPtr at = c.direction == InsertAtDownstreamEnd ? In(QStringLiteral("R")) : Out(QStringLiteral("T"));
    ASSERT_EQ(InsertInConnection(*graph, e, at, c.direction), TInsertResult::Ok)
        << graph->Log.join(u'|').toStdString();

    // T's output must now lead into E by the expected input, and R's input must come from E's
    // expected output.
    const TPinPtr fromT = graph->ConnectedTo(Out(QStringLiteral("T")));
    ASSERT_TRUE(fromT);
    EXPECT_EQ(fromT->Filter(), e);
    EXPECT_EQ(fromT->Name(), QString::fromLatin1(c.input));
    const TPinPtr intoR = graph->ConnectedTo(In(QStringLiteral("R")));
    ASSERT_TRUE(intoR);
    EXPECT_EQ(intoR->Filter(), e);
    EXPECT_EQ(intoR->Name(), QString::fromLatin1(c.output));
    // Side inputs stay free for their own streams.
    for (const TPinPtr& p : e->Pins()) {
        // Subtitle inputs are never used for the video stream, even when they are listed before
        // v0.
        if (p->Direction() == TPinDirection::Input && p->MajorType() == MEDIATYPE_Subtitle) {
            EXPECT_FALSE(graph->ConnectedTo(p)) << p->Name().toStdString();
        }
    }
}

// In every case the stream enters by the first free video input and leaves by o0. Only
// FirstVideoInputTaken moves the input to v1.
INSTANTIATE_TEST_SUITE_P(
    PinsInAnyOrder, InsertPinOrderTest,
    ::testing::Values(
        PinOrderCase{"OutputListedFirst", "ov", InsertAtDownstreamEnd, false, "v0", "o0"},
        PinOrderCase{"OutputListedFirstAtUpstreamEnd", "ov", InsertAtUpstreamEnd, false, "v0", "o0"},
        PinOrderCase{"SubtitleInputFirst", "tvo", InsertAtDownstreamEnd, false, "v0", "o0"},
        PinOrderCase{"SideInputBetween", "vto", InsertAtUpstreamEnd, false, "v0", "o0"},
        PinOrderCase{"OutputThenSideInputThenVideo", "otv", InsertAtDownstreamEnd, false, "v0", "o0"},
        PinOrderCase{"FirstVideoInputTaken", "vvto", InsertAtDownstreamEnd, true, "v1", "o0"}),
    [](const ::testing::TestParamInfo<PinOrderCase>& i) { return std::string(i.param.name); });

TEST_F(Surgery, InsertWithoutAnInputForTheStreamChangesNothing)
{
    // Only a subtitle input: no input takes the video, nothing is cut.
    Source(QStringLiteral("S"));
    Sink(QStringLiteral("R"));
    // "ot": one output and one subtitle input. No input can take the video, so the pin check fails
    // before any connection is cut.
    const TFilterPtr e = Add(QStringLiteral("E"), Shuffled(QStringLiteral("E"), "ot"));
    Link(QStringLiteral("S"), QStringLiteral("R"));
    graph->Log.clear();
    // TooFewPins here, as for a one-pin filter; the empty Log shows no graph call was made.
    EXPECT_EQ(InsertInConnection(*graph, e, In(QStringLiteral("R")), InsertAtDownstreamEnd), TInsertResult::TooFewPins);
    EXPECT_TRUE(graph->Log.isEmpty()) << graph->Log.join(u'|').toStdString();
    EXPECT_EQ(Links(), QStringList({"S>R"}));
}

}  // namespace
