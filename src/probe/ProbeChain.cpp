/*
 * Drives the program's own playback chain with no window, for the probe. TProbeNavMan reads the
 * navigation messages: a BVM_FrameData message stores the DV record copied from the video
 * notifier's ring, and the next BVM_NavPosition turns that record and the position text into a
 * TProbeFrame, kept as Last and appended while collecting. TProbeChain builds the chain from the
 * file's device (Build), pre-rolls it (Preroll), then plays, seeks or steps. Each of these pumps
 * the event loop until the sink draws a new frame or the time-out passes. ShowOverlay belongs
 * between Build and Preroll.
 */
#include "probe/ProbeChain.h"

#include "base/DateTimePattern.h"
#include "base/FormatDescriptions.h"
#include "media/AudioSource.h"
#include "media/FileDevice.h"
#include "media/VideoSource.h"
#include "messaging/BVMessages.h"
#include "platform/PipelineGraph.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Fallback texts for frames without valid codes; they are the same texts FrameReader uses.
const QString kNoDatecode = QStringLiteral("Pas de Datecode");
const QString kNoTimecode = QStringLiteral("Pas de Timecode");
// Date pattern of the probe's texts (short date, long time).
const QString kProbeDateFormat = QStringLiteral("ddddd - tt");

// Runs the event loop until `done` or `timeoutMs`; returns done().
template <class F>
bool WaitFor(F&& done, int timeoutMs)
{
    // Polls instead of blocking. Each round handles events for up to 5 ms, then sleeps 0.5 ms if
    // still not done. Past timeoutMs it returns false without checking done() again.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(500);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TProbeNavMan

TProbeNavMan::TProbeNavMan(QObject* owner)
    : TNavMan(owner)
{
    // Set when the graph completes. Each play, seek or step clears it first, so it only reports
    // the end reached by the current operation.
    OnGraphCompleted = [this] { Completed = true; };
}

bool TProbeNavMan::ReadRecord(intptr_t address, TframeData& record) const
{
    TVideoNotifier* source = DVSource();
    if (!source || !address)
        return false;
    // The message's address is matched against the notifier's ring slots, numbered from 1. A copy
    // is taken, and an address found in no slot gives false, so the frame keeps its fallback
    // texts.
    for (int i = 1; i <= kTapRingSize; ++i)
        if (reinterpret_cast<intptr_t>(source->FrameSlot(i)) == address) {
            record = source->FrameSlotCopy(i);
            return true;
        }
    return false;
}

void TProbeNavMan::WndProc(TBVMessage& message)
{
    if (message.Msg == BVM_FrameData) {
        // The record of the frame whose position text follows (posted just
        // before the text is sent, through the same queue).
        havePending_ = ReadRecord(message.LParam, pending_);
        TNavMan::WndProc(message);
        return;
    }
    if (message.Msg == BVM_NavPosition) {
        // The position text arrives as a QString pointer in WParam. The time comes from the frames
        // tap, or is 0 without one.
        TProbeFrame frame;
        if (const auto* text = reinterpret_cast<const QString*>(message.WParam))
            frame.Position = *text;
        frame.HasTime = true;
        frame.Time = FramesTap() ? FramesTap()->Position() : 0;
        frame.DateText = kNoDatecode;
        frame.TimeCodeText = kNoTimecode;
        if (havePending_) {
            frame.DateValid = pending_.DateValid != 0;
            if (frame.DateValid) {
                frame.RecDate = pending_.RecDate;
                frame.DateText = pending_.DateText;
            }
            frame.TimeCodeValid = pending_.TimeCodeValid != 0;
            if (frame.TimeCodeValid) {
                frame.TimeCode = pending_.TimeCode;
                frame.TimeCodeText = pending_.TimeCodeText;
            }
        }
        // Cleared after every position, so a record is used for one frame at most. A position with
        // no record before it gets the fallbacks.
        havePending_ = false;
        Last = frame;
        HasLast = true;
        if (Collect) {
            // Number is the frame's index in Frames, counted from 0, the pre-rolled frame
            // included.
            frame.Number = int(Frames.size());
            Frames << frame;
        }
    }
    // Every message, handled here or not, also reaches the base manager.
    TNavMan::WndProc(message);
}

// ---------------------------------------------------------------------------
// TProbeChain

TProbeChain::TProbeChain(const TProbeChainOptions& options)
    : options_(options)
{
    // Elements are registered before any graph is built.
    RegisterFrameliftElements();
    nav_ = std::make_unique<TProbeNavMan>();
    nav_->FilterGraph()->SetSynchronised(options_.Synchronised);
    nav_->SetDateFormat(kProbeDateFormat);
    // Every move lands on its frame.
    if (nav_->caSeekPrecision)
        nav_->caSeekPrecision->SetChecked(true);
    // Without the action the value is set directly in 100-ns units: 1000 ms times 10,000 gives
    // 10,000,000.
    if (nav_->iaSeekPrepos)
        nav_->iaSeekPrepos->SetValue(options_.PreposMs);
    else
        nav_->Prepos = TMediaTime(options_.PreposMs) * 10'000;
    // The factory is given the navigation manager, so devices are created in its graph.
    factory_ = std::make_unique<TMediaFactory>();
    factory_->SetGrapheMan(nav_.get());
}

TProbeChain::~TProbeChain()
{
    // Position notices stop and the graph stops before the queue is drained. Only then are video
    // and audio disconnected.
    if (frames_)
        frames_->SetNotifyPosition(false);
    if (nav_)
        nav_->Stop();
    TGrapheMan::ProcessPendingMessages();
    if (videoMan_)
        videoMan_->DisconnectVideoStream(false);
    if (audioDecoders_)
        audioDecoders_->RemoveDecoder();
    if (audio_)
        audio_->DisconnectFrom();
    // The devices go before the graph they were attached to.
    factory_.reset();
    // The factory is reset first, then the video manager, the audio decoder manager and, last, the
    // graph's manager.
    videoMan_.reset();
    audioDecoders_.reset();
    nav_.reset();
}

void TProbeChain::ConnectAudio()
{
    IFilterGraph& graph = *nav_->FilterGraph();
    // audio_ is assigned inside the condition; with no audio source nothing below runs.
    if (options_.ConnectAudio && (audio_ = device_->AudioSource(0))) {
        // Decoded, converted and discarded: the probe has no use for the
        // sound, but the converter takes decoded sound only, as the sound
        // renderer does, so that a decoder is chosen.
        audioConvert_ = graph.Platform().CreateFilter(QStringLiteral("audioconvert"));
        audioSink_ = graph.Platform().CreateFilter(QStringLiteral("fakesink"));
        audioDecoders_ = std::make_unique<TDecoderMan>();
        audioDecoders_->Init(&DecoderDefaults::ExcludedAudio(), &rememberedAudio_, DecoderDefaults::AudioNoDecoder());
        audioDecoders_->SetGraph(nav_.get());
        // Each step runs only if the one before succeeded, and a failure at any step undoes
        // everything below.
        bool ok = audioConvert_ && audioSink_ && audio_->ConnectTo(nav_.get(), nav_->MessagePort()) && audio_->TapFilter;
        if (ok) {
            // The discarding sink follows the Synchronised option, so an unsynchronised run is not
            // held to the clock by the sound.
            g_object_set(TPipelinePlatform::ElementOf(audioSink_), "sync", gboolean(options_.Synchronised), nullptr);
            ok = AddFilterRenaming(graph, audioConvert_, QStringLiteral("Audio Converter"))
                 && AddFilterRenaming(graph, audioSink_, QStringLiteral("Audio Renderer"))
                 && graph.ConnectDirect(IFilterGraph::PinAt(audioConvert_, 1), IFilterGraph::PinAt(audioSink_, 0))
                 && audioDecoders_->ConnectThroughDecoder(audio_->TapFilter, audioConvert_);
        }
        if (!ok) {
            // The picture does not need the sound: go on without it.
            audioDecoders_->RemoveDecoder();
            audio_->DisconnectFrom();
            if (audioSink_)
                graph.RemoveFilter(audioSink_);
            if (audioConvert_)
                graph.RemoveFilter(audioConvert_);
            // With audio_ null, the audio decoder getters return empty texts and the destructor
            // does not disconnect it again.
            audio_ = nullptr;
        }
    }

}

QString TProbeChain::VideoDecoderName() const
{
    // Empty unless a video source is connected and its decoder manager has a current decoder.
    return video_ && videoMan_ && videoMan_->Decoders().Current ? videoMan_->Decoders().Current->Name : QString();
}

QString TProbeChain::AudioDecoderName() const
{
    return audio_ && audioDecoders_ && audioDecoders_->Current ? audioDecoders_->Current->Name : QString();
}

QString TProbeChain::VideoDecoderId() const
{
    return video_ && videoMan_ && videoMan_->Decoders().Current ? videoMan_->Decoders().Current->ClassId : QString();
}

QString TProbeChain::AudioDecoderId() const
{
    return audio_ && audioDecoders_ && audioDecoders_->Current ? audioDecoders_->Current->ClassId : QString();
}

bool TProbeChain::Fail(const QString& what, QString& error) const
{
    // For example, "x" with the graph error "y" gives "x (y)".
    error = what;
    const QString detail = nav_->FilterGraph()->LastError();
    if (!detail.isEmpty())
        error += QStringLiteral(" (%1)").arg(detail);
    return false;
}

bool TProbeChain::Open(const QString& path, QString& error)
{
    // Preroll runs only when Build succeeded.
    return Build(path, error) && Preroll(error);
}

bool TProbeChain::Build(const QString& path, QString& error)
{
    IFilterGraph& graph = *nav_->FilterGraph();
    auto fail = [&](const QString& what) { return Fail(what, error); };
    device_ = factory_->GetDevice(path);
    // The stage is reported even when no usable device was found.
    if (options_.Stage)
        options_.Stage("device");
    if (!device_ || !device_->Ok)
        return fail(QStringLiteral("aucun périphérique pour ce fichier"));
    video_ = device_->VideoSource(0);
    // A file without video gets its audio only and succeeds. A later Preroll then fails with "pas
    // de flux vidéo", because sink_ stays null.
    if (!video_) {
        ConnectAudio();
        return true;
    }
    // The video manager connects the stream to its renderer, with the frame
    // notifier last before it, and wires the notifiers to the navigation
    // manager, as in the program.
    videoMan_ = std::make_unique<TVideoMan>(nullptr, &nav_->FilterGraph()->Platform());
    sink_ = videoMan_->Sink();
    frames_ = videoMan_->FramesNotifier();
    if (!sink_ || !frames_)
        return fail(QStringLiteral("éléments de lecture indisponibles"));
    sink_->SetSync(options_.Synchronised);
    // The reason tells a missing decoder apart from any other connection failure.
    if (!videoMan_->ConnectVideoStream(video_))
        return fail(videoMan_->ConnectFailure() == TVideoMan::cfDecoder
                        ? QStringLiteral("aucun décodeur pour ce flux vidéo")
                        : QStringLiteral("flux vidéo non connecté"));
    notifier_ = video_->Notifier();
    if (options_.Stage) {
        options_.Stage("video source connected");
        // The chain from the tap to the sink, for the timings' reader.
        QStringList names;
        // Walks downstream from the tap's output pin 1, following each connected filter's first
        // output pin. It stops at an unconnected pin or after 12 filters.
        TPinPtr out = IFilterGraph::PinAt(video_->TapFilter, 1);
        for (int i = 0; i < 12 && out; ++i) {
            const TPinPtr in = graph.ConnectedTo(out);
            if (!in || !in->Filter())
                break;
            names << in->Filter()->Name();
            out = graph.FindPin(in->Filter(), TPinDirection::Output, {}, {}, false, 0);
        }
        options_.Stage(qPrintable(QStringLiteral("decoder (%1)").arg(names.join(QStringLiteral(" -> ")))));
    }

    ConnectAudio();
    nav_->ResetPosition();
    return true;
}

bool TProbeChain::Preroll(QString& error)
{
    auto fail = [&](const QString& what) { return Fail(what, error); };
    if (!sink_)
        return fail(QStringLiteral("pas de flux vidéo"));
    // Collect is set before Pause, so the pre-rolled frame is the first one recorded.
    nav_->Collect = options_.CollectFrames;
    if (!nav_->Pause())
        return fail(QStringLiteral("pré-lecture impossible"));
    if (options_.Stage)
        options_.Stage("paused");
    // Ready only when the sink holds a frame and the frame duration is known, that is, greater
    // than 1.
    if (!WaitFor([&] { return sink_->HasFrame() && nav_->FrameDuration > 1; }, options_.TimeoutMs))
        return fail(QStringLiteral("aucune image en %1 ms").arg(options_.TimeoutMs));
    // The duration may only be known once pre-rolled.
    if (nav_->Duration <= 0) {
        // The frame duration is saved before the reset and restored after it.
        const TMediaTime d = nav_->FrameDuration;
        nav_->ResetPosition();
        nav_->SetFrameDuration(d);
    }
    return true;
}

bool TProbeChain::ReadAllFrames(QList<TProbeFrame>& frames, QString& error)
{
    // Collected since the pre-roll (Open): the pre-rolled frame is the first.
    nav_->Completed = false;
    bool ok = nav_->Play();
    if (!ok)
        error = QStringLiteral("lecture impossible");
    QElapsedTimer idle;
    idle.start();
    qsizetype seen = 0;
    while (ok && !nav_->Completed) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The idle timer restarts whenever a frame is added. The read fails only after TimeoutMs
        // with no new frame, however long the file is.
        if (nav_->Frames.size() != seen) {
            seen = nav_->Frames.size();
            idle.restart();
        } else if (idle.elapsed() > options_.TimeoutMs) {
            error = QStringLiteral("aucune image depuis %1 ms").arg(options_.TimeoutMs);
            ok = false;
        } else if (!nav_->Completed) {
            QThread::usleep(500);
        }
    }
    // Texts of the last frames still queued.
    TGrapheMan::ProcessPendingMessages();
    // The queue is drained while Collect is still on, so the last queued frames are appended
    // before collecting stops.
    nav_->Collect = false;
    // The frames are copied out even on failure, so what was read is kept.
    frames = nav_->Frames;
    return ok;
}

bool TProbeChain::WaitForNewFrame(std::uint64_t drawnBefore, QString& error)
{
    const bool arrived = WaitFor(
        [&] {
            // Done when a new frame is drawn with no precise seek left pending, when playback
            // completed, or when the stream ended.
            return (!nav_->PreciseSeekPending() && sink_->FramesDrawn() > drawnBefore) || nav_->Completed
                   || frames_->StreamEnded();
        },
        options_.TimeoutMs);
    // Ending without any new frame drawn means the file stops before the requested frame.
    if (arrived && sink_->FramesDrawn() <= drawnBefore) {
        // The stream ended while the frames were held back: the file is
        // shorter than it says (cut short).
        error = QStringLiteral("le fichier se termine avant l'image demandée");
        return false;
    }
    if (!arrived) {
        error = QStringLiteral("l'image demandée n'est pas arrivée en %1 ms").arg(options_.TimeoutMs);
        return false;
    }
    // The position text of the frame is sent before the frame is drawn.
    TGrapheMan::ProcessPendingMessages();
    return true;
}

bool TProbeChain::SeekPrecisely(TMediaTime t, QString& error)
{
    nav_->Completed = false;
    // The count of frames drawn before the move is what WaitForNewFrame compares against.
    const std::uint64_t before = sink_->FramesDrawn();
    // As a position typed in the program.
    nav_->PreciseMoveAhead(t);
    return WaitForNewFrame(before, error);
}

bool TProbeChain::Step(int frames, QString& error)
{
    // No move and no wait; it succeeds at once.
    if (frames == 0)
        return true;
    nav_->Completed = false;
    const std::uint64_t before = sink_->FramesDrawn();
    // The distance is the frame count times the frame duration. For example, -3 frames of 400,000
    // units is a step back of 1,200,000.
    const TMediaTime delta = TMediaTime(frames < 0 ? -frames : frames) * nav_->FrameDuration;
    if (frames > 0)
        nav_->StepForward(delta);
    else
        nav_->StepBack(delta);
    return WaitForNewFrame(before, error);
}

bool TProbeChain::MoveScene(int direction, QString& error)
{
    nav_->Completed = false;
    const std::uint64_t before = sink_->FramesDrawn();
    // Every scene move is a seek (the start or the end without scenes):
    // a frame is drawn anew.
    if (direction > 0)
        nav_->NextScene();
    else
        nav_->PreviousScene();
    return WaitForNewFrame(before, error);
}

QString TProbeChain::ShownPosition()
{
    // Empty without a frame notifier.
    return frames_ ? FormatFrameTime(nav_->FrameDuration, frames_->Position()) : QString();
}

QString TProbeChain::DamageNote() const
{
    // Empty text when the graph reported no damage.
    if (!nav_->Damaged)
        return {};
    return QStringLiteral("données endommagées vers %1 (%2)")
        .arg(FormatFrameTime(nav_->FrameDuration, nav_->DamagePosition), nav_->DamageText);
}

void TProbeChain::ShowOverlay(const QStringList& patterns, const QString& dateFormat, const QString& path)
{
    // Does nothing without a video manager or without patterns.
    if (!videoMan_ || patterns.isEmpty())
        return;
    TVideoMan& v = *videoMan_;
    // The style a new user of the program sees: the actions' defaults and
    // the automatic size.
    v.faInsertFont->SetValue(v.faInsertFont->DefaultValue);
    v.iaInsertBorderWidth->SetValue(v.iaInsertBorderWidth->DefaultValue);
    v.iaInsertBorderColor->SetValue(v.iaInsertBorderColor->DefaultValue);
    v.iaInsertAlignLines->SetValue(v.iaInsertAlignLines->DefaultValue);
    v.daInsertTransparency->SetValue(v.daInsertTransparency->DefaultValue);
    v.paInsertPosition->SetValue(v.paInsertPosition->DefaultValue);
    v.SetInsertAutoSize(true);
    for (int i = 0; i < 2; ++i) {
        v.Sources.Pattern[size_t(i)] = i < patterns.size() ? patterns[i] : QString();
        v.Sources.DateFormat[size_t(i)] = dateFormat;
    }
    // The patterns are joined with a separator, so no code is formed across two patterns. They are
    // upper-cased, so %d and %t also turn on the date code notices.
    const QString codes = patterns.join(QLatin1Char('\r')).toUpper();
    if ((codes.contains(QLatin1String("%D")) || codes.contains(QLatin1String("%T"))) && notifier_) {
        notifier_->SetDateCodeWindow(v.MessagePort());
        notifier_->SetNotifyDateCode(true);
    }
    const QString fileName = QFileInfo(path).absoluteFilePath();
    v.SendMessage(BVM_FileName, reinterpret_cast<intptr_t>(&fileName), 1);
    const TDateTime now = DateTimeFromQDateTime(QDateTime::currentDateTime());
    v.SendMessage(BVM_RealDate, reinterpret_cast<intptr_t>(&now), 1);
    // Text insertion is switched on before the overlay is built.
    v.caInsertTextOn->SetChecked(true);
    v.BuildOverlay();
}

QImage TProbeChain::ShownImage() const
{
    // Stays null when there is no video manager.
    QImage image;
    if (videoMan_)
        videoMan_->GetCurrentImage(image);
    return image;
}
