#pragma once
// The decoder manager: joins a source's tap to its renderer through a
// decoder, and steps to the next decoder on demand.
//
// Order of the attempts: the decoder remembered for the stream type, then the
// candidates in order, then automatic connection (decoders whose input takes
// the stream, best rank first) refusing the excluded decoders. What worked
// is remembered per stream type. After the decoder, up to three extra
// filters are inserted before the renderer (Extra1, Extra2, Extra3), each
// skipped when it is the decoder itself.
//
// Phase 0 is the initial state; phase 1 tries the remembered decoder and
// the candidates (Index = next candidate); phase 2 connects automatically.
// Phase and index persist across connections until ResetCycle (a new file)
// or the restart inside NextDecoder, so that a reconnection of the same file
// continues the cycle. Successive NextDecoder calls walk through the
// remembered decoder, each candidate, then every decoder automatic
// connection offers (each time excluding the one just used), then start over.
//
// User-interface thread only.
#include "media/DecoderLink.h"
#include "media/FilterRec.h"
#include "media/GrapheMan.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class TBorvelPreferences;

class TDecoderMan : public QObject {
    Q_OBJECT
public:
    // Attempts at other names ("Name_1", "Name_2" ...) when the graph keeps a
    // filter's name for itself.
    static constexpr int kMaxRenames = 100;
    // Longest name given to a record made for an automatically chosen decoder.
    static constexpr int kMaxAutoName = 128;

    explicit TDecoderMan(QObject* owner = nullptr);
    ~TDecoderMan() override;

    // Sets the excluded and remembered link lists and the no-decoder record
    // (Current becomes it). The lists must outlive the manager.
    void Init(TDecoderLinks* excluded, TDecoderLinks* remembered, const TFilterRecPtr& noDecoder);
    // The graph manager to work in (null: none).
    void SetGraph(TGrapheMan* graph);

    // Joins the second pin of `upstream` to the first pin of `downstream`
    // through a decoder (see the class comment). False when every attempt
    // failed.
    bool ConnectThroughDecoder(const TFilterPtr& upstream, const TFilterPtr& downstream);
    // Stops the graph, removes the decoder, connects through the next one and
    // restores the state (play when it was playing, else pause). False
    // without a graph or a connection, or when no decoder connects at all.
    bool NextDecoder();
    // Removes everything between the two ends and the decoder; Current
    // becomes the no-decoder record. A decoder the graph refuses to remove
    // stays Current and is connected again between the two ends (false).
    bool RemoveDecoder();
    // Back to phase 0 with no excluded identifiers (a new file).
    void ResetCycle();

    // Remembered links in the preferences, inside the section the caller
    // opened (see DecoderLink.h).
    static void LoadLinks(TDecoderLinks& links, TBorvelPreferences& prefs);
    static void SaveLinks(const TDecoderLinks& links, TBorvelPreferences& prefs);

    // The automatic connection's chooser: false for an excluded factory.
    bool SelectedFilter(const QString& factoryName) const;
    TFilterChooser Chooser() const;

    // The subtitle renderer: the filter of Extra2 (the subtitle filter's
    // place) while it is in the graph, else null.
    TFilterPtr SubtitleRenderer() const;

    TDecoderLinks* Excluded = nullptr;
    TDecoderLinks* Remembered = nullptr;
    TFilterRecPtr NoDecoder;

    QPointer<TGrapheMan> Graph;

    TFilterPtr Upstream;
    TFilterPtr Downstream;
    std::vector<TPinPtr> UpstreamPins;
    std::vector<TPinPtr> DownstreamPins;
    // Stream type at the upstream filter's first pin.
    TMediaKey Key;

    QList<TFilterRecPtr> Candidates;
    TFilterRecPtr RememberedDecoder;
    TFilterRecPtr Current;
    TFilterRecPtr Extra1;
    TFilterRecPtr Extra2;
    TFilterRecPtr Extra3;

    int Phase = 0;
    int Index = 0;
    // Class identifiers automatic connection must not use.
    QStringList ExcludedIds;

private:
    IFilterGraph* FilterGraph() const;
    TPinPtr UpstreamOut() const;
    TPinPtr DownstreamIn() const;
    bool TryDecoder(const TFilterRecPtr& record);
    bool AfterDecoder(const TFilterRecPtr& record);
    bool InsertExtra(const TFilterRecPtr& extra);
    // Puts `filter` (in the graph) into the connection arriving at the
    // downstream filter's first pin.
    bool InsertBeforeDownstream(IFilterGraph& g, const TFilterPtr& filter);
    void ScanExcluded();
    void Exclude(const QString& classId);
    // Adds `filter` under `name`, then "name_1", "name_2" ... while the
    // graph answers with another name; true once added under a requested name.
    bool AddUnderName(const TFilterPtr& filter, const QString& name);
    void Forget(const TFilterRecPtr& record);
    // After a decoder the extras refused: Current := NoDecoder and the link
    // of Key back to `before` (removed when null).
    void Unremember(const TFilterRecPtr& before);
};
