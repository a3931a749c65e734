#pragma once
// Stream types and the decoders linked to them: the decoders remembered per
// stream type (kept in the preferences) and the decoders excluded from
// automatic connection.
#include "base/MediaType.h"
#include "media/FilterRec.h"

#include <QList>
#include <QString>

class TBorvelPreferences;

// A stream type: major type, subtype and format type of a media type.
struct TMediaKey {
    TGuid MajorType;
    TGuid SubType;
    TGuid FormatType;

    static TMediaKey From(const TMediaType& mt) { return {mt.majortype, mt.subtype, mt.formattype}; }
    bool operator==(const TMediaKey&) const = default;
};

struct TDecoderLink {
    TMediaKey Key;
    TFilterRecPtr Record;
};

class TDecoderLinks {
public:
    // The first link whose three identifiers all equal the key's; -1 when none.
    int Find(const TMediaKey& key) const;
    // Replaces the record of the matching link, or appends a new link.
    void Set(const TMediaKey& key, const TFilterRecPtr& record);
    // Removes the first matching link; false when there was none.
    bool Remove(const TMediaKey& key);
    // The record linked to `key`, or null.
    TFilterRecPtr Lookup(const TMediaKey& key) const;

    const QList<TDecoderLink>& Links() const { return links_; }
    int Count() const { return int(links_.size()); }
    void Clear() { links_.clear(); }

private:
    QList<TDecoderLink> links_;
};

// Text form of an identifier, with braces: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
QString GuidText(const TGuid& guid);
// Reads the text form (braces optional, any case); false when it is none.
bool GuidFromText(const QString& text, TGuid& guid);

// Remembered links in the preferences, inside the section the caller opened:
// one sub-section "dc<i>" per link at position i whose record is not of kind
// 2, holding "majortype", "subtype", "formattype" (identifier texts),
// "decoderguid" (the class identifier), "name" and "Private" (kind 1).
// Saving also empties the "dc" sub-sections it did not write, so that a link
// removed since the last save does not come back. Loading Sets a link for
// every readable sub-section; one that cannot be read is skipped.
void SaveDecoderLinks(const TDecoderLinks& links, TBorvelPreferences& prefs);
void LoadDecoderLinks(TDecoderLinks& links, TBorvelPreferences& prefs);
// The same inside the sub-section `section` of the current section.
bool SaveDecoderLinks(const TDecoderLinks& links, TBorvelPreferences& prefs, const QString& section);
bool LoadDecoderLinks(TDecoderLinks& links, TBorvelPreferences& prefs, const QString& section);

// Sections of the remembered decoders.
inline const QString kVideoDecodersSection = QStringLiteral("VideoDecoders");
inline const QString kAudioDecodersSection = QStringLiteral("AudioDecoders");

// The process-wide records and links, made on first use.
namespace DecoderDefaults {
// "Aucun décodeur Video" / "Aucun décodeur Audio": null identifier, kind 0.
const TFilterRecPtr& VideoNoDecoder();
const TFilterRecPtr& AudioNoDecoder();
// Remembered decoders (empty until loaded from "VideoDecoders" / "AudioDecoders").
TDecoderLinks& RememberedVideo();
TDecoderLinks& RememberedAudio();
// Decoders automatic connection must not use: for H.264 video (subtypes
// "H264", "h264", {8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}, "AVC1", "avc1"),
// "Microsoft DTV-DVD Video Decoder" = openh264dec, which decodes the
// constrained baseline profile only; for AC-3 audio, "Microsoft DTV-DVD Audio
// Decoder" = a52dec, the older liba52 decoder ranked first by the system, so
// that the libav decoder is used.
TDecoderLinks& ExcludedVideo();
TDecoderLinks& ExcludedAudio();
// The registered subtitle filter "VS Filter" (subtitleoverlay), kind 0.
const TFilterRecPtr& SubtitleFilter();
}  // namespace DecoderDefaults

// Factory names of the decoders excluded by default and of the subtitle filter.
inline const QString kExcludedVideoDecoderId = QStringLiteral("openh264dec");
inline const QString kExcludedAudioDecoderId = QStringLiteral("a52dec");
inline const QString kSubtitleFilterId = QStringLiteral("subtitleoverlay");
