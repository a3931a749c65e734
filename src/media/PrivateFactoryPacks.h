#pragma once
// The private filter packs: three folders (LAV, ffdshow, VSFilter) below the
// private folder, each holding GStreamer plugin libraries under fixed file
// names and a ".reg" file of settings imported into the per-user store.
//
//   LAV/DIZ.reg            LAV/LAVSplitter.ax   (lavsplittersource, lavsplitter)
//                          LAV/LAVAudio.ax      (lavaudiodec)
//                          LAV/LAVVideo.ax      (lavvideodec)
//   ffdshow/BVF.reg        ffdshow/ffdshow.ax   (ffdshowvideodec, ffdshowaudiodec)
//   VSFilter/VS.reg        VSFilter/VSFilter.dll (vsfilter)
//
// The libraries are loaded into this process only (gst_plugin_load_file);
// the names in brackets are the element factories each must offer. A missing
// library is no error: its records stay usable but create nothing, so every
// attempt with them fails and the next decoder is tried.
#include "media/FilterRec.h"
#include "platform/FilterGraph.h"

#include <QList>
#include <QString>

#include <functional>

class TDecoderMan;

namespace PrivatePacks {
// Element factory names (class identifiers) of the pack filters.
inline const QString kLavSplitterSourceId = QStringLiteral("lavsplittersource");
inline const QString kLavSplitterId = QStringLiteral("lavsplitter");
inline const QString kLavAudioId = QStringLiteral("lavaudiodec");
inline const QString kLavVideoId = QStringLiteral("lavvideodec");
inline const QString kFfdshowVideoId = QStringLiteral("ffdshowvideodec");
inline const QString kFfdshowAudioId = QStringLiteral("ffdshowaudiodec");
inline const QString kVSFilterId = QStringLiteral("vsfilter");

// Files below the private folder.
inline const QString kLavReg = QStringLiteral("LAV/DIZ.reg");
inline const QString kFfdshowReg = QStringLiteral("ffdshow/BVF.reg");
inline const QString kVSFilterReg = QStringLiteral("VSFilter/VS.reg");
inline const QString kLavSplitterFile = QStringLiteral("LAV/LAVSplitter.ax");
inline const QString kLavAudioFile = QStringLiteral("LAV/LAVAudio.ax");
inline const QString kLavVideoFile = QStringLiteral("LAV/LAVVideo.ax");
inline const QString kFfdshowFile = QStringLiteral("ffdshow/ffdshow.ax");
inline const QString kVSFilterFile = QStringLiteral("VSFilter/VSFilter.dll");

// Keys of the per-user store replaced by the ".reg" files.
inline const QString kLavKey = QStringLiteral("HKCU\\Software\\DIZ");
inline const QString kFfdshowKey = QStringLiteral("HKCU\\Software\\BVF");
inline const QString kVSFilterKey = QStringLiteral("HKCU\\Software\\MPC-HD");

// Messages shown when a ".reg" file is missing (%1: its full path).
inline const QString kLavMissing = QStringLiteral("Impossible d'installer les filtres privés LAV.\r\nIl manque le fichier %1");
inline const QString kFfdshowMissing =
    QStringLiteral("Impossible d'installer les filtres privés ffdshow.\r\nIl manque le fichier %1");
inline const QString kVSFilterMissing =
    QStringLiteral("Impossible d'installer le filtre privé VSFilter.\r\nIl manque le fichier %1");
}  // namespace PrivatePacks

// The records of the pack filters; all null until the private folder is
// applied, then made anew by each application.
struct TPrivateRecords {
    TFilterRecPtr LavSplitterSource;  // "Private LAV Splitter Source"
    TFilterRecPtr LavSplitter;        // "Private LAV Splitter"
    TFilterRecPtr LavAudio;           // "Private LAV Audio Decoder"
    TFilterRecPtr LavVideo;           // "Private LAV Video Decoder"
    TFilterRecPtr FfdshowVideo;       // "Private ffdshow Video decoder"
    TFilterRecPtr FfdshowAudio;       // "Private ffdshow Audio decoder"
    TFilterRecPtr VSFilter;           // "Private VSFilter"
};
TPrivateRecords& PrivateRecords();

// Shows a pack message. The default shows a warning message box (when a
// QApplication exists). Setting a handler returns the previous one; an empty
// handler restores the default.
using TPackMessageHandler = std::function<void(const QString& text)>;
TPackMessageHandler SetPackMessageHandler(TPackMessageHandler handler);
// Carries out a "reg" command line ("delete KEY /F", "import \"FILE\"");
// the default runs it in process on the per-user store (RunRegCommand).
using TRegCommandRunner = std::function<bool(const QString& parameters)>;
TRegCommandRunner SetRegCommandRunner(TRegCommandRunner runner);

// What applying UsePrivateFilters changes.
struct TPrivateFilterTargets {
    TDecoderMan* Video = nullptr;
    TDecoderMan* Audio = nullptr;
    // The media factory's preferred source.
    std::function<void(const TFilterRecPtr& record)> SetPreferredSource;
};

// The default private folder: the program's own folder, with a trailing "/".
QString DefaultPrivateFolder();
// `folder` with a trailing "/" (paths are made by appending to it).
QString PrivateFolderText(const QString& folder);

// Applies the private folder: for LAV, ffdshow and VSFilter in turn, deletes
// the pack's key of the per-user store and imports its ".reg" file, or shows
// the pack's message with the file's full path when it is missing; registers
// the pack libraries (ffdshow always, the others when their file exists);
// makes the seven records whether or not the files exist; then, when
// `usePrivateFilters`, ApplyUsePrivateFilters(true, targets).
void ApplyPrivateFolder(const QString& folder, bool usePrivateFilters, const TPrivateFilterTargets& targets,
                        IGraphPlatform& platform);

// On: video Extra1 := ffdshow video, preferred source := LAV splitter
// source, video candidates := [LAV video, ffdshow video], audio candidates
// := [LAV audio, ffdshow audio], video Extra2 := the private VSFilter.
// Off: video Extra1 := none, video Extra2 := "VS Filter", the six private
// records released, both candidate lists emptied. The caller closes the open
// video before and opens it again after.
void ApplyUsePrivateFilters(bool use, const TPrivateFilterTargets& targets);
// Releases the instances of the six private records used by the decoders
// and the source (at shutdown).
void ReleasePrivateFilters();
