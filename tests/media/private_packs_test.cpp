// The private packs: applying the private folder (registry commands in
// order, the messages for a missing ".reg" file, the records made whether or
// not the libraries exist, UsePrivateFilters on and off), the pack folders of
// the install, and a real plugin library of ours loaded from a pack folder
// and created as a private (kind 1) filter, also inside a running chain.
#include "decoder_support.h"
#include "media/DecoderMan.h"
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/PrivateFactory.h"
#include "media/PrivateFactoryPacks.h"
#include "platform/RegFile.h"
#include "platform/UserStore.h"
#include "support/FakeGraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

using namespace decodertest;
using namespace PrivatePacks;

// The install's pack folders, in the source tree.
QString SourceInstallFolder()
{
    // Set at build time. Callers append pack paths such as kLavReg to it directly, so it is
    // expected to end with a separator.
    return QString::fromUtf8(FRAMELIFT_INSTALL_FOLDER);
}

// The target folder is made first and any existing file removed, since QFile::copy refuses to
// overwrite; returns whether the copy succeeded.
bool CopyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Creates or truncates an empty file, with its folders; the tests only need the path to exist.
bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// A pack folder with the install's ".reg" files and the test plugin as the
// private VSFilter library. Made once per process: a plugin library can be
// loaded only once.
struct TProbePack {
    // Owns the temporary folder, so the files live as long as the static pack.
    QTemporaryDir Dir;
    QString Folder;
    QString Library;
    // False when the plugin copy or any ".reg" copy failed; tests assert it before use.
    bool Ok = false;
};

const TProbePack& ProbePack()
{
    // Removed at exit; the loaded library does not need its file any more.
    static const std::unique_ptr<TProbePack> pack = [] {
        auto p = std::make_unique<TProbePack>();
        p->Folder = p->Dir.path() + QLatin1Char('/');
        p->Library = p->Folder + kVSFilterFile;
        // FRAMELIFT_PACK_PROBE is the built test plugin, copied under the VSFilter library name.
        p->Ok = CopyFile(QStringLiteral(FRAMELIFT_PACK_PROBE), p->Library);
        for (const QString& reg : {kLavReg, kFfdshowReg, kVSFilterReg})
            p->Ok = p->Ok && CopyFile(SourceInstallFolder() + reg, p->Folder + reg);
        return p;
    }();
    return *pack;
}

// Catches the messages and the registry commands (which still run on a
// private per-user store), and forgets the process-wide packs afterwards.
class PrivatePacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept for TearDown; pointing the config home at a temporary folder gives
        // each test an empty per-user store.
        previousHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
        // Each setter returns the handler it replaces, which TearDown puts back.
        previousMessages_ = SetPackMessageHandler([this](const QString& text) { messages << text; });
        previousRunner_ = SetRegCommandRunner([this](const QString& parameters) {
            commands << parameters;
            // With runCommands false, the command is recorded and reported as successful without
            // running.
            return runCommands ? RunRegCommand(parameters) : true;
        });
        // Each decoder manager gets the default exclusions, its own empty remembered links and the
        // no-decoder entry.
        video.Init(&DecoderDefaults::ExcludedVideo(), &rememberedVideo, DecoderDefaults::VideoNoDecoder());
        audio.Init(&DecoderDefaults::ExcludedAudio(), &rememberedAudio, DecoderDefaults::AudioNoDecoder());
        targets.Video = &video;
        targets.Audio = &audio;
        // Captures the source chosen when private filters are switched on, so tests can check it.
        targets.SetPreferredSource = [this](const TFilterRecPtr& r) { preferredSource = r; };
    }
    void TearDown() override
    {
        SetPackMessageHandler(previousMessages_);
        SetRegCommandRunner(previousRunner_);
        // The packs are process-wide, so factories, records and the loaded store are reset for the
        // next test, all before the home variable is restored.
        TPrivateFactories::Instance().Clear();
        PrivateRecords() = TPrivateRecords{};
        TUserStore::Unload(TUserStore::DefaultPath());
        qputenv("XDG_CONFIG_HOME", previousHome_);
    }

    QStringList ExpectedCommands(const QString& folder, bool lav = true, bool ffdshow = true, bool vs = true) const
    {
        // Each pack's key is deleted whether or not its file exists, and the import follows only
        // when it does. With ffdshow false: delete DIZ, import LAV, delete BVF, delete MPC-HD,
        // import VS.
        QStringList c;
        c << QStringLiteral("delete HKCU\\Software\\DIZ /F");
        if (lav)
            c << QStringLiteral("import \"%1LAV/DIZ.reg\"").arg(folder);
        c << QStringLiteral("delete HKCU\\Software\\BVF /F");
        if (ffdshow)
            c << QStringLiteral("import \"%1ffdshow/BVF.reg\"").arg(folder);
        c << QStringLiteral("delete HKCU\\Software\\MPC-HD /F");
        if (vs)
            c << QStringLiteral("import \"%1VSFilter/VS.reg\"").arg(folder);
        return c;
    }

    static QString StoreText(const QString& key, const QString& name)
    {
        // Gives "<missing>" when the value is absent, which no expected text equals.
        TRegValue v;
        if (!TUserStore::Default()->QueryValue(key, name, v))
            return QStringLiteral("<missing>");
        // The value bytes are read as UTF-16 code units, two bytes each, and trailing NULs are
        // dropped.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(v.Data.constData()), v.Data.size() / 2);
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }

    // Temporary config home, removed when the fixture ends.
    QTemporaryDir home_;
    QByteArray previousHome_;
    TPackMessageHandler previousMessages_;
    TRegCommandRunner previousRunner_;
    QStringList messages;
    QStringList commands;
    // When false, the registry commands are only recorded.
    bool runCommands = true;
    // Remembered decoder links for the two managers; they start empty in each test.
    TDecoderLinks rememberedVideo, rememberedAudio;
    TDecoderMan video, audio;
    TPrivateFilterTargets targets;
    // The last source given to SetPreferredSource; null when none was set.
    TFilterRecPtr preferredSource;
};

TEST_F(PrivatePacksTest, InstalledPackFoldersGiveNoMessageAndReplaceTheirKeys)
{
    // The pack folders shipped with the install must hold all three ".reg" files.
    const QString folder = SourceInstallFolder();
    for (const QString& reg : {kLavReg, kFfdshowReg, kVSFilterReg})
        ASSERT_TRUE(QFileInfo(folder + reg).isFile()) << (folder + reg).toStdString();
    // Left from an earlier version of a pack: goes with the delete.
    std::shared_ptr<TUserStore> store = TUserStore::Default();
    // A subkey and a value that none of the ".reg" files set, so only the delete can remove them.
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\DIZ\\Old")));
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\BVF")));
    ASSERT_TRUE(store->SetValue(QStringLiteral("Software\\BVF"), QStringLiteral("Stale"), REG_DWORD, QByteArray(4, '\1')));

    // The second argument is UsePrivateFilters, off here.
    ApplyPrivateFolder(folder, false, targets, GraphPlatform());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // All three packs get their delete and their import, in pack order.
    EXPECT_EQ(commands, ExpectedCommands(folder));
    EXPECT_FALSE(store->KeyExists(QStringLiteral("Software\\DIZ\\Old")));
    TRegValue v;
    EXPECT_FALSE(store->QueryValue(QStringLiteral("Software\\BVF"), QStringLiteral("Stale"), v));
    // Values brought in by the imports, read back as text.
    EXPECT_EQ(StoreText(QStringLiteral("Software\\DIZ\\LAV Video"), QStringLiteral("Factory")), kLavVideoId);
    EXPECT_EQ(StoreText(QStringLiteral("Software\\BVF\\ffdshow Video"), QStringLiteral("Library")), QStringLiteral("ffdshow.ax"));
    EXPECT_EQ(StoreText(QStringLiteral("Software\\MPC-HD\\VSFilter"), QStringLiteral("Factory")), kVSFilterId);
    // The ".reg" files are read in full.
    for (const QString& reg : {kLavReg, kFfdshowReg, kVSFilterReg}) {
        // Importing into a separate scratch store checks each file on its own: no skipped lines
        // and at least three values set.
        const TRegImportResult r = RegImportFile(*TUserStore::Open(home_.path() + QStringLiteral("/scratch.dat")), folder + reg);
        EXPECT_TRUE(r.Ok) << reg.toStdString();
        EXPECT_TRUE(r.SkippedLines.isEmpty()) << reg.toStdString();
        EXPECT_GE(r.ValuesSet, 3);
    }
    // UsePrivateFilters off: nothing of the packs is used.
    EXPECT_FALSE(preferredSource);
    EXPECT_TRUE(video.Candidates.isEmpty());
    EXPECT_FALSE(video.Extra1);
}

// One parameter per pack: its ".reg" file, the message expected when that file is absent, and
// which imports should still be issued.
struct MissingCase {
    const char* name;
    QString reg;
    QString message;
    bool lav, ffdshow, vs;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissingRegFile : public PrivatePacksTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingRegFile, ShowsThePacksMessageWithTheFullPathAndStillMakesTheRecords)
{
    const MissingCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    for (const QString& reg : {kLavReg, kFfdshowReg, kVSFilterReg}) {
        // Every pack file but the one under test is copied.
        if (reg != c.reg) {
            ASSERT_TRUE(CopyFile(SourceInstallFolder() + reg, folder + reg));
        }
    }

    // The path is given without a separator, yet the message and the commands use it with one, so
    // the separator is added.
    ApplyPrivateFolder(dir.path(), true, targets, GraphPlatform());  // without the trailing separator
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], c.message.arg(folder + c.reg));
    // The message breaks its line with CR LF and gives an absolute path.
    EXPECT_TRUE(messages[0].contains(QStringLiteral(".\r\nIl manque le fichier /")));
    EXPECT_EQ(commands, ExpectedCommands(folder, c.lav, c.ffdshow, c.vs));

    // Every record exists; none can be made, the libraries being absent.
    const TPrivateRecords& r = PrivateRecords();
    // Each record is paired with its expected name.
    const std::pair<TFilterRecPtr, const char*> records[] = {
        {r.LavSplitterSource, "Private LAV Splitter Source"}, {r.LavSplitter, "Private LAV Splitter"},
        {r.LavAudio, "Private LAV Audio Decoder"},            {r.LavVideo, "Private LAV Video Decoder"},
        {r.FfdshowVideo, "Private ffdshow Video decoder"},    {r.FfdshowAudio, "Private ffdshow Audio decoder"},
        {r.VSFilter, "Private VSFilter"},
    };
    for (const auto& [rec, name] : records) {
        ASSERT_TRUE(rec) << name;
        EXPECT_EQ(rec->Name, QString::fromUtf8(name));
        EXPECT_EQ(rec->Kind, fkPrivate);
        // There is no library in the folder, so no filter can be made.
        EXPECT_FALSE(rec->CreateFilter(GraphPlatform())) << name;
    }
    // ffdshow is registered even without its library; the others only with theirs.
    EXPECT_TRUE(TPrivateFactories::Instance().Find(kFfdshowVideoId));
    EXPECT_FALSE(TPrivateFactories::Instance().Find(kFfdshowVideoId)->Loaded());
    EXPECT_FALSE(TPrivateFactories::Instance().Find(kLavVideoId));
    EXPECT_FALSE(TPrivateFactories::Instance().Find(kVSFilterId));
    // UsePrivateFilters was applied.
    EXPECT_EQ(video.Candidates, QList<TFilterRecPtr>({r.LavVideo, r.FfdshowVideo}));
}

// The name lambda gives test names ending in LAV, ffdshow and VSFilter.
INSTANTIATE_TEST_SUITE_P(
    Packs, MissingRegFile,
    ::testing::Values(MissingCase{"LAV", kLavReg, kLavMissing, false, true, true},
                      MissingCase{"ffdshow", kFfdshowReg, kFfdshowMissing, true, false, true},
                      MissingCase{"VSFilter", kVSFilterReg, kVSFilterMissing, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrivatePacksTest, MessagesAreTheDesignedTexts)
{
    QTemporaryDir dir;
    // An empty folder: every ".reg" file is missing, so only the delete commands are issued, and
    // they are not run.
    runCommands = false;
    ApplyPrivateFolder(dir.path() + QLatin1Char('/'), false, targets, GraphPlatform());
    const QString f = dir.path() + QLatin1Char('/');
    // One message per pack, in pack order, each ending with the full path of the missing file.
    EXPECT_EQ(messages, QStringList({
                            QStringLiteral("Impossible d'installer les filtres privés LAV.\r\nIl manque le fichier ") + f + QStringLiteral("LAV/DIZ.reg"),
                            QStringLiteral("Impossible d'installer les filtres privés ffdshow.\r\nIl manque le fichier ") + f + QStringLiteral("ffdshow/BVF.reg"),
                            QStringLiteral("Impossible d'installer le filtre privé VSFilter.\r\nIl manque le fichier ") + f + QStringLiteral("VSFilter/VS.reg"),
                        }));
}

TEST_F(PrivatePacksTest, PluginLibraryInItsPackFolderIsCreatedAsAPrivateFilter)
{
    const TProbePack& pack = ProbePack();
    ASSERT_TRUE(pack.Ok) << FRAMELIFT_PACK_PROBE;

    // Loads the library from its path and ties it to the element name; Error explains a failed
    // load.
    TPrivateFactory* factory = TPrivateFactories::Instance().Register(QStringLiteral("frameliftpackprobe"), pack.Library, GraphPlatform());
    ASSERT_TRUE(factory->Loaded()) << factory->Error().toStdString();
    // A private record whose class id is the registered element name resolves through that
    // factory.
    const TFilterRecPtr rec = TFilterRec::Create(QStringLiteral("frameliftpackprobe"), QStringLiteral("Probe"), fkPrivate);
    const TFilterPtr filter = rec->CreateFilter(GraphPlatform());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->FactoryName(), QStringLiteral("frameliftpackprobe"));

    // It comes from the pack folder's file.
    GstElement* e = TPipelinePlatform::ElementOf(filter);
    ASSERT_TRUE(e);
    GstElementFactory* f = gst_element_get_factory(e);
    ASSERT_TRUE(f);
    // The plugin comes back with a reference of its own, released after the check.
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(f));
    ASSERT_TRUE(plugin);
    // Compared as canonical paths, so different spellings of the same file match.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(gst_plugin_get_filename(plugin))).canonicalFilePath(),
              QFileInfo(pack.Library).canonicalFilePath());
    gst_object_unref(plugin);

    // A working element: pictures pass through it.
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // videotestsrc stops after 7 buffers and sends end of stream.
    g_object_set(src, "num-buffers", 7, nullptr);
    gst_object_ref(e);
    gst_bin_add_many(GST_BIN(pipeline), src, e, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(src, e, sink, nullptr));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits up to ten seconds for the first end-of-stream or error message.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_TRUE(m);
    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
    gst_message_unref(m);
    gst_object_unref(bus);
    guint64 buffers = 0;
    g_object_get(e, "buffers", &buffers, nullptr);
    // All 7 test buffers passed through the element.
    EXPECT_EQ(buffers, 7u);
    // The pipeline is stopped before the element is taken out of it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), e);
    gst_object_unref(pipeline);
}

TEST_F(PrivatePacksTest, PackWithItsLibraryGivesAWorkingPrivateVSFilter)
{
    const TProbePack& pack = ProbePack();
    ASSERT_TRUE(pack.Ok);
    // Private filters on, from the probe pack, which holds only the VSFilter library and the three
    // ".reg" files.
    ApplyPrivateFolder(pack.Folder, true, targets, GraphPlatform());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const TPrivateRecords& r = PrivateRecords();
    ASSERT_TRUE(r.VSFilter);
    // The VSFilter factory loaded the probe plugin, so the record makes a filter from it.
    EXPECT_TRUE(TPrivateFactories::Instance().Find(kVSFilterId)->Loaded());
    const TFilterPtr vs = r.VSFilter->CreateFilter(GraphPlatform());
    ASSERT_TRUE(vs);
    EXPECT_EQ(vs->FactoryName(), kVSFilterId);
    EXPECT_FALSE(r.LavVideo->CreateFilter(GraphPlatform()));  // no LAV library in this pack

    // UsePrivateFilters on.
    EXPECT_EQ(preferredSource, r.LavSplitterSource);
    EXPECT_EQ(video.Extra1, r.FfdshowVideo);
    EXPECT_EQ(video.Extra2, r.VSFilter);
    EXPECT_EQ(video.Candidates, QList<TFilterRecPtr>({r.LavVideo, r.FfdshowVideo}));
    EXPECT_EQ(audio.Candidates, QList<TFilterRecPtr>({r.LavAudio, r.FfdshowAudio}));

    // Off: the registered subtitle filter instead, the private filters released.
    ApplyUsePrivateFilters(false, targets);
    EXPECT_FALSE(video.Extra1);
    EXPECT_EQ(video.Extra2, DecoderDefaults::SubtitleFilter());
    EXPECT_TRUE(video.Candidates.isEmpty());
    EXPECT_TRUE(audio.Candidates.isEmpty());
    EXPECT_FALSE(r.VSFilter->Instance);
    EXPECT_EQ(preferredSource, r.LavSplitterSource);  // the source is left as it was
}

TEST_F(PrivatePacksTest, PrivateVSFilterSitsInTheRunningChain)
{
    const TProbePack& pack = ProbePack();
    ASSERT_TRUE(pack.Ok);
    ApplyPrivateFolder(pack.Folder, true, targets, GraphPlatform());
    // A real DV file; the result is empty when the test media could not be made.
    const QString file = LongDv();
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    // A running chain split by dvdemux.
    RealChain chain(file, QStringLiteral("dvdemux"));
    ASSERT_TRUE(chain.ok) << chain.error.toStdString();

    // The missing LAV and ffdshow libraries are passed over.
    video.SetGraph(chain.manager.get());
    // A registered DV decoder placed after the private candidates; connecting skips the private
    // ones whose libraries are missing and settles on this one.
    video.Candidates << TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV decoder"), fkRegistered);
    ASSERT_TRUE(video.ConnectThroughDecoder(chain.tap, chain.sink)) << chain.Graph().LastError().toStdString();
    EXPECT_EQ(video.Current->Name, QStringLiteral("DV decoder"));
    const TFilterPtr vs = PrivateRecords().VSFilter->Instance;
    ASSERT_TRUE(vs);
    EXPECT_EQ(vs->Name(), QStringLiteral("Private VSFilter"));
    // The filter feeding the sink's first pin is the private VSFilter, so it sits directly before
    // the sink and is the subtitle renderer.
    const TPinPtr atSink = chain.Graph().ConnectedTo(IFilterGraph::PinAt(chain.sink, 0));
    ASSERT_TRUE(atSink);
    EXPECT_EQ(atSink->Filter(), vs);
    EXPECT_EQ(video.SubtitleRenderer(), vs);
    ASSERT_TRUE(chain.FramesKeepComing());
    guint64 buffers = 0;
    // A non-zero count shows that frames passed through the probe while the chain ran.
    g_object_get(TPipelinePlatform::ElementOf(vs), "buffers", &buffers, nullptr);
    EXPECT_GT(buffers, 0u);
    // The chain is stopped before the decoder is removed.
    chain.manager->Stop();
    EXPECT_TRUE(video.RemoveDecoder());
}

// With the fake platform: the private decoders are tried first and the video
// chain is decoder -> ffdshow -> VSFilter -> frame notifier -> renderer.
TEST_F(PrivatePacksTest, PrivateChainOnTheFakeGraph)
{
    // Commands are recorded, not run.
    runCommands = false;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString h264 = QStringLiteral("video/x-h264");
    const QString raw = QStringLiteral("video/x-raw");
    // Empty files are enough, because the fake platform serves the plugins by path.
    for (const QString& f : {kLavReg, kFfdshowReg, kVSFilterReg, kLavVideoFile, kFfdshowFile, kVSFilterFile})
        ASSERT_TRUE(Touch(folder + f));
    FakePlatform platform;
    platform.DefinePlugin(folder + kLavVideoFile, {FakeDef::Decoder(kLavVideoId, 0, {h264}, raw, MEDIATYPE_Video)});
    platform.DefinePlugin(folder + kFfdshowFile,
                          {FakeDef::Decoder(kFfdshowVideoId, 0, {h264, raw}, raw, MEDIATYPE_Video),
                           FakeDef::Decoder(kFfdshowAudioId, 0, {QStringLiteral("audio/*")}, QStringLiteral("audio/x-raw"),
                                             MEDIATYPE_Audio)});
    platform.DefinePlugin(folder + kVSFilterFile, {FakeDef::PassThrough(kVSFilterId)});
    // A registered H.264 decoder with rank 256, used once private filters are off.
    platform.Define(FakeDef::Decoder(QStringLiteral("avdec_h264"), 256, {h264}, raw, MEDIATYPE_Video));
    FakeGraph* fake = nullptr;
    // The factory keeps a pointer to each new fake graph, so the test can add filters and follow
    // connections directly.
    TGrapheMan manager(nullptr, [&] {
        auto g = platform.NewGraph();
        fake = g.get();
        return std::unique_ptr<IFilterGraph>(std::move(g));
    });
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_H264;
    TFakeFilterDef src;
    src.Factory = QStringLiteral("source");
    // The source offers H.264 video and the renderer accepts only raw video, so a decoder is
    // needed between them.
    src.Pins.push_back(FakeOut(QStringLiteral("out"), MEDIATYPE_Video, h264, mt));
    const TFilterPtr source = platform.Make(src);
    const TFilterPtr tap = platform.Make(FakeDef::PassThrough(QStringLiteral("tap")));
    const TFilterPtr renderer = platform.Make(FakeDef::Renderer(QStringLiteral("renderer"), {raw}));
    fake->AddFilter(source, QStringLiteral("Source"));
    fake->AddFilter(tap, QStringLiteral("Video Source Notifier"));
    fake->AddFilter(renderer, QStringLiteral("Renderer"));
    ASSERT_TRUE(fake->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(tap, 0)));
    // The frames notifier is set as Extra3; in the expected chains it sits just before the
    // renderer.
    video.Extra3 = TFilterRec::ForInstance(QStringLiteral("framelift-framesnotifier"), QStringLiteral("FramesNotifier de Borvelsoft"),
                                           platform.Make(FakeDef::PassThrough(QStringLiteral("framelift-framesnotifier"))));
    video.SetGraph(&manager);

    ApplyPrivateFolder(folder, true, targets, platform);
    ASSERT_TRUE(messages.isEmpty());
    // Lists the filters downstream of the tap's output pin by following each first output pin, for
    // at most 8 steps, stopping at an unconnected pin.
    const auto chain = [&] {
        QStringList names;
        TPinPtr out = IFilterGraph::PinAt(tap, 1);
        for (int i = 0; i < 8 && out; ++i) {
            const TPinPtr in = fake->ConnectedTo(out);
            if (!in || !in->Filter())
                break;
            names << in->Filter()->Name();
            out = fake->FindPin(in->Filter(), TPinDirection::Output, {}, {}, false, 0);
        }
        return names;
    };

    // No decoder remembered: the private LAV decoder comes first.
    ASSERT_TRUE(video.ConnectThroughDecoder(tap, renderer));
    // With no remembered decoder, the first private candidate is used, followed by ffdshow and
    // VSFilter.
    EXPECT_EQ(video.Current, PrivateRecords().LavVideo);
    EXPECT_EQ(chain(), QStringList({"Private LAV Video Decoder", "Private ffdshow Video decoder", "Private VSFilter",
                                    "FramesNotifier de Borvelsoft", "Renderer"}));
    // ffdshow as the decoder is not inserted again after itself.
    ASSERT_TRUE(video.NextDecoder());
    EXPECT_EQ(video.Current, PrivateRecords().FfdshowVideo);
    EXPECT_EQ(chain(), QStringList({"Private ffdshow Video decoder", "Private VSFilter", "FramesNotifier de Borvelsoft",
                                    "Renderer"}));

    // Private filters off: the registered decoders, and "VS Filter" (not
    // installed on this platform) is left out.
    manager.Stop();
    ASSERT_TRUE(video.RemoveDecoder());
    DecoderDefaults::SubtitleFilter()->Release();  // no GStreamer filter left from another test
    ApplyUsePrivateFilters(false, targets);
    video.ResetCycle();
    ASSERT_TRUE(video.ConnectThroughDecoder(tap, renderer));
    // With the private list empty, the registered avdec_h264 is chosen, and only the notifier sits
    // between it and the renderer.
    EXPECT_EQ(video.Current->ClassId, QStringLiteral("avdec_h264"));
    EXPECT_EQ(chain(), QStringList({"avdec_h264 decoder", "FramesNotifier de Borvelsoft", "Renderer"}));
    // The private LAV instance was released.
    EXPECT_FALSE(PrivateRecords().LavVideo->Instance);
    ASSERT_TRUE(video.RemoveDecoder());
}

// A private splitter record whose library is not in the pack makes nothing,
// even when a filter of the same name is installed elsewhere: the file is
// opened as the next candidate opens it, by the file source alone, and its
// streams come through the splitter the graph chooses.
TEST_F(PrivatePacksTest, APrivateSplitterWithoutItsLibraryLeavesTheFileToTheSourceAlone)
{
    runCommands = false;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Only the ".reg" files: the pack has no libraries.
    for (const QString& f : {kLavReg, kFfdshowReg, kVSFilterReg})
        ASSERT_TRUE(Touch(folder + f));
    const QString quicktime = QStringLiteral("application/quicktime");
    const std::vector<TFakePinDef> outputs = {FakeOut(QStringLiteral("video_0"), MEDIATYPE_Video, QStringLiteral("video/x-h264")),
                                              FakeOut(QStringLiteral("audio_0"), MEDIATYPE_Audio, QStringLiteral("audio/mpeg"))};
    FakePlatform platform;
    platform.Define(FakeDef::FileSource(QStringLiteral("filesrc"), quicktime));
    platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-videonotifier")));
    platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-audionotifier")));
    platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-avdummy"), {QStringLiteral("video/*"), QStringLiteral("audio/*")}));
    // A filter installed on the platform under the private splitter's class id, which the private
    // record must not use.
    platform.Define(FakeDef::Splitter(kLavSplitterId, {quicktime}, outputs));
    TFakeFilterDef qt = FakeDef::Splitter(QStringLiteral("qtdemux"), {quicktime}, outputs);
    // Rank and long name for the splitter the graph picks for application/quicktime.
    qt.Rank = 10;
    qt.LongName = QStringLiteral("QuickTime demuxer");
    platform.Define(qt);
    TGrapheMan manager(nullptr, [&] { return platform.CreateGraph(); });
    TMediaFactory factory;
    factory.SetGrapheMan(&manager);

    ApplyPrivateFolder(folder, true, targets, platform);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_TRUE(PrivateRecords().LavSplitter);
    const QString file = QStringLiteral("/videos/clip.dat");
    const QList<TSourceCandidate> candidates = factory.Candidates(file);
    // The private splitter is tried first and the file source alone second.
    ASSERT_EQ(candidates.size(), 2);
    ASSERT_EQ(candidates[0].Splitter, PrivateRecords().LavSplitter);

    // Opening falls through to the second candidate: the file source with no splitter filter of
    // its own.
    TFileDevice* d = factory.GetDevice(file);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SourceRec, factory.FileSourceRec);
    EXPECT_FALSE(d->SplitterFilter);
    EXPECT_EQ(d->StreamCount, 1);
    EXPECT_EQ(d->Videos.size(), 1);
    EXPECT_EQ(d->Audios.size(), 1);
    // The platform log shows no attempt to create the installed filter with the same class id, and
    // the private record holds no instance.
    EXPECT_FALSE(platform.Log.contains(QStringLiteral("CreateFilter %1").arg(kLavSplitterId)))
        << platform.Log.join(u'\n').toStdString();
    EXPECT_FALSE(PrivateRecords().LavSplitter->Instance);
}

TEST(PrivateFolderText, EndsWithTheSeparator)
{
    // The separator is added only when it is missing.
    EXPECT_EQ(PrivateFolderText(QStringLiteral("/opt/packs")), QStringLiteral("/opt/packs/"));
    EXPECT_EQ(PrivateFolderText(QStringLiteral("/opt/packs/")), QStringLiteral("/opt/packs/"));
    // The default folder ends with a separator and exists.
    EXPECT_TRUE(DefaultPrivateFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(DefaultPrivateFolder()).isDir());
}

}  // namespace
