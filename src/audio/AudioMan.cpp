/*
 * Connects a media source's audio tap through a decoder to an audio renderer in the source's
 * graph. It also keeps volume, mute and the status picture in step with the gauge, the slider and
 * the callbacks. ConnectSource takes the graph from the source's root chunk, adds the renderer,
 * and lets the decoder manager choose a decoder, starting from the one remembered for the media
 * key. DisconnectSource undoes this and resets the navigation position. The volume lives in
 * volume_ and is pushed to the graph by ApplyVolume, as 0 while muted.
 */
#include "audio/AudioMan.h"

#include "media/AudioSource.h"
#include "media/GraphChunk.h"
#include "media/GrapheMan.h"
#include "media/MediaDevice.h"
#include "messaging/BVMessages.h"
#include "navigation/NavMan.h"
#include "prefs/BorvelPreferences.h"
#include "taps/AudioRenderer.h"
#include "taps/FrameData.h"
#include "widgets/ImageLists.h"
#include "widgets/TextGauge.h"

#include <algorithm>

const QString TAudioMan::kRendererName = QStringLiteral("BV Audio Renderer");
const QString TAudioMan::kNoDecoderText = QStringLiteral("Aucun décodeur Audio");
const QString TAudioMan::kNoAudioText = QStringLiteral("Pas d'Audio");

TAudioMan::TAudioMan(QObject* owner, IGraphPlatform* platform)
    : TBVActionComponent(owner)
    , decoders_(std::make_unique<TDecoderMan>())
{
    decoders_->Init(&DecoderDefaults::ExcludedAudio(), &remembered_, DecoderDefaults::AudioNoDecoder());
    // Without a platform or a renderer, renderer_ stays null: the status shows asErrorAudio and
    // every TryConnect fails.
    if (platform)
        renderer_ = platform->CreateFilter(QString::fromLatin1(kAudioRendererFactoryName));
    SetImages(PackImages());
    Initialize();
    SetStatus(renderer_ ? asNoAudio : asErrorAudio);
}

TAudioMan::~TAudioMan()
{
    // The port is closed and the callbacks are cleared first, so the notifications from
    // DisconnectSource reach nobody during destruction.
    CloseMessagePort();
    OnNotifyAudioDecoder = nullptr;
    OnNotifyAudioFormat = nullptr;
    OnStatus = nullptr;
    OnVolume = nullptr;
    DisconnectSource();
}

// --- Controls ---

void TAudioMan::SetAudioGauge(TTextGauge* gauge)
{
    gauge_ = gauge;
    if (gauge_) {
        gauge_->SetMinValue(0);
        gauge_->SetMaxValue(kMaxVolume);
        // Above the maximum, so the gauge can never reach it.
        gauge_->SetAlertValue(kMaxVolume + 1000);  // never the alert colour
        gauge_->SetProgress(volume_);
    }
}

void TAudioMan::SetAudioSlider(QSlider* slider)
{
    // The old slider's connection is dropped so that it no longer changes the volume.
    if (slider_)
        disconnect(slider_, nullptr, this, nullptr);
    slider_ = slider;
    if (!slider_)
        return;
    slider_->setRange(0, kMaxVolume);
    slider_->setValue(volume_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // ShowVolume sets the slider, which emits valueChanged with the same value; this check
        // stops that from looping back.
        if (value != volume_)
            SetVolume(value);
    });
}

void TAudioMan::SetAudioImage(QLabel* image)
{
    image_ = image;
    SetStatus(asNoAudio);
}

void TAudioMan::SetAudioImages(const QList<QIcon>& images)
{
    images_ = images;
    SetStatus(asNoAudio);
}

void TAudioMan::SetStatus(TAudioStatus status)
{
    status_ = status;
    if (image_) {
        image_->clear();
        // The table is indexed by the status's numeric value, so its five entries must follow the
        // enum's order. An index past the images leaves the label empty.
        static const int kImageOf[] = {0, 2, 1, 3, 4};  // by TAudioStatus
        const int index = kImageOf[status];
        if (index < images_.size()) {
            // The label has no size yet: 22×22 is used.
            const QSize size = image_->size().isEmpty() ? QSize(22, 22) : image_->size();
            image_->setPixmap(images_[index].pixmap(size));
        }
    }
    if (OnStatus)
        OnStatus(status);
}

// --- The stream ---

bool TAudioMan::ConnectSource(TAudioSource* source)
{
    // Asking again for a source that is already connected does nothing and succeeds.
    if (source && source == source_ && connected_)
        return true;
    // The decoder is reset before anything else, so a failed connection reports none.
    decoders_->Current = decoders_->NoDecoder;
    if (source_ && source_ != source)
        DisconnectSource();
    source_ = source;
    if (!source || !source->Device()) {
        source_ = nullptr;
        SetStatus(renderer_ ? asNoAudio : asErrorAudio);
        return false;
    }
    bool ok = false;
    // An exception thrown during the graph work counts as failure, and DisconnectSource then
    // undoes the partial connection.
    try {
        ok = TryConnect(source);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        DisconnectSource();
        SetStatus(renderer_ ? asBadAudio : asErrorAudio);
        return false;
    }
    return true;
}

bool TAudioMan::TryConnect(TAudioSource* source)
{
    if (!renderer_)
        return false;
    TGraphChunk* root = source->Root();
    graph_ = root && root->Manager ? root->Manager.data() : nullptr;
    if (!graph_ || !graph_->FilterGraph())
        return false;
    decoders_->SetGraph(graph_);
    if (!source->ConnectTo(graph_, MessagePort()))
        return false;
    IFilterGraph& g = *graph_->FilterGraph();
    // The renderer is in one graph at a time: it leaves any other graph before joining this one.
    if (renderer_->Graph() && renderer_->Graph() != &g)
        renderer_->Graph()->RemoveFilter(renderer_);
    if (renderer_->Graph() != &g && !AddFilterRenaming(g, renderer_, kRendererName))
        return false;
    // The decoder remembered for this media key is tried first.
    decoders_->RememberedDecoder = remembered_.Lookup(source->MediaKey);
    if (!decoders_->ConnectThroughDecoder(source->TapFilter, renderer_))
        return false;
    if (OnNotifyAudioDecoder)
        OnNotifyAudioDecoder(decoders_->Current ? decoders_->Current->Name : kNoDecoderText);
    // connected_ is set only after success. The new graph then receives the current volume, or 0
    // while muted.
    connected_ = true;
    SetStatus(muted_ ? asMuted : asAudioOn);
    ApplyVolume();
    return true;
}

bool TAudioMan::DisconnectSource()
{
    // Cleared first, so that Mute stops changing the status picture.
    connected_ = false;
    if (OnNotifyAudioDecoder)
        OnNotifyAudioDecoder(kNoDecoderText);
    if (OnNotifyAudioFormat)
        OnNotifyAudioFormat(kNoAudioText);
    bool result = true;
    // The graph is taken apart only when both graph and source are known, in this order: decoder,
    // renderer, remembered decoder, then the source.
    if (graph_ && source_) {
        try {
            decoders_->RemoveDecoder();
            if (renderer_ && renderer_->Graph())
                renderer_->Graph()->RemoveFilter(renderer_);
            if (decoders_->RememberedDecoder)
                decoders_->RememberedDecoder->Release();
            decoders_->RememberedDecoder.reset();
            result = source_->DisconnectFrom();
            decoders_->SetGraph(nullptr);
        } catch (...) {
            result = false;
        }
    }
    source_ = nullptr;
    SetStatus(renderer_ ? asNoAudio : asErrorAudio);
    if (auto* nav = qobject_cast<TNavMan*>(graph_.data()))
        nav->ResetPosition();
    graph_ = nullptr;
    return result;
}

bool TAudioMan::SelectStream(int index)
{
    TAudioSource* source = source_;
    TMediaDevice* device = source ? source->Device() : nullptr;
    auto* nav = qobject_cast<TNavMan*>(graph_.data());
    if (!device || !nav)
        return false;
    // Where the picture is, and whether it plays, before the switch.
    const TMediaTime position = nav->GetPosition();
    const TMediaTime frame = nav->FrameDuration;
    const bool playing = nav->State() == TGrapheState::Running;
    nav->Stop();
    DisconnectSource();
    // A tap keeps to the format it was first connected with: the new stream
    // gets a tap of its own.
    source->TapFilter.reset();
    const bool selected = device->SelectStream(index);
    const bool connected = ConnectSource(source);
    // As when a file is opened: paused on its first frame, the taps' news
    // taken in (the disconnection's reset forgot the frame duration), then
    // back to the frame that was shown.
    nav->ResetPosition();
    // The saved duration is put back only when it is greater than 1.
    if (frame > 1)
        nav->SetFrameDuration(frame);
    nav->Pause();
    // The taps' pending messages are handled before seeking, so the seek uses what they report.
    TGrapheMan::ProcessPendingMessages();
    nav->PreciseSeek(position);
    if (playing)
        nav->Play();
    // True only when both the selection and the reconnection succeed; the navigation is restored
    // either way.
    return selected && connected;
}

void TAudioMan::NextDecoder()
{
    decoders_->NextDecoder();
    if (OnNotifyAudioDecoder)
        OnNotifyAudioDecoder(decoders_->Current ? decoders_->Current->Name : kNoDecoderText);
}

void TAudioMan::ResetDecoderCycle()
{
    decoders_->ResetCycle();
}

// --- Volume ---

void TAudioMan::SetVolume(int volume)
{
    // Clamped: stepping past kMaxVolume stops at kMaxVolume, and going below 0 stops at 0.
    volume_ = std::clamp(volume, 0, kMaxVolume);
    ApplyVolume();
}

void TAudioMan::ShowVolume()
{
    if (gauge_)
        gauge_->SetProgress(volume_);
    if (slider_ && slider_->value() != volume_)
        slider_->setValue(volume_);
    if (OnVolume)
        OnVolume(volume_);
}

void TAudioMan::ApplyVolume()
{
    if (graph_ && graph_->FilterGraph())
        graph_->FilterGraph()->SetVolume(muted_ ? 0 : volume_);
    ShowVolume();
}

int TAudioMan::GetVolume()
{
    // Read back only when not muted; a muted graph holds 0, which would otherwise overwrite the
    // kept level.
    if (!muted_ && graph_ && graph_->FilterGraph())
        volume_ = graph_->FilterGraph()->Volume();
    return volume_;
}

void TAudioMan::IncVolume()
{
    SetVolume(volume_ + kVolumeStep);
    // The volume action mirrors the new value.
    if (iaVolume)
        iaVolume->SetValue(volume_);
}

void TAudioMan::DecVolume()
{
    SetVolume(volume_ - kVolumeStep);
    if (iaVolume)
        iaVolume->SetValue(volume_);
}

void TAudioMan::Mute(bool muted)
{
    muted_ = muted;
    // The picture changes only while connected; otherwise it keeps showing no audio.
    if (connected_)
        SetStatus(muted ? asMuted : asAudioOn);
    ApplyVolume();
}

// --- Preferences and messages ---

bool TAudioMan::LoadFromPrefs(TBorvelPreferences* prefs)
{
    bool ok = TBVActionComponent::LoadFromPrefs(prefs);
    // The link load is written first in the expression so that it runs even when the base load
    // failed.
    if (prefs)
        ok = LoadDecoderLinks(remembered_, *prefs, kAudioDecodersSection) && ok;
    return ok;
}

bool TAudioMan::SaveToPrefs(TBorvelPreferences* prefs)
{
    bool ok = TBVActionComponent::SaveToPrefs(prefs);
    if (prefs)
        ok = SaveDecoderLinks(remembered_, *prefs, kAudioDecodersSection) && ok;
    return ok;
}

void TAudioMan::WndProc(TBVMessage& message)
{
    // An audio-format message with WParam 3 carries a frame record in LParam, whose audio text
    // goes to OnNotifyAudioFormat. Every other message goes to the base class.
    if (message.Msg == BVM_AudioFormat && message.WParam == 3) {
        const auto* record = reinterpret_cast<const TframeData*>(message.LParam);
        if (record && OnNotifyAudioFormat)
            OnNotifyAudioFormat(record->AudioText);
        return;
    }
    TBVActionComponent::WndProc(message);
}
