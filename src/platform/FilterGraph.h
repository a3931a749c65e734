#pragma once
// The graph layer: filters, pins and connections, and the operations the media
// managers perform on a graph (build it, run it, seek it, select streams).
//
// The managers are written once against these interfaces. TPipelineGraph
// realises them on a GStreamer pipeline; tests/support/FakeGraph implements
// them with scripted filters for logic tests.
//
// Model
//  - A filter is made from a factory name (its class identifier: "filesrc",
//    "avidemux", "avdec_h264" ...) or is an element instance of ours (a tap).
//    A filter exists on its own and may be added to one graph at a time; it
//    may move from a throw-away probing graph to the program's graph.
//  - Pins are listed inputs first, then outputs. Each has a direction, the
//    major type of the format it carries (video, audio, subtitle, interleaved
//    DV or byte stream, see media/MediaType.h) and a category (none; the
//    capture category is never used by file filters).
//  - Output pins of splitters appear when their input is connected (or, for
//    an automatic source, when a file is loaded): the graph examines the
//    stream once, with a bounded wait, and lists what it found.
//  - A connection joins an output pin to an input pin. Its media type is the
//    format flowing through it.
//
// Threads: every call is made on the user-interface thread. Completion and
// errors are reported on that thread through the callbacks below.
//
// Changes of topology (add, remove, connect, disconnect, stream selection)
// are meant to be made while the graph is stopped.
#include "base/MediaTime.h"
#include "base/MediaType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IFilter;
class IPin;
class IFilterGraph;
class IStreamSelect;
class IGraphPlatform;

using TFilterPtr = std::shared_ptr<IFilter>;
using TPinPtr = std::shared_ptr<IPin>;

enum class TPinDirection { Input, Output };

// Pin category of capture devices; file filters have pins without category
// (the null identifier), so a search with this category finds nothing.
inline constexpr TGuid PIN_CATEGORY_CAPTURE{0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

class IPin {
public:
    virtual ~IPin() = default;

    virtual QString Name() const = 0;
    virtual TPinDirection Direction() const = 0;
    // The filter the pin belongs to; null once the pin was withdrawn (a
    // splitter's output pins are withdrawn when its input is disconnected).
    virtual TFilterPtr Filter() const = 0;
    virtual bool Withdrawn() const = 0;
    // Major type of the format the pin offers (outputs) or accepts (inputs,
    // null when it accepts anything).
    virtual TGuid MajorType() const = 0;
    virtual TGuid Category() const = 0;
    // The format offered by an output pin (for an input pin, what it
    // accepts, when that is a single type). False when unknown.
    virtual bool MediaType(TMediaType& out) const = 0;
    // The same format as text (GStreamer caps syntax), for messages and tests.
    virtual QString FormatText() const = 0;
};

class IFilter {
public:
    virtual ~IFilter() = default;

    // Name in the graph that holds the filter (the last one given).
    virtual QString Name() const = 0;
    // Class identifier: the factory the filter was made from.
    virtual QString FactoryName() const = 0;
    // Human-readable name of the factory ("libav H.264 / AVC ... decoder").
    virtual QString LongName() const = 0;
    // Inputs first, then outputs, each in the filter's own order.
    virtual std::vector<TPinPtr> Pins() const = 0;
    // The graph holding the filter, or null.
    virtual IFilterGraph* Graph() const = 0;
};

// One selectable stream of a filter that offers stream selection.
struct TStreamInfo {
    TGuid MajorType;
    TMediaType Type;        // its format (major type only when unknown)
    QString FormatText;     // the format as GStreamer caps text
    QString Name;           // e.g. "Audio #2 - MPEG-4 AAC (fre)"
    QString Language;       // ISO 639 code from the stream's tags, or empty
    int Group = 0;          // streams of one group exclude each other
    bool Enabled = false;   // this stream feeds the filter's pin of its kind
};

// Stream selection: which of a splitter's streams feeds its single output pin
// of each kind. Enabling a stream disables the others of its group; the new
// stream flows from the next start of the graph (select while stopped).
class IStreamSelect {
public:
    virtual ~IStreamSelect() = default;
    virtual int Count() const = 0;
    virtual bool Info(int index, TStreamInfo& out) const = 0;
    virtual bool Enable(int index) = 0;
};

// The subtitle file a subtitle renderer draws over the picture, in step with
// the picture's time line, in place of any stream at its subtitle input.
class ISubtitleFile {
public:
    virtual ~ISubtitleFile() = default;
    // The file drawn; empty when none.
    virtual QString FileName() const = 0;
    // True when `fileName` can be read and holds subtitles in a format the
    // renderer reads (SubRip, UTF-8 or Latin-1 text ...).
    virtual bool Accepts(const QString& fileName) const = 0;
    // Loads `fileName`, or unloads with an empty name. Made while the graph
    // is stopped and the subtitle input is unconnected. False, with nothing
    // changed, when the file is not accepted or the graph refuses it (see
    // LastError).
    virtual bool SetFileName(const QString& fileName) = 0;
};

enum class TAddFilterResult {
    Ok,       // added under the requested name
    Renamed,  // the name was taken: added under a unique variant of it
    Failed,   // not added
};

enum class TGraphState { Stopped, Paused, Running };

struct TGraphStateQuery {
    TGraphState State = TGraphState::Stopped;  // the state reached or being reached
    bool Intermediate = false;                 // still in transition when the time-out ran out
    bool Failed = false;                       // the transition failed (see LastError)
};

// Seek options; Flush is implied.
enum TSeekFlags : unsigned {
    SeekDefault = 0,      // the framework's choice: exact where the splitter can
    SeekAccurate = 1,     // decode from the previous key frame and land exactly
    SeekKeyUnit = 2,      // land on a key frame
    SeekSnapBefore = 4,   // with SeekKeyUnit: the key frame at or before
    SeekSnapAfter = 8,    // with SeekKeyUnit: the key frame at or after
};

// Consulted for every registered filter that automatic connection considers;
// returning false refuses it (the filter is skipped).
using TFilterChooser = std::function<bool(const QString& factoryName)>;

class IFilterGraph {
public:
    virtual ~IFilterGraph() = default;

    virtual IGraphPlatform& Platform() const = 0;
    // Text of the last failure (connection, file, state change, stream error).
    virtual QString LastError() const = 0;

    // --- Filters ---
    // Adds `filter` under `name`. When the name is taken the filter is added
    // under a unique variant ("<name> 0001") and the result is Renamed;
    // `finalName` receives the name used. A caller that wants a name of its
    // own removes the filter and adds it again under another name. Adding a
    // filter that is in a graph (this one or another) fails.
    virtual TAddFilterResult AddFilter(const TFilterPtr& filter, const QString& name, QString* finalName = nullptr) = 0;
    // Disconnects every pin of `filter` and removes it. True when removed.
    virtual bool RemoveFilter(const TFilterPtr& filter) = 0;
    virtual std::vector<TFilterPtr> Filters() const = 0;
    virtual TFilterPtr FindFilterByName(const QString& name) const = 0;
    // The file-source role: points a source filter at a file. False when the
    // filter is no file source, the file cannot be read, or (automatic
    // sources) its content cannot be split into streams.
    virtual bool LoadFile(const TFilterPtr& source, const QString& fileName) = 0;
    virtual bool IsFileSource(const TFilterPtr& filter) const = 0;

    // --- Connections ---
    // Joins `out` to `in` without intermediate filters. Fails when either is
    // connected, the formats do not fit, or (splitters) the stream cannot be
    // split; a failed attempt leaves both pins unconnected.
    virtual bool ConnectDirect(const TPinPtr& out, const TPinPtr& in) = 0;
    // Automatic connection: directly when possible, else through filters
    // already in the graph, else through registered decoders and splitters
    // whose input accepts the stream, best rank first, each offered to
    // `chooser` first. Filters tried in vain are removed again.
    virtual bool Connect(const TPinPtr& out, const TPinPtr& in, const TFilterChooser& chooser = {}) = 0;
    // Breaks the connection of `pin` (both ends). True when it was connected.
    virtual bool Disconnect(const TPinPtr& pin) = 0;
    virtual TPinPtr ConnectedTo(const TPinPtr& pin) const = 0;
    // Media type of the connection at `pin`; false when not connected.
    virtual bool ConnectionMediaType(const TPinPtr& pin, TMediaType& out) const = 0;
    virtual QString ConnectionFormatText(const TPinPtr& pin) const = 0;

    // Stream selection of `filter`, or null when it offers none. Valid while
    // the filter lives.
    virtual IStreamSelect* StreamSelect(const TFilterPtr& filter) = 0;
    // Subtitle file of `filter`, or null when it renders no subtitles (it
    // has no subtitle input). Valid while the filter lives. A filter removed
    // from the graph forgets its file.
    virtual ISubtitleFile* SubtitleFile(const TFilterPtr& filter)
    {
        (void)filter;
        return nullptr;
    }

    // --- Control ---
    // Requests the state; false when the request failed at once. The state
    // may be reached later: see GetState.
    virtual bool Run() = 0;
    virtual bool Pause() = 0;
    // Stops synchronously; the position is kept for the next start.
    virtual bool Stop() = 0;
    // Waits at most `timeoutMs` for a transition in progress.
    virtual TGraphStateQuery GetState(int timeoutMs) = 0;
    // With false the graph runs without clock synchronisation (as fast as
    // the filters allow). Takes effect at the next run.
    virtual void SetSynchronised(bool on) = 0;
    virtual bool Synchronised() const = 0;

    // --- Seeking (100-ns media time) ---
    // Seeks to `position`; when the graph is stopped, the position is taken
    // at the next start.
    virtual bool SetPosition(TMediaTime position, unsigned flags = SeekDefault) = 0;
    // True when an accurate seek (SeekAccurate) decodes from the key frame
    // at or before its position, whatever the splitter, and shows nothing
    // before that position: a frame-exact move then needs no seek further
    // back than its target.
    virtual bool AccurateSeeksLand() const { return false; }
    virtual bool GetPosition(TMediaTime& position) = 0;
    virtual bool GetDuration(TMediaTime& duration) = 0;
    // Playback rate (> 0); kept across seeks and stops.
    virtual bool SetRate(double rate) = 0;
    virtual double Rate() const = 0;

    // --- Sound ---
    // Volume of every sound renderer of the graph, 0 (silent) to 10 000
    // (full), on a perceptual scale; values outside are clamped. Kept for
    // renderers added later.
    virtual void SetVolume(int volume) = 0;
    virtual int Volume() const = 0;

    // --- Notifications (user-interface thread) ---
    // The stream ended (every renderer reached the end).
    std::function<void()> OnCompleted;
    // A filter reported an error while streaming.
    std::function<void(const QString& message)> OnError;
    // Damaged data was met at about `position`: a splitter or a decoder said
    // it cannot read it, or a splitter's streams stopped well before the
    // length it announced. Where the splitter can find its way again, the
    // graph goes on reading past the damage by itself; `message` says what
    // happened.
    std::function<void(TMediaTime position, const QString& message)> OnDamaged;
    // Called with true before an operation that waits for the streaming
    // threads (stop, seek, removing a filter), with false after it: a
    // streaming thread waiting for the user-interface thread must give up.
    std::function<void(bool begin)> OnStreamingInterrupt;

    // --- Helpers on top of the operations above ---

    // The `index`-th pin of `filter` with the given direction, category (null
    // = any category) and major type (null = any), optionally only among the
    // unconnected pins; null when there is none.
    TPinPtr FindPin(const TFilterPtr& filter, TPinDirection direction, const TGuid& category,
                    const TGuid& majorType, bool unconnectedOnly, int index) const
    {
        if (!filter)
            return {};
        int n = 0;
        for (const TPinPtr& pin : filter->Pins()) {
            if (pin->Direction() != direction)
                continue;
            if (!category.IsNull() && pin->Category() != category)
                continue;
            if (!majorType.IsNull() && pin->MajorType() != majorType)
                continue;
            if (unconnectedOnly && ConnectedTo(pin))
                continue;
            if (n++ == index)
                return pin;
        }
        return {};
    }
    // The `index`-th pin of `filter` in the order of Pins() (0 = first).
    static TPinPtr PinAt(const TFilterPtr& filter, int index)
    {
        if (!filter || index < 0)
            return {};
        const std::vector<TPinPtr> pins = filter->Pins();
        return index < int(pins.size()) ? pins[size_t(index)] : TPinPtr{};
    }
    // Automatic connection of `out` to the first unconnected input pin of
    // `sink` (rendering a stream into a given filter).
    bool Render(const TPinPtr& out, const TFilterPtr& sink, const TFilterChooser& chooser = {})
    {
        if (!sink)
            return false;
        for (const TPinPtr& pin : sink->Pins())
            if (pin->Direction() == TPinDirection::Input && !ConnectedTo(pin))
                return Connect(out, pin, chooser);
        return false;
    }
    // Polls GetState until the graph leaves its transition: at most `attempts`
    // polls of `pollMs`, calling `idle` (when set) and sleeping `sleepMs`
    // between them. Returns the last answer.
    TGraphStateQuery WaitForState(int attempts, int pollMs, int sleepMs, const std::function<void()>& idle = {});
};

// Makes filters and graphs of one implementation.
class IGraphPlatform {
public:
    virtual ~IGraphPlatform() = default;
    virtual std::unique_ptr<IFilterGraph> CreateGraph() = 0;
    // A filter of the registered factory `factoryName`; null when there is
    // no such factory or it cannot make one.
    virtual TFilterPtr CreateFilter(const QString& factoryName) = 0;
    // Makes the factories of a private plugin file available to CreateFilter.
    virtual bool LoadPluginFile(const QString& path, QString* error = nullptr) = 0;
    // True when the factory `factoryName` comes from the plugin file `path`
    // (a factory of the same name installed elsewhere does not count).
    virtual bool FactoryFromFile(const QString& factoryName, const QString& path, QString* error = nullptr) = 0;
};

// The platform of the running program (the media framework's realisation of
// this layer).
IGraphPlatform& GraphPlatform();

// Initialises the media framework for the program, leaving the command line
// alone (every argument is the program's), and makes the graph layer's own
// elements available. Call once at start, before any graph.
void InitMediaFramework();

// Loads the plugin of the common decoders on a thread of its own: mapping
// its libraries takes tens of milliseconds, which then overlap what the
// program does meanwhile (its start, the examination of the first file)
// instead of delaying the first decoder plugged. Destroying the object waits
// for the loading to end. Call after InitMediaFramework.
class TDecoderPreload {
public:
    TDecoderPreload();
    ~TDecoderPreload();
    TDecoderPreload(const TDecoderPreload&) = delete;
    TDecoderPreload& operator=(const TDecoderPreload&) = delete;

private:
    struct TThread;
    std::unique_ptr<TThread> thread_;
};
