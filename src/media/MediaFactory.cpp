/*
 * Picks source and splitter records for a file and caches one probed TFileDevice per exact file
 * name. Candidates sorts by lower-case extension, and for MPEG-like extensions SniffMpeg tells
 * transport streams from program streams by the file's first bytes. Build tries the candidates in
 * order until a device is Ok. GetDevice caches the result and points the device tree at the
 * current graph manager. Changing the preferred source empties the cache, so devices are rebuilt
 * with the new preference.
 */
#include "media/MediaFactory.h"

#include "media/PrivateFactoryPacks.h"

#include <QFile>

#include <array>

TGrapheComponent::TGrapheComponent(QObject* owner) : QObject(owner) {}

TGrapheComponent::~TGrapheComponent() = default;

namespace {

// Kind of MPEG stream found at the start of a file.
enum class TMpegKind { Unknown, Program, Transport };

constexpr qint64 kSniffBytes = 16 * 1024;
constexpr int kSyncPackets = 5;

TMpegKind SniffMpeg(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TMpegKind::Unknown;
    // Only up to kSniffBytes are read; a shorter file gives a shorter head.
    const QByteArray head = f.read(kSniffBytes);
    const auto at = [&](qsizetype i) { return uint8_t(head[i]); };
    if (head.size() >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x01 && at(3) == 0xBA)
        return TMpegKind::Program;  // pack header
    // Every offset below the stride is tried, which covers 192-byte packets whose sync byte sits
    // after their 4-byte prefix. For example, a 500-byte head with 0x47 at 0, 188 and 376 has
    // packets = 3, and 0 + 3 × 188 = 564 ≥ 500, so it counts as a transport stream even though 3
    // is below kSyncPackets.
    for (const int stride : {188, 192}) {
        for (int offset = 0; offset < stride; ++offset) {
            int packets = 0;
            for (qsizetype i = offset; i < head.size() && at(i) == 0x47; i += stride)
                ++packets;
            if (packets >= kSyncPackets || (packets >= 2 && offset + qsizetype(packets) * stride >= head.size()))
                return TMpegKind::Transport;
        }
    }
    // Unknown comes only from an unreadable or empty file; any other content without sync runs is
    // taken as a program stream.
    return head.isEmpty() ? TMpegKind::Unknown : TMpegKind::Program;
}

// The result keeps the dot: "Clip.MP4" gives ".mp4", and a name without a dot gives an empty
// string, which falls to the last branch of Candidates.
QString LowerExtension(const QString& fileName)
{
    const QString name = FileNameWithoutFolder(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool OneOf(const QString& x, std::initializer_list<const char*> list)
{
    for (const char* e : list)
        if (x == QLatin1String(e))
            return true;
    return false;
}

}  // namespace

bool LooksLikeTransportStream(const QString& fileName)
{
    return SniffMpeg(fileName) == TMpegKind::Transport;
}

// preferred_ is built from LavSplitterSourceRec, which the header declares before it, so the
// record exists by then. The two MPEG-2 records share a name but not an element, and the MPEG-1
// record uses the same element as the program-stream one.
TMediaFactory::TMediaFactory(QObject* owner)
    : TGrapheComponent(owner),
      LavSplitterSourceRec(TFilterRec::Create(kAutoSourceClassId, kLavSplitterSourceName, fkRegistered)),
      FileSourceRec(TFilterRec::Create(kFileSourceClassId, kFileSourceName, fkRegistered)),
      AviSplitterRec(TFilterRec::Create(kAviSplitterClassId, kAviSplitterName, fkRegistered)),
      AsfReaderRec(TFilterRec::Create(kAsfReaderClassId, kAsfReaderName, fkRegistered)),
      WaveParserRec(TFilterRec::Create(kWaveParserClassId, kWaveParserName, fkRegistered)),
      Mpeg2TsSplitterRec(TFilterRec::Create(kMpegTsSplitterClassId, kMpeg2SplitterName, fkRegistered)),
      Mpeg2PsSplitterRec(TFilterRec::Create(kMpegPsSplitterClassId, kMpeg2SplitterName, fkRegistered)),
      Mpeg1SplitterRec(TFilterRec::Create(kMpegPsSplitterClassId, kMpeg1SplitterName, fkRegistered)),
      preferred_(LavSplitterSourceRec)
{
}

TMediaFactory::~TMediaFactory()
{
    ClearDevices();
}

QList<TSourceCandidate> TMediaFactory::Candidates(const QString& fileName) const
{
    const QString x = LowerExtension(fileName);
    if (OneOf(x, {".mts", ".m2ts", ".mkv", ".mov", ".mp4", ".3g2", ".ts", ".mpg", ".mpeg", ".m1v", ".mp2", ".mpe",
                  ".vob", ".m4v", ".m2v"})) {
        TMpegKind kind = SniffMpeg(fileName);
        // When sniffing gives nothing, the extension decides: .ts, .mts and .m2ts count as
        // transport, and every other listed extension counts as program.
        if (kind == TMpegKind::Unknown)
            kind = OneOf(x, {".ts", ".mts", ".m2ts"}) ? TMpegKind::Transport : TMpegKind::Program;
        const TFilterRecPtr mpeg2 = kind == TMpegKind::Transport ? Mpeg2TsSplitterRec : Mpeg2PsSplitterRec;
        return {{preferred_, nullptr}, {FileSourceRec, mpeg2}, {FileSourceRec, Mpeg1SplitterRec}};
    }
    if (OneOf(x, {".avi", ".ivf"}))
        return {{FileSourceRec, AviSplitterRec}, {preferred_, nullptr}};
    if (OneOf(x, {".wmv", ".asf"}))
        return {{preferred_, nullptr}, {FileSourceRec, AsfReaderRec}};
    if (x == QLatin1String(".wav"))
        return {{FileSourceRec, WaveParserRec}};
    // Without the private folder applied there is no private splitter yet.
    return {{FileSourceRec, PrivateRecords().LavSplitter}, {FileSourceRec, nullptr}};
}

TFileDevice* TMediaFactory::Build(const QString& fileName)
{
    const TGraphFactory probeFactory = GrapheMan()->GraphFactory();
    std::unique_ptr<TFileDevice> device;
    // Each failed device is freed before the next is made, so only one probe graph exists at a
    // time. When no candidate gives an Ok device, the last one is returned with Ok false.
    for (const TSourceCandidate& c : Candidates(fileName)) {
        device.reset();
        device = std::make_unique<TFileDevice>(fileName, c.Source, c.Splitter, probeFactory);
        if (device->Ok)
            break;
    }
    return device.release();
}

TFileDevice* TMediaFactory::GetDevice(const QString& fileName)
{
    TGrapheMan* manager = GrapheMan();
    if (!manager)
        return nullptr;
    // File names are told apart by their exact spelling: on this system two
    // names that differ only in case are two files.
    auto it = cache_.find(fileName);
    // A cached null entry is built again on each request rather than being kept as a failure.
    if (it == cache_.end() || !it->second) {
        std::unique_ptr<TFileDevice> built(Build(fileName));
        it = cache_.insert_or_assign(fileName, std::move(built)).first;
    }
    TFileDevice* device = it->second.get();
    // The manager is set on every call, not only after a build, so a cached device follows the
    // component's current manager.
    if (device)
        device->SetManager(manager);
    return device;
}

void TMediaFactory::ClearDevices()
{
    // Free one at a time, so that a device's destruction never sees a
    // half-emptied cache.
    while (!cache_.empty()) {
        // The device is moved out and erased from the map before it is destroyed, so the map never
        // holds an entry whose device is half destroyed.
        std::unique_ptr<TFileDevice> device = std::move(cache_.begin()->second);
        cache_.erase(cache_.begin());
        device.reset();
    }
}

void TMediaFactory::SetPreferredSource(const TFilterRecPtr& record)
{
    // Clearing the cache is required, because cached devices were chosen with the old preferred
    // source.
    preferred_ = (!record || record->IsNull()) ? LavSplitterSourceRec : record;
    ClearDevices();
}
