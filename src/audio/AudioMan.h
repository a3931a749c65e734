#pragma once
// The audio manager: plays the sound of the open file. It connects one audio
// source to the sound renderer ("BV Audio Renderer") in the program's graph
// through a decoder chosen by its own decoder manager, sets the volume on a
// 0 .. 10 000 scale, mutes, steps to the next decoder, reports the decoder,
// the audio format and a status picture, and keeps the volume, the mute state
// and the decoders that worked.
//
// Message 9220 with wParam 3: the audio tap's frame record (address in
// lParam), whose audio description becomes the format line.
//
// User-interface thread only.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "media/DecoderLink.h"
#include "media/DecoderMan.h"
#include "media/GrapheMan.h"
#include "platform/FilterGraph.h"
#include "widgets/TextGauge.h"

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSlider>
#include <QString>

#include <functional>
#include <memory>

class TAudioSource;
class TBorvelPreferences;
template <typename M>
class TActionTable;

enum TAudioStatus { asNoAudio, asErrorAudio, asBadAudio, asMuted, asAudioOn };

class TAudioMan : public TBVActionComponent {
    Q_OBJECT
public:
    static const QString kRendererName;   // "BV Audio Renderer"
    static const QString kNoDecoderText;  // "Aucun décodeur Audio"
    static const QString kNoAudioText;    // "Pas d'Audio"
    static constexpr int kMaxVolume = 10000;
    static constexpr int kVolumeStep = 1000;

    // The renderer is made with `platform`; without one (or when it cannot
    // be made) the status is asErrorAudio and nothing connects.
    TAudioMan(QObject* owner, IGraphPlatform* platform);
    ~TAudioMan() override;

    // --- Events ---
    std::function<void(const QString& decoder)> OnNotifyAudioDecoder;
    std::function<void(const QString& format)> OnNotifyAudioFormat;
    std::function<void(TAudioStatus status)> OnStatus;
    std::function<void(int volume)> OnVolume;

    // --- Controls (none when not set) ---
    TTextGauge* AudioGauge() const { return gauge_; }
    void SetAudioGauge(TTextGauge* gauge);
    QSlider* AudioSlider() const { return slider_; }
    void SetAudioSlider(QSlider* slider);
    QLabel* AudioImage() const { return image_; }
    void SetAudioImage(QLabel* image);
    const QList<QIcon>& AudioImages() const { return images_; }
    void SetAudioImages(const QList<QIcon>& images);

    // --- The stream ---
    // Null stands for "no audio".
    bool ConnectSource(TAudioSource* source);
    bool DisconnectSource();
    // Plays the file's selectable audio stream `index` (see
    // TMediaDevice::AudioStreamNames) in place of the current one, at the
    // same position and in the same play state; the source is connected
    // again, so that its tap and decoder suit the new stream's format.
    bool SelectStream(int index);
    TAudioSource* Source() const { return source_; }
    bool Connected() const { return connected_; }
    TGrapheMan* Graph() const { return graph_; }
    TAudioStatus Status() const { return status_; }
    TFilterPtr Renderer() const { return renderer_; }
    TDecoderMan& Decoders() { return *decoders_; }
    QList<TFilterRecPtr>& Candidates() { return decoders_->Candidates; }
    TDecoderLinks& RememberedDecoders() { return remembered_; }

    // --- Volume ---
    int Volume() const { return volume_; }
    bool Muted() const { return muted_; }
    void SetVolume(int volume);
    void ApplyVolume();
    // The volume, first read back from the graph when it plays unmuted.
    int GetVolume();
    void IncVolume();
    void DecVolume();
    void Mute(bool muted);

    void NextDecoder();
    void ResetDecoderCycle();
    void SetStatus(TAudioStatus status);

    // The actions, then the remembered decoders in "AudioDecoders".
    bool LoadFromPrefs(TBorvelPreferences* prefs) override;
    bool SaveToPrefs(TBorvelPreferences* prefs) override;

    void WndProc(TBVMessage& message) override;

    // --- Actions (none when missing) ---
    QPointer<TCheckAction> caMute;
    QPointer<TNopeAction> naNextDecoderAudio;
    QPointer<TNopeAction> naIncVolume;
    QPointer<TNopeAction> naDecVolume;
    QPointer<TIntegerAction> iaVolume;

    void CreateActions() override;
    void FindActions() override;
    void InitActions() override;
    void BindActions() override;

private:
    static const TActionTable<TAudioMan>& ActionTable();
    bool TryConnect(TAudioSource* source);
    void ShowVolume();

    std::unique_ptr<TDecoderMan> decoders_;
    TDecoderLinks remembered_;
    TFilterPtr renderer_;
    QPointer<TGrapheMan> graph_;
    TAudioSource* source_ = nullptr;
    bool connected_ = false;
    int volume_ = 5000;
    bool muted_ = false;
    TAudioStatus status_ = asNoAudio;
    QPointer<TTextGauge> gauge_;
    QPointer<QSlider> slider_;
    QPointer<QLabel> image_;
    QList<QIcon> images_;
};
