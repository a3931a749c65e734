/*
 * Connects a video source through a chosen decoder to the renderer, and shows in the control
 * either the video or a no-video or bad-video placeholder. Messages reaching WndProc bring the
 * frame format, date codes, positions, real dates, image numbers and file names for the overlay.
 * Date codes and positions tied to a frame wait in pending_ until that frame is about to show, so
 * the overlay text matches the picture. Disconnecting undoes the links that connecting made to the
 * nav and DV managers. Subtitle streams and subtitle files go to the decoder manager's subtitle
 * renderer.
 */
#include "video/VideoMan.h"

#include "media/DVMan.h"
#include "media/GraphChunk.h"
#include "media/MediaDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"
#include "messaging/BVMessages.h"
#include "navigation/NavMan.h"
#include "prefs/BorvelPreferences.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "video/VideoPlaceholders.h"
#include "widgets/LinkEdit.h"

#include <QEvent>
#include <QFileInfo>

#include <cstdlib>

const QString TVideoMan::kNoDecoderText = QStringLiteral("Aucun décodeur Video");
const QString TVideoMan::kNoVideoText = QStringLiteral("Pas de Vidéo");

namespace {

const QString kDefaultNoVideoMessage = QStringLiteral("<color blue>Aucun flux vidéo n'a été connecté</color><br center>");
// Frames between the frame notifier and the screen are few; a value whose
// frame never shows (a flush) is dropped in time.
constexpr std::size_t kMaxPendingValues = 128;

const QString kDefaultBadVideoMessage = QStringLiteral("Le flux vidéo n'a pas pu être décompressé<br center>");

}  // namespace

TVideoMan::TVideoMan(QObject* owner, IGraphPlatform* platform)
    : TWindowLessMan(owner, platform)
    , decoders_(std::make_unique<TDecoderMan>())
{
    // remembered_ is also the list that LoadDecoders and SaveDecoders read and write.
    decoders_->Init(&DecoderDefaults::ExcludedVideo(), &remembered_, DecoderDefaults::VideoNoDecoder());
    if (platform) {
        framesFilter_ = platform->CreateFilter(QString::fromLatin1(kFramesNotifierFactoryName));
        frames_ = TFramesNotifier::FromFilter(framesFilter_);
    }
    // Without a frames notifier the filter is released, so later code tests only frames_. With
    // one, its record goes to the decoder manager and its messages go to this manager's port.
    if (frames_) {
        framesRecord_ = TFilterRec::ForInstance(QString::fromLatin1(kFramesNotifierClassId),
                                                QString::fromLatin1(kFramesNotifierLongName), framesFilter_);
        decoders_->Extra3 = framesRecord_;
        frames_->SetVideoManWindow(MessagePort());
    } else {
        framesFilter_.reset();
    }
}

TVideoMan::~TVideoMan()
{
    CloseMessagePort();
    // No event reaches an owner that may be half gone.
    OnNotifyVideoDecoder = nullptr;
    OnNotifyVideoFormat = nullptr;
    OnNoVideoStream = nullptr;
    OnBadVideoStream = nullptr;
    // Disconnecting without a placeholder; the callbacks are already cleared, so no one is told.
    DisconnectVideoStream(false);
    if (frames_)
        frames_->SetVideoManWindow(nullptr);
    delete message_.data();
    delete picture_.data();
}

// --- Streams ---

TGrapheMan* TVideoMan::GraphOf(TVideoSource* source) const
{
    // The graph comes from the manager of the source's root chunk, or else from its device's
    // manager. When neither has one it is null, and TryConnect then fails.
    TGraphChunk* root = source->Root();
    if (root && root->Manager)
        return root->Manager.data();
    if (TMediaDevice* device = source->Device(); device && device->Manager)
        return device->Manager.data();
    return nullptr;
}

bool TVideoMan::ConnectVideoStream(TVideoSource* source)
{
    // Connecting the source that is already connected does nothing and succeeds.
    if (source == videoSource_)
        return true;
    failure_ = cfNone;
    ClearWindow();
    if (videoSource_)
        DisconnectVideoStream(false);
    videoSource_ = source;
    // A null source only disconnects: the no-video placeholder shows and the call succeeds.
    if (!source) {
        ShowNoVideo();
        return true;
    }
    bool ok = false;
    // failure_ stays cfSource until the decoder step, is cfDecoder during that step, and becomes
    // cfNone on success. It tells which step failed.
    failure_ = cfSource;
    // An exception counts as a failure, so the disconnect below undoes any link already made.
    try {
        ok = TryConnect(source);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        DisconnectVideoStream(true);
        ShowBadVideo();
        return false;
    }
    ShowVideo();
    return true;
}

bool TVideoMan::TryConnect(TVideoSource* source)
{
    TGrapheMan* graph = GraphOf(source);
    if (!graph || !HasRenderer())
        return false;
    sourceGraph_ = graph;
    decoders_->SetGraph(graph);
    if (!source->ConnectTo(graph, MessagePort()))
        return false;
    AttachToGraph(graph);
    // If the attached graph is not the source's graph, the connection fails with cfSource.
    if (Graph() != graph)
        return false;
    TVideoNotifier* notifier = source->Notifier();
    auto* nav = qobject_cast<TNavMan*>(graph);
    // Only a nav graph gets the frames notifier as its frames tap. The notifier then reads frame
    // and video data from the source's notifier.
    if (nav && frames_) {
        nav->SetFramesTap(frames_);
        frames_->SetNotifyPosition(true);
        frames_->SetFrameDataSource(notifier);
        frames_->SetVideoDataSource(notifier);
    }
    failure_ = cfDecoder;
    if (!decoders_->ConnectThroughDecoder(source->TapFilter, RendererInput()))
        return false;
    failure_ = cfNone;
    // After a successful connect with no current decoder, the name sent is kNoDecoderText.
    const QString decoder = decoders_->Current ? decoders_->Current->Name : kNoDecoderText;
    if (OnNotifyVideoDecoder)
        OnNotifyVideoDecoder(decoder);
    state_ = vsVideo;
    if (notifier)
        notifier->SetNotifyVideoData(true);
    // A DV graph with no DV source adopts this notifier. The notifier takes the graph's date
    // format either way.
    if (auto* dv = qobject_cast<TDVMan*>(graph); dv && notifier) {
        if (!dv->DVSource())
            dv->SetDVSource(notifier);
        notifier->SetDateFormat(dv->DateFormat());
    }
    // An existing frame-duration source is kept. Disconnecting clears it only when it is this
    // notifier.
    if (nav && notifier && !nav->FrameDurationSource())
        nav->SetFrameDurationSource(notifier);
    return true;
}

bool TVideoMan::DisconnectVideoStream(bool showPlaceholder)
{
    // The callbacks hear "no decoder" and "no video" even when nothing was connected.
    if (OnNotifyVideoDecoder)
        OnNotifyVideoDecoder(kNoDecoderText);
    if (OnNotifyVideoFormat)
        OnNotifyVideoFormat(kNoVideoText);
    ClearWindow();
    // Queued values belong to frames of the old stream and must not reach the overlay afterwards.
    pending_.clear();
    if (TVideoSource* source = videoSource_) {
        // The DV source, the frame-duration source and the frames tap are cleared only when they
        // are still this notifier or frames_. An exception skips the steps after it, but the
        // fields below are still reset.
        try {
            TVideoNotifier* notifier = source->Notifier();
            TGrapheMan* graph = sourceGraph_.data();
            if (auto* dv = qobject_cast<TDVMan*>(graph); dv && notifier && dv->DVSource() == notifier)
                dv->SetDVSource(nullptr);
            if (auto* nav = qobject_cast<TNavMan*>(graph)) {
                if (notifier && nav->FrameDurationSource() == notifier)
                    nav->SetFrameDurationSource(nullptr);
                if (nav->FramesTap() == frames_)
                    nav->SetFramesTap(nullptr);
            }
            if (frames_) {
                frames_->SetFrameDataSource(nullptr);
                frames_->SetVideoDataSource(nullptr);
            }
            decoders_->RemoveDecoder();
            AttachToGraph(nullptr);
            source->DisconnectFrom();
            decoders_->SetGraph(nullptr);
        } catch (...) {
        }
    }
    videoSource_ = nullptr;
    subtitleSource_ = nullptr;
    if (auto* nav = qobject_cast<TNavMan*>(sourceGraph_.data()))
        nav->ResetPosition();
    sourceGraph_ = nullptr;
    if (showPlaceholder)
        ShowNoVideo();
    return true;
}

bool TVideoMan::HasDVNotifier() const
{
    TVideoNotifier* notifier = videoSource_ ? videoSource_->Notifier() : nullptr;
    return notifier && (notifier->CarriesDVCodes() || videoSource_->FromDVDevice());
}

void TVideoMan::SetNotifyDateCode(bool on)
{
    TVideoNotifier* notifier = videoSource_ ? videoSource_->Notifier() : nullptr;
    if (!notifier)
        return;
    // Turning on points the date-code window at this port first. Turning off leaves that window
    // set and only stops the notifications.
    if (on)
        notifier->SetDateCodeWindow(MessagePort());
    if (notifier->NotifyDateCode() != on)
        notifier->SetNotifyDateCode(on);
}

bool TVideoMan::ConnectSubtitleStream(TSubtitleSource* source)
{
    const TFilterPtr subtitles = decoders_->SubtitleRenderer();
    // Without a subtitle renderer every call fails, even one with a null source.
    if (!subtitles)
        return false;
    if (source == subtitleSource_)
        return true;
    // The stream takes the renderer's subtitle input from the file.
    if (ISubtitleFile* file = SubtitleFileRole(); source && file && !file->FileName().isEmpty())
        file->SetFileName({});
    ClearWindow();
    subtitleSource_ = source;
    // A null source only forgets the current one and succeeds.
    if (!source)
        return true;
    TGraphChunk* root = source->Root();
    TGrapheMan* graph = root && root->Manager ? root->Manager.data() : nullptr;
    if (!graph || !graph->FilterGraph())
        return false;
    decoders_->SetGraph(graph);
    if (!source->ConnectTo(graph) || !source->Pin)
        return false;
    AttachToGraph(graph);
    IFilterGraph& g = *graph->FilterGraph();
    // The call succeeds only when a renderer input pin is found and the graph links the source's
    // pin to it.
    const TPinPtr input = g.FindPin(subtitles, TPinDirection::Input, {}, {}, true, 0);
    return input && g.Connect(source->Pin, input);
}

bool TVideoMan::DisconnectSubtitleStream()
{
    // The pin is disconnected only when the graph exists and the source has a pin.
    if (sourceGraph_ && subtitleSource_) {
        if (IFilterGraph* g = sourceGraph_->FilterGraph(); g && subtitleSource_->Pin)
            g->Disconnect(subtitleSource_->Pin);
        subtitleSource_->DisconnectFrom();
    }
    subtitleSource_ = nullptr;
    return true;
}

ISubtitleFile* TVideoMan::SubtitleFileRole() const
{
    const TFilterPtr renderer = decoders_->SubtitleRenderer();
    // The role is reached through the renderer's own graph, so it is null when there is no
    // renderer or the renderer is in no graph.
    IFilterGraph* g = renderer ? renderer->Graph() : nullptr;
    return g ? g->SubtitleFile(renderer) : nullptr;
}

QString TVideoMan::SubtitleFileName() const
{
    ISubtitleFile* file = SubtitleFileRole();
    return file ? file->FileName() : QString();
}

bool TVideoMan::LoadSubtitleFile(const QString& path)
{
    ISubtitleFile* file = SubtitleFileRole();
    TGrapheMan* graph = sourceGraph_.data();
    if (!file || !graph)
        return false;
    // The same name succeeds at once, with no stop and no restart. An empty path clears the file
    // and skips the Accepts check.
    if (path == file->FileName())
        return true;
    if (!path.isEmpty() && !file->Accepts(path))
        return false;
    // Where the picture is, and whether it plays, before the change.
    auto* nav = qobject_cast<TNavMan*>(graph);
    const TGrapheState state = graph->State();
    TMediaTime position = 0;
    TMediaTime frame = 0;
    // A nav graph gives both the position and the frame duration; other graphs read only the
    // position from the filter graph.
    if (nav) {
        position = nav->GetPosition();
        frame = nav->FrameDuration;
    } else if (IFilterGraph* g = graph->FilterGraph()) {
        g->GetPosition(position);
    }
    // The graph is stopped for every change. A graph that was neither paused nor running returns
    // stopped, right after the file is set.
    graph->Stop();
    // Loading a file replaces a connected subtitle stream; clearing the file keeps the stream.
    if (!path.isEmpty() && subtitleSource_)
        DisconnectSubtitleStream();
    const bool loaded = file->SetFileName(path);
    if (state != TGrapheState::Paused && state != TGrapheState::Running)
        return loaded;
    // As when a file is opened: paused on its first frame, then back to the
    // frame that was shown.
    if (nav) {
        nav->ResetPosition();
        // A frame duration of 0 or 1 is not restored, so the nav graph keeps the one it has after
        // the reset.
        if (frame > 1)
            nav->SetFrameDuration(frame);
        nav->Pause();
        TGrapheMan::ProcessPendingMessages();
        nav->PreciseSeek(position);
    } else {
        graph->Pause();
        if (IFilterGraph* g = graph->FilterGraph())
            g->SetPosition(position, SeekAccurate);
    }
    // Only a graph that was running plays again; a paused graph stays on the restored frame.
    if (state == TGrapheState::Running)
        graph->Play();
    return loaded;
}

void TVideoMan::ResetNotifierCounters()
{
    if (videoSource_)
        if (TVideoNotifier* notifier = videoSource_->Notifier())
            notifier->ResetCounters();
    decoders_->ResetCycle();
}

void TVideoMan::NextDecoderVideo()
{
    // When NextDecoder returns false nothing changed, so the decoder name is not sent again.
    if (!decoders_->NextDecoder())
        return;
    if (OnNotifyVideoDecoder)
        OnNotifyVideoDecoder(decoders_->Current ? decoders_->Current->Name : kNoDecoderText);
}

// --- Aspect ---

QPoint TVideoMan::AspectFor(int forcedAspect, const TVideoData& data)
{
    // A forced aspect takes precedence: fa4x3 and fa16x9 give fixed ratios and faNative gives the
    // pixel size. Any other value uses the stream's aspect kind, and an unknown kind uses the
    // pixel size. The size is taken as absolute values, so 720×−576 gives (720, 576).
    switch (forcedAspect) {
    case fa4x3:
        return QPoint(4, 3);
    case fa16x9:
        return QPoint(16, 9);
    case faNative:
        return QPoint(std::abs(data.Width), std::abs(data.Height));
    default:
        break;
    }
    switch (data.AspectKind) {
    case kAspect4x3:
        return QPoint(4, 3);
    case kAspect16x9:
        return QPoint(16, 9);
    case kAspectOther:
        return QPoint(data.AspectX, data.AspectY);
    default:
        return QPoint(std::abs(data.Width), std::abs(data.Height));
    }
}

void TVideoMan::ApplyAspect(const TVideoData& data)
{
    // Outside the video state nothing is applied. The data is still kept in lastVideoData_ for
    // SetForcedAspect.
    if (state_ != vsVideo)
        return;
    const QPoint aspect = AspectFor(forcedAspect_, data);
    // The picture's own shape, for letter-boxing.
    if (data.AspectX > 0 && data.AspectY > 0)
        SetDisplayAspect(double(data.AspectX) / data.AspectY);
    else if (data.Width != 0 && data.Height != 0)
        SetDisplayAspect(double(std::abs(data.Width)) / std::abs(data.Height));
    SetAspect(aspect.x(), aspect.y());
}

void TVideoMan::SetForcedAspect(int value)
{
    forcedAspect_ = value;
    ApplyAspect(lastVideoData_);
}

// --- Overlay ---

void TVideoMan::SetTimeOffset(double days)
{
    // The offset takes effect at the next BuildOverlay; the overlay is not rebuilt here.
    Values.TimeOffset = days;
}

void TVideoMan::BuildOverlay()
{
    TOverlay& overlay = Overlay();
    for (int i = 0; i < kOverlayLines; ++i) {
        TOverlayLine& line = overlay.Lines[size_t(i)];
        // A line is visible exactly when its pattern is not empty; hidden lines get an empty text.
        line.Visible = !Sources.Pattern[size_t(i)].isEmpty();
        line.Text = line.Visible ? ExpandOverlayLine(i, Sources, Values) : QString();
    }
    RefreshInsert();
}

void TVideoMan::TakeValue(const TPendingValue& value, bool build)
{
    // A date code sets the date and time-code values together. Any other value is a position and
    // is always valid.
    if (value.IsDateCode) {
        Values.DateValid = value.DateValid;
        Values.TimeCodeValid = value.TimeCodeValid;
        Values.RecDate = value.RecDate;
        Values.TimeCodeText = value.Text;
    } else {
        Values.PositionValid = true;
        Values.PositionText = value.Text;
    }
    if (build)
        BuildOverlay();
}

void TVideoMan::HoldValue(const TPendingValue& value)
{
    // A value sent for a frame on its way to the renderer waits for that
    // frame, so that the overlay never runs ahead of the picture.
    if (value.FramePts < 0 || !HasRenderer()) {
        TakeValue(value);
        return;
    }
    // The queue holds at most kMaxPendingValues; when it is full, the oldest value is dropped.
    if (pending_.size() >= kMaxPendingValues)
        pending_.pop_front();
    pending_.push_back(value);
    // Its frame may already be on screen (a frame shown again).
    if (value.FramePts == ShownFramePts())
        FrameAboutToShow(value.FramePts);
}

void TVideoMan::FrameAboutToShow(std::int64_t pts)
{
    if (pts < 0 || pending_.empty())
        return;
    // The values of this frame, in order; those before the last of them
    // belong to frames gone by.
    auto last = pending_.end();
    // Finds the last queued value for pts. Example: with the queue [A@5, B@7, C@5, D@9] and pts 5,
    // A and C are taken in order, B is discarded as belonging to a past frame, D stays, and the
    // overlay is built once.
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->FramePts == pts)
            last = it;
    // When no value belongs to this frame, the queue is left untouched.
    if (last == pending_.end())
        return;
    for (auto it = pending_.begin(); it != last + 1; ++it)
        if (it->FramePts == pts)
            TakeValue(*it, false);
    pending_.erase(pending_.begin(), last + 1);
    BuildOverlay();
}

// --- Preferences ---

void TVideoMan::LoadDecoders(TBorvelPreferences& prefs)
{
    LoadDecoderLinks(remembered_, prefs, kVideoDecodersSection);
}

void TVideoMan::SaveDecoders(TBorvelPreferences& prefs)
{
    SaveDecoderLinks(remembered_, prefs, kVideoDecodersSection);
}

// --- Placeholders ---

void TVideoMan::SetWindow(QWidget* control)
{
    if (control == Window())
        return;
    // The filter moves from the old control to the new one, so only the current control's resizes
    // lay out the placeholders.
    if (Window())
        Window()->removeEventFilter(this);
    TWindowLessMan::SetWindow(control);
    if (!control)
        return;
    // The placeholders are created when missing and are otherwise moved to the new control.
    if (!message_) {
        message_ = new TLinkEdit(control);
        message_->setObjectName(QStringLiteral("VideoMessage"));
        message_->setFrameShape(QFrame::NoFrame);
        message_->setReadOnly(true);
        message_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        message_->setCursorWidth(0);
        message_->SetAlignment(Qt::AlignHCenter);
    } else {
        message_->setParent(control);
    }
    if (!picture_) {
        picture_ = new QLabel(control);
        picture_->setObjectName(QStringLiteral("VideoPicture"));
        picture_->setFixedSize(kPlaceholderSize, kPlaceholderSize);
    } else {
        picture_->setParent(control);
    }
    control->installEventFilter(this);
    LayoutPlaceholders();
    // The view of the current state, in the new control.
    if (state_ == vsNoVideo)
        ShowNoVideo();
    else if (state_ == vsBadVideo)
        ShowBadVideo();
    else
        ShowState();
}

bool TVideoMan::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Window() && event->type() == QEvent::Resize)
        LayoutPlaceholders();
    return TWindowLessMan::eventFilter(watched, event);
}

void TVideoMan::LayoutPlaceholders()
{
    QWidget* control = Window();
    if (!control || !message_ || !picture_)
        return;
    const int w = control->width();
    const int h = control->height();
    // The message sits across the bottom with 8 px margins, and the picture is centred in the
    // space above it. Example: for a 400×300 control, with leHeight 20 and kPlaceholderSize 64,
    // the message goes at (8, 272) with size 384×20 and the picture at (168, 104).
    message_->setGeometry(8, h - leHeight - 8, w - 16, leHeight);
    picture_->move((w - kPlaceholderSize) / 2, (message_->y() - kPlaceholderSize) / 2);
    ShowState();
}

void TVideoMan::ShowState()
{
    if (!message_ || !picture_)
        return;
    const bool placeholder = state_ != vsVideo;
    QWidget* control = Window();
    // The message is hidden when the control is 16 px wide or less, since its width w − 16 would
    // then be zero or negative.
    message_->setVisible(placeholder && control && control->width() > 16);
    picture_->setVisible(placeholder);
    // The placeholders are raised above the control's other children.
    if (placeholder) {
        message_->raise();
        picture_->raise();
    }
}

void TVideoMan::ShowNoVideo()
{
    state_ = vsNoVideo;
    if (message_)
        message_->SetRichText(OnNoVideoStream ? OnNoVideoStream() : kDefaultNoVideoMessage);
    if (picture_)
        picture_->setPixmap(NoVideoPicture());
    ShowState();
}

void TVideoMan::ShowBadVideo()
{
    state_ = vsBadVideo;
    if (message_)
        message_->SetRichText(OnBadVideoStream ? OnBadVideoStream() : kDefaultBadVideoMessage);
    if (picture_)
        picture_->setPixmap(BadVideoPicture());
    ShowState();
}

void TVideoMan::ShowVideo()
{
    state_ = vsVideo;
    ShowState();
    UpdateVideoRect();
}

void TVideoMan::PaintRequest()
{
    // Outside the video state, a paint request clears the surface and shows the placeholders
    // instead of drawing a frame.
    if (state_ != vsVideo) {
        ClearWindow();
        ShowState();
        return;
    }
    TWindowLessMan::PaintRequest();
}

// --- Messages ---

void TVideoMan::WndProc(TBVMessage& message)
{
    switch (message.Msg) {
    case BVM_FrameFormat: {
        const auto* data = reinterpret_cast<const TVideoData*>(message.LParam);
        if (!data)
            return;
        lastVideoData_ = *data;
        // WParam 2 sends the format text and WParam 4 applies the aspect; other values only store
        // the data. A codec text of four blanks counts as no codec, so only the size text is sent.
        if (message.WParam == 2) {
            const QString format = lastVideoData_.CodecText != QLatin1String("    ")
                                       ? lastVideoData_.CodecText + QStringLiteral(" - ") + lastVideoData_.SizeText
                                       : lastVideoData_.SizeText;
            if (OnNotifyVideoFormat)
                OnNotifyVideoFormat(format);
        } else if (message.WParam == 4) {
            ApplyAspect(lastVideoData_);
        }
        return;
    }
    case BVM_DVDatecode: {
        // A date-code record comes by pointer, with its frame's pts, and is queued like a
        // position.
        const auto* record = reinterpret_cast<const TDateCodeRecord*>(message.WParam);
        if (!record)
            return;
        TPendingValue code;
        code.FramePts = record->FramePts;
        code.IsDateCode = true;
        code.DateValid = record->DateValid != 0;
        code.TimeCodeValid = record->TimeCodeValid != 0;
        code.RecDate = record->RecDate;
        code.Text = record->TimeCodeText;
        HoldValue(code);
        return;
    }
    case BVM_PositionText: {
        const auto* text = reinterpret_cast<const QString*>(message.WParam);
        if (!text)
            return;
        TPendingValue position;
        // LParam carries the frame's pts; a negative pts makes HoldValue apply the position at
        // once.
        position.FramePts = message.LParam;
        position.Text = *text;
        HoldValue(position);
        return;
    }
    case BVM_RealDate: {
        const auto* date = reinterpret_cast<const TDateTime*>(message.WParam);
        // The real date is valid only when a pointer came and LParam is non-zero. A null pointer
        // keeps the old date but marks it invalid.
        Values.RealDateValid = date && message.LParam != 0;
        if (date)
            Values.RealDate = *date;
        BuildOverlay();
        return;
    }
    case BVM_ImageNumber: {
        const auto* text = reinterpret_cast<const QString*>(message.WParam);
        // A null text clears the number as well as marking it invalid.
        Values.NumberValid = text && message.LParam != 0;
        Values.NumberText = text ? *text : QString();
        BuildOverlay();
        return;
    }
    case BVM_FileName: {
        const auto* name = reinterpret_cast<const QString*>(message.WParam);
        // A null name keeps the old parts but marks them invalid.
        Values.FileValid = name && message.LParam != 0;
        if (name) {
            // "d/clip.v2.mp4" -> "clip.v2", ".mp4", "d/".
            const QFileInfo info(*name);
            const QString file = info.fileName();
            // The split is at the last dot, so ".cfg" gives an empty name and the extension
            // ".cfg".
            const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
            Values.FileName = dot >= 0 ? file.left(dot) : file;
            Values.FileExtension = dot >= 0 ? file.mid(dot) : QString();
            const qsizetype slash = name->lastIndexOf(QLatin1Char('/'));
            // Only '/' separates folders, and it is kept with the folder. A name without one has
            // an empty folder.
            Values.FilePath = slash >= 0 ? name->left(slash + 1) : QString();
        }
        BuildOverlay();
        return;
    }
    default:
        // Every other message goes to the base manager.
        TWindowLessMan::WndProc(message);
    }
}
