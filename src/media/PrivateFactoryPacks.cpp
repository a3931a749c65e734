/*
 * Installs the private filter packs found below a folder: for each pack it replaces the per-user
 * settings key from the pack's .reg file, registers the pack's plugin files as private factories
 * and rebuilds the seven filter records in PrivateRecords. ApplyUsePrivateFilters then points the
 * decoder managers and the preferred source at those records, or detaches and releases them.
 * Messages and reg commands go through replaceable handlers kept in function-local statics,
 * falling back to a message box and to RunRegCommand.
 */
#include "media/PrivateFactoryPacks.h"

#include "media/DecoderLink.h"
#include "media/DecoderMan.h"
#include "media/PrivateFactory.h"
#include "platform/ExePath.h"
#include "platform/FilterGraph.h"
#include "platform/RegFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

using namespace PrivatePacks;

namespace {

void ShowPackMessage(const QString& text)
{
    // When the application object is missing or is not a QApplication, no message box can be shown
    // and the text is dropped.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QString shown = text;
    // The pack messages use "\r\n" breaks; they become "\n" for the box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::warning(nullptr, QCoreApplication::applicationName(), shown);
}

TPackMessageHandler& MessageHandler()
{
    static TPackMessageHandler handler;
    return handler;
}

TRegCommandRunner& RegRunner()
{
    static TRegCommandRunner runner;
    return runner;
}

void Message(const QString& text)
{
    // An empty std::function tests false, so a cleared handler falls back to the message box.
    if (MessageHandler())
        MessageHandler()(text);
    else
        ShowPackMessage(text);
}

bool RunReg(const QString& parameters)
{
    // As for messages: an empty runner sends the command to RunRegCommand.
    return RegRunner() ? RegRunner()(parameters) : RunRegCommand(parameters);
}

// Deletes the pack's key, then imports its ".reg" file or reports it missing.
void InstallSettings(const QString& folder, const QString& key, const QString& regFile, const QString& missing)
{
    // The delete runs before the file check, so a missing .reg file still leaves the pack's key
    // removed; the results of both commands are not checked.
    RunReg(QStringLiteral("delete %1 /F").arg(key));
    const QString path = folder + regFile;
    if (QFileInfo(path).isFile())
        RunReg(QStringLiteral("import \"%1\"").arg(path));
    else
        Message(missing.arg(path));
}

bool Exists(const QString& path)
{
    return QFileInfo(path).isFile();
}

}  // namespace

TPrivateRecords& PrivateRecords()
{
    static TPrivateRecords* records = new TPrivateRecords;  // lives until exit
    return *records;
}

TPackMessageHandler SetPackMessageHandler(TPackMessageHandler handler)
{
    // The old handler is moved out before the new one is stored, so the caller gets it back and
    // can restore it later.
    TPackMessageHandler previous = std::move(MessageHandler());
    MessageHandler() = std::move(handler);
    return previous;
}

TRegCommandRunner SetRegCommandRunner(TRegCommandRunner runner)
{
    TRegCommandRunner previous = std::move(RegRunner());
    RegRunner() = std::move(runner);
    return previous;
}

QString DefaultPrivateFolder()
{
    return PrivateFolderText(ExeFolderPath());
}

QString PrivateFolderText(const QString& folder)
{
    // Empty stays empty, so paths become bare relative names such as "LAV/DIZ.reg"; "/opt/app"
    // becomes "/opt/app/" and "/opt/app/" is kept as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

void ApplyPrivateFolder(const QString& folderText, bool usePrivateFilters, const TPrivateFilterTargets& targets,
                        IGraphPlatform& platform)
{
    const QString folder = PrivateFolderText(folderText);

    // Each pack may show its own missing-file message, in the order LAV, ffdshow, VSFilter.
    InstallSettings(folder, kLavKey, kLavReg, kLavMissing);
    InstallSettings(folder, kFfdshowKey, kFfdshowReg, kFfdshowMissing);
    InstallSettings(folder, kVSFilterKey, kVSFilterReg, kVSFilterMissing);

    TPrivateFactories& factories = TPrivateFactories::Instance();
    TPrivateRecords& r = PrivateRecords();

    const QString ffdshow = folder + kFfdshowFile;
    // Registered without an existence check; a missing file yields factories whose constructor
    // recorded the load failure, so they create nothing.
    factories.Register(kFfdshowVideoId, ffdshow, platform);
    factories.Register(kFfdshowAudioId, ffdshow, platform);
    // Records are made anew on each call, whether or not the file was found.
    r.FfdshowVideo = TFilterRec::Create(kFfdshowVideoId, QStringLiteral("Private ffdshow Video decoder"), fkPrivate);
    r.FfdshowAudio = TFilterRec::Create(kFfdshowAudioId, QStringLiteral("Private ffdshow Audio decoder"), fkPrivate);

    const QString splitter = folder + kLavSplitterFile;
    // Both splitter identifiers come from the one file, so they are registered together or not at
    // all.
    if (Exists(splitter)) {
        factories.Register(kLavSplitterSourceId, splitter, platform);
        factories.Register(kLavSplitterId, splitter, platform);
    }
    const QString audio = folder + kLavAudioFile;
    if (Exists(audio))
        factories.Register(kLavAudioId, audio, platform);
    const QString video = folder + kLavVideoFile;
    if (Exists(video))
        factories.Register(kLavVideoId, video, platform);
    // All four LAV records are made even when their files were skipped above.
    r.LavSplitterSource = TFilterRec::Create(kLavSplitterSourceId, QStringLiteral("Private LAV Splitter Source"), fkPrivate);
    r.LavSplitter = TFilterRec::Create(kLavSplitterId, QStringLiteral("Private LAV Splitter"), fkPrivate);
    r.LavAudio = TFilterRec::Create(kLavAudioId, QStringLiteral("Private LAV Audio Decoder"), fkPrivate);
    r.LavVideo = TFilterRec::Create(kLavVideoId, QStringLiteral("Private LAV Video Decoder"), fkPrivate);

    const QString vsfilter = folder + kVSFilterFile;
    if (Exists(vsfilter))
        factories.Register(kVSFilterId, vsfilter, platform);
    r.VSFilter = TFilterRec::Create(kVSFilterId, QStringLiteral("Private VSFilter"), fkPrivate);

    // Only switching on happens here; when usePrivateFilters is false the managers are left as
    // they were.
    if (usePrivateFilters)
        ApplyUsePrivateFilters(true, targets);
}

void ApplyUsePrivateFilters(bool use, const TPrivateFilterTargets& targets)
{
    const TPrivateRecords& r = PrivateRecords();
    // Drops null records, which are still null when the folder was never applied, so a candidate
    // list holds no empty entries; with both records null the list is empty.
    const auto present = [](std::initializer_list<TFilterRecPtr> list) {
        QList<TFilterRecPtr> out;
        for (const TFilterRecPtr& rec : list)
            if (rec)
                out << rec;
        return out;
    };
    if (use) {
        // Each target is checked separately, so a caller may pass only some of them.
        if (targets.Video)
            targets.Video->Extra1 = r.FfdshowVideo;
        if (targets.SetPreferredSource)
            targets.SetPreferredSource(r.LavSplitterSource);
        // LAV comes before ffdshow in both candidate lists.
        if (targets.Video)
            targets.Video->Candidates = present({r.LavVideo, r.FfdshowVideo});
        if (targets.Audio)
            targets.Audio->Candidates = present({r.LavAudio, r.FfdshowAudio});
        if (targets.Video)
            targets.Video->Extra2 = r.VSFilter;
    } else {
        // Switching off restores the default subtitle filter as Extra2 rather than leaving it
        // empty.
        if (targets.Video) {
            targets.Video->Extra1 = nullptr;
            targets.Video->Extra2 = DecoderDefaults::SubtitleFilter();
        }
        ReleasePrivateFilters();
        if (targets.Video)
            targets.Video->Candidates.clear();
        if (targets.Audio)
            targets.Audio->Candidates.clear();
    }
}

void ReleasePrivateFilters()
{
    const TPrivateRecords& r = PrivateRecords();
    // Null records, as before the folder is applied, are skipped.
    for (const TFilterRecPtr& rec : {r.LavSplitterSource, r.LavVideo, r.LavAudio, r.FfdshowVideo, r.FfdshowAudio, r.VSFilter})
        if (rec)
            rec->Release();
}
