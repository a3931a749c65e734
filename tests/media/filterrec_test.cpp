// Filter records (the three kinds, cached instance, release) and private
// factories (loading, empty factories, most recent first) on the fake
// platform and on GStreamer.
#include "media/FilterRec.h"
#include "media/PrivateFactory.h"
#include "platform/PipelineGraph.h"
#include "support/FakeGraph.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// Each test gets a registered decoder decA and one plugin file that provides two pass-through
// elements, privA and privB.
class FilterRecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform.Define(FakeDef::Decoder(QStringLiteral("decA"), 1, {}, QStringLiteral("video/x-raw"), MEDIATYPE_Video));
        platform.DefinePlugin(QStringLiteral("/packs/one.ax"),
                              {FakeDef::PassThrough(QStringLiteral("privA")), FakeDef::PassThrough(QStringLiteral("privB"))});
    }
    // Factories made on this test's platform must not outlive it.
    void TearDown() override { TPrivateFactories::Instance().Clear(); }

    // Every filter and private factory in these tests is made on this platform, hence the Clear in
    // TearDown.
    FakePlatform platform;
};

TEST_F(FilterRecTest, RegisteredRecordCreatesOnceAndForgetsOnRelease)
{
    // A registered record creates its filter once through the platform and hands back the same
    // cached instance until Release; SetInstance is refused for this kind.
    const TFilterRecPtr rec = TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("Decoder A"), fkRegistered);
    const TFilterPtr f = rec->CreateFilter(platform);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FactoryName(), QStringLiteral("decA"));
    EXPECT_EQ(rec->CreateFilter(platform), f);  // cached
    EXPECT_EQ(platform.Log.filter(QStringLiteral("CreateFilter decA")).size(), 1);
    EXPECT_FALSE(rec->SetInstance(f));
    rec->Release();
    EXPECT_FALSE(rec->Instance);
    // After Release the next call makes a new filter instead of reusing the old one.
    const TFilterPtr g = rec->CreateFilter(platform);
    ASSERT_TRUE(g);
    EXPECT_NE(g, f);

    // An empty factory name makes a null record that never creates, and an unknown factory name
    // yields no filter either.
    const TFilterRecPtr none = TFilterRec::Create(QString(), QStringLiteral("Aucun"), fkRegistered);
    EXPECT_TRUE(none->IsNull());
    EXPECT_FALSE(none->CreateFilter(platform));
    EXPECT_FALSE(TFilterRec::Create(QStringLiteral("nowhere"), QStringLiteral("x"), fkRegistered)->CreateFilter(platform));
}

TEST_F(FilterRecTest, GivenInstanceIsNeverCreatedNorReleased)
{
    // A filter handed to an instance-kind record is returned as it is; Release keeps it and the
    // platform log shows no creation at all.
    const TFilterPtr mine = platform.Make(FakeDef::PassThrough(QStringLiteral("tap")));
    const TFilterRecPtr rec = TFilterRec::Create(QStringLiteral("decA"), QStringLiteral("Mine"), fkInstance);
    EXPECT_FALSE(rec->CreateFilter(platform));  // kind 2 never creates, even for a known factory
    EXPECT_TRUE(rec->SetInstance(mine));
    EXPECT_EQ(rec->CreateFilter(platform), mine);
    rec->Release();
    EXPECT_EQ(rec->Instance, mine);
    // ForInstance builds a record that already holds the filter.
    EXPECT_EQ(TFilterRec::ForInstance(QStringLiteral("tap"), QStringLiteral("T"), mine)->CreateFilter(platform), mine);
    EXPECT_TRUE(platform.Log.filter(QStringLiteral("CreateFilter")).isEmpty());
}

TEST_F(FilterRecTest, PrivateRecordUsesTheMostRecentFactoryOfItsIdentifier)
{
    // The private factories form a single shared registry, emptied after each test.
    TPrivateFactories& factories = TPrivateFactories::Instance();
    const TFilterRecPtr rec = TFilterRec::Create(QStringLiteral("privA"), QStringLiteral("Private A"), fkPrivate);
    EXPECT_FALSE(rec->CreateFilter(platform));  // nothing registered

    // Register loads the element from the plugin file and returns the new factory, which Find then
    // gives for that identifier.
    TPrivateFactory* loaded = factories.Register(QStringLiteral("privA"), QStringLiteral("/packs/one.ax"), platform);
    ASSERT_TRUE(loaded->Loaded()) << loaded->Error().toStdString();
    EXPECT_EQ(factories.Find(QStringLiteral("privA")), loaded);
    const TFilterPtr f = rec->CreateFilter(platform);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FactoryName(), QStringLiteral("privA"));

    // A later registration from a missing file wins and is empty.
    TPrivateFactory* missing = factories.Register(QStringLiteral("privA"), QStringLiteral("/packs/gone.ax"), platform);
    EXPECT_FALSE(missing->Loaded());
    EXPECT_FALSE(missing->Error().isEmpty());
    EXPECT_EQ(factories.Find(QStringLiteral("privA")), missing);
    // The record's cached filter is dropped, so the next creation goes through the empty latest
    // factory and gives nothing.
    rec->Release();
    EXPECT_FALSE(rec->CreateFilter(platform));
    EXPECT_FALSE(missing->CreateInstance());
    // privB comes in the same file but was never registered, so it is not found; Count counts both
    // privA registrations.
    EXPECT_EQ(factories.Find(QStringLiteral("privB")), nullptr);
    EXPECT_EQ(factories.Count(), 2);
    EXPECT_TRUE(platform.Log.contains(QStringLiteral("LoadPluginFile /packs/gone.ax -> failed")));
}

TEST_F(FilterRecTest, RecordsAreListedWhileTheyLive)
{
    // The list is shared, so the counts are taken relative to what it held before the test.
    const int before = TFilterRecs::Count();
    TFilterRecPtr a = TFilterRec::Create(QStringLiteral("x"), QStringLiteral("Listed record"), fkRegistered);
    TFilterRecPtr b = TFilterRec::Create(QStringLiteral("y"), QStringLiteral("Listed record"), fkPrivate);
    EXPECT_EQ(TFilterRecs::Count(), before + 2);
    // Find by display name returns the newest living record, and the next older one once that
    // record is freed.
    EXPECT_EQ(TFilterRecs::Find(QStringLiteral("Listed record")), b);  // the most recent
    b.reset();
    EXPECT_EQ(TFilterRecs::Find(QStringLiteral("Listed record")), a);
    a.reset();
    EXPECT_FALSE(TFilterRecs::Find(QStringLiteral("Listed record")));
    EXPECT_EQ(TFilterRecs::Count(), before);
}

TEST(PrivateFactoryGst, FileThatIsNoPluginOrLacksTheElementLeavesTheFactoryEmpty)
{
    TPipelinePlatform& gst = TPipelinePlatform::Instance();
    // Not a plugin at all.
    QTemporaryDir dir;
    // A file with the plugin extension whose bytes are no loadable library.
    const QString junk = dir.filePath(QStringLiteral("LAVVideo.ax"));
    QFile junkFile(junk);
    ASSERT_TRUE(junkFile.open(QIODevice::WriteOnly));
    junkFile.write("MZ this is no library");
    junkFile.close();
    TPrivateFactory notPlugin(QStringLiteral("identity"), junk, gst);
    EXPECT_FALSE(notPlugin.Loaded());
    EXPECT_FALSE(notPlugin.CreateInstance());
    // A real plugin that does not come with the element asked for: an
    // element of the same name installed elsewhere does not count.
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), "videotestsrc");
    ASSERT_TRUE(feature);
    GstPlugin* plugin = gst_plugin_feature_get_plugin(feature);
    ASSERT_TRUE(plugin);
    const QString file = QString::fromUtf8(gst_plugin_get_filename(plugin));
    // The file name was copied into a QString first, so both objects can be released here.
    gst_object_unref(plugin);
    gst_object_unref(feature);
    TPrivateFactory other(QStringLiteral("identity"), file, gst);
    EXPECT_FALSE(other.Loaded());
    EXPECT_FALSE(other.CreateInstance());
    // The same file asked for its own element loads and creates it.
    TPrivateFactory same(QStringLiteral("videotestsrc"), file, gst);
    EXPECT_TRUE(same.Loaded()) << same.Error().toStdString();
    const TFilterPtr f = same.CreateInstance();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FactoryName(), QStringLiteral("videotestsrc"));
}

}  // namespace
