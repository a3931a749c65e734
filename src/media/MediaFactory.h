#pragma once
// The media factory: chooses the source and splitter filters for a file
// from its extension, builds (and probes) the file's device, and keeps one
// device per file name.
//
// Candidates by extension (x = the extension in lower case):
//   .mts .m2ts .mkv .mov .mp4 .3g2 .ts .mpg .mpeg .m1v .mp2 .mpe .vob .m4v .m2v:
//       (preferred source, none), (file source, MPEG-2 splitter),
//       (file source, MPEG-1 stream splitter)
//   .avi .ivf:   (file source, AVI splitter), (preferred source, none)
//   .wmv .asf:   (preferred source, none), (file source, ASF reader)
//   .wav:        (file source, wave parser)
//   any other:   (file source, private LAV splitter), (file source, none)
// The first candidate whose device is Ok wins; when none is, the last
// candidate's device is kept with Ok false.
//
// Records and the GStreamer elements they stand for:
//   "LAV Splitter Source"    frameliftautosource (file source + automatic splitting)
//   "File Source (Async.)"   filesrc
//   "AVI Splitter"           avidemux
//   "WM ASF Reader"          asfdemux, fed by the file source
//   "Wave Parser"            wavparse
//   "MPEG-2 Splitter"        tsdemux or mpegpsdemux, by the file's content
//   "MPEG-I Stream Splitter" mpegpsdemux
//   "Private LAV Splitter"   the private pack's splitter, once the private
//                            folder was applied (else the candidate has none)
#include "media/FileDevice.h"
#include "media/FilterRec.h"
#include "media/GrapheMan.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

// A component that refers to a graph manager and forgets it when the
// manager is destroyed.
class TGrapheComponent : public QObject {
    Q_OBJECT
public:
    explicit TGrapheComponent(QObject* owner = nullptr);
    ~TGrapheComponent() override;

    TGrapheMan* GrapheMan() const { return grapheMan_.data(); }
    void SetGrapheMan(TGrapheMan* manager) { grapheMan_ = manager; }

private:
    QPointer<TGrapheMan> grapheMan_;
};

// Element factories of the records.
inline const QString kAutoSourceClassId = QStringLiteral("frameliftautosource");
inline const QString kFileSourceClassId = QStringLiteral("filesrc");
inline const QString kAviSplitterClassId = QStringLiteral("avidemux");
inline const QString kAsfReaderClassId = QStringLiteral("asfdemux");
inline const QString kWaveParserClassId = QStringLiteral("wavparse");
inline const QString kMpegTsSplitterClassId = QStringLiteral("tsdemux");
inline const QString kMpegPsSplitterClassId = QStringLiteral("mpegpsdemux");

// Record names.
inline const QString kLavSplitterSourceName = QStringLiteral("LAV Splitter Source");
inline const QString kFileSourceName = QStringLiteral("File Source (Async.)");
inline const QString kAviSplitterName = QStringLiteral("AVI Splitter");
inline const QString kAsfReaderName = QStringLiteral("WM ASF Reader");
inline const QString kWaveParserName = QStringLiteral("Wave Parser");
inline const QString kMpeg2SplitterName = QStringLiteral("MPEG-2 Splitter");
inline const QString kMpeg1SplitterName = QStringLiteral("MPEG-I Stream Splitter");

// A source record and a splitter record (or none) to try for a file.
struct TSourceCandidate {
    TFilterRecPtr Source;
    TFilterRecPtr Splitter;
};

// True when the first bytes of `fileName` look like an MPEG transport
// stream (188-byte packets, or 192-byte packets with a time stamp prefix).
// Reads at most a few kilobytes; false when the file cannot be read.
bool LooksLikeTransportStream(const QString& fileName);

class TMediaFactory : public TGrapheComponent {
    Q_OBJECT
public:
    explicit TMediaFactory(QObject* owner = nullptr);
    // Frees every cached device.
    ~TMediaFactory() override;

    // The device of `fileName`: from the cache when it holds one for that
    // exact name (names differing only in case are different files here),
    // else built from the candidates and cached. Null when GrapheMan is not
    // set. The Manager of the device, of its sub-devices and of its sources
    // is GrapheMan; the probe runs on a graph of the same kind as
    // GrapheMan's.
    TFileDevice* GetDevice(const QString& fileName);
    // Frees every cached device and empties the cache.
    void ClearDevices();
    // Null, or a record with the null identifier, selects the registered
    // "LAV Splitter Source"; then ClearDevices.
    void SetPreferredSource(const TFilterRecPtr& record);
    TFilterRecPtr PreferredSource() const { return preferred_; }

    // The candidates for `fileName`, in the order they are tried.
    QList<TSourceCandidate> Candidates(const QString& fileName) const;
    // Cached file names (including those whose device could not be made).
    int CachedCount() const { return int(cache_.size()); }

    // The fixed records, made with the factory.
    const TFilterRecPtr LavSplitterSourceRec;  // "LAV Splitter Source"
    const TFilterRecPtr FileSourceRec;         // "File Source (Async.)"
    const TFilterRecPtr AviSplitterRec;        // "AVI Splitter"
    const TFilterRecPtr AsfReaderRec;          // "WM ASF Reader"
    const TFilterRecPtr WaveParserRec;         // "Wave Parser"
    const TFilterRecPtr Mpeg2TsSplitterRec;    // "MPEG-2 Splitter" for transport streams
    const TFilterRecPtr Mpeg2PsSplitterRec;    // "MPEG-2 Splitter" for program streams
    const TFilterRecPtr Mpeg1SplitterRec;      // "MPEG-I Stream Splitter"

private:
    TFileDevice* Build(const QString& fileName);

    TFilterRecPtr preferred_;
    // File name -> device (null when building gave none).
    std::map<QString, std::unique_ptr<TFileDevice>> cache_;
};
