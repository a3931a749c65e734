#pragma once
// Caps and element helpers of the GStreamer graph layer: owning references,
// caps text, the intermediate elements a direct connection needs, and the
// decoders and splitters that automatic connection may try.
#include <gst/gst.h>

#include <QString>
#include <QStringList>

#include <utility>

// Owning reference to caps (copy = new reference).
class TCapsRef {
public:
    TCapsRef() = default;
    // Takes ownership of one reference.
    static TCapsRef Adopt(GstCaps* caps)
    {
        TCapsRef r;
        r.caps_ = caps;
        return r;
    }
    static TCapsRef Share(const GstCaps* caps)
    {
        return Adopt(caps ? gst_caps_ref(const_cast<GstCaps*>(caps)) : nullptr);
    }
    TCapsRef(const TCapsRef& o) : caps_(o.caps_ ? gst_caps_ref(o.caps_) : nullptr) {}
    TCapsRef(TCapsRef&& o) noexcept : caps_(std::exchange(o.caps_, nullptr)) {}
    TCapsRef& operator=(TCapsRef o) noexcept
    {
        std::swap(caps_, o.caps_);
        return *this;
    }
    ~TCapsRef()
    {
        if (caps_)
            gst_caps_unref(caps_);
    }
    GstCaps* get() const { return caps_; }
    explicit operator bool() const { return caps_ != nullptr; }
    // Null, empty or ANY.
    bool Unknown() const { return !caps_ || gst_caps_is_empty(caps_) || gst_caps_is_any(caps_); }
    QString Text() const;

private:
    GstCaps* caps_ = nullptr;
};

// Owning reference to a GstObject (element, pad, bus ...).
template <class T>
class TObjRef {
public:
    TObjRef() = default;
    static TObjRef Adopt(T* p)
    {
        TObjRef r;
        r.p_ = p;
        return r;
    }
    static TObjRef Share(T* p) { return Adopt(p ? static_cast<T*>(gst_object_ref(p)) : nullptr); }
    TObjRef(const TObjRef& o) : p_(o.p_ ? static_cast<T*>(gst_object_ref(o.p_)) : nullptr) {}
    TObjRef(TObjRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TObjRef& operator=(TObjRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TObjRef()
    {
        if (p_)
            gst_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

QString CapsText(const GstCaps* caps);

// The elements to place between an output offering `outCaps` and the input
// pad `inPad` so that they connect: none when the input takes the format as
// it is; a parser for a compressed stream the input takes only once parsed;
// a converter for raw video or audio in another layout. `afterSplitter`
// (the output is a splitter's) puts a queue first, so that each stream of a
// splitter streams on its own thread. False when they cannot connect.
bool PlanAdapters(const GstCaps* outCaps, GstPad* inPad, bool afterSplitter, QStringList& adapters, QString* why);

// Registered decoders and splitters (rank marginal or better) whose input
// accepts `caps`, best rank first. Parsers and converters are not listed:
// direct connections place them where needed.
QStringList CandidateFactories(const GstCaps* caps);

// Registered parsers (rank marginal or better) whose input accepts `caps`,
// best rank first: what frames an elementary stream read from a file.
QStringList ParserFactories(const GstCaps* caps);
// True when the element is a parser (its class says so; automatic
// splitting bins are not).
bool IsParserElement(GstElement* element);

// A decoder of pictures ("Codec/Decoder/Video").
bool IsVideoDecoderElement(GstElement* element);

// Long name of a factory, or the name itself.
QString FactoryLongName(const QString& factoryName);

// True when the element can add output pads while it runs (splitters).
bool HasDynamicOutputs(GstElement* element);
// True when the element has no input pads and no input templates.
bool IsSourceElement(GstElement* element);

// A new element of the same kind as `element`, with the same property values
// (readable and writable ones that differ from their defaults).
GstElement* CopyElement(GstElement* element);
