/*
 * Keeps ordered lists that link stream types to decoder records. It converts identifiers to and
 * from text and stores the lists as numbered preference sub-sections. It also builds, on first
 * use, the process-wide default records and exclusion lists. A TDecoderLinks is a plain list
 * searched from the front, and Set keeps its keys unique by replacing an existing match. Saving
 * writes one sub-section per savable link and empties stale numbered ones. Loading passes every
 * readable sub-section of the current section through Set.
 */
#include "media/DecoderLink.h"

#include "prefs/BorvelPreferences.h"
#include "prefs/PreferencesMan.h"

#include <QRegularExpression>
#include <QUuid>

// ----------------------------------------------------------- TDecoderLinks

int TDecoderLinks::Find(const TMediaKey& key) const
{
    // Linear scan comparing all three identifiers; the first match wins.
    for (int i = 0; i < int(links_.size()); ++i)
        if (links_[i].Key == key)
            return i;
    return -1;
}

void TDecoderLinks::Set(const TMediaKey& key, const TFilterRecPtr& record)
{
    const int i = Find(key);
    // Updating in place keeps the link's position, which matters because saving numbers
    // sub-sections by position.
    if (i >= 0)
        links_[i].Record = record;
    else
        links_.append({key, record});
}

bool TDecoderLinks::Remove(const TMediaKey& key)
{
    const int i = Find(key);
    if (i < 0)
        return false;
    links_.removeAt(i);
    return true;
}

TFilterRecPtr TDecoderLinks::Lookup(const TMediaKey& key) const
{
    const int i = Find(key);
    // A missing key gives an empty pointer, which the decoder manager's Unremember treats as
    // "nothing was remembered".
    return i < 0 ? TFilterRecPtr{} : links_[i].Record;
}

// -------------------------------------------------------- identifier text

QString GuidText(const TGuid& guid)
{
    return guid.ToString();
}

bool GuidFromText(const QString& text, TGuid& guid)
{
    // The strict 8-4-4-4-12 hex form, with or without one pair of braces, is checked first so
    // malformed text returns false instead of being parsed.
    static const QRegularExpression form(QStringLiteral(
        "^(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"
        "|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})$"));
    // Surrounding whitespace is ignored, so a padded identifier still parses.
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return false;
    const QUuid u = QUuid::fromString(t);
    guid.Data1 = u.data1;
    guid.Data2 = u.data2;
    guid.Data3 = u.data3;
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = u.data4[i];
    return true;
}

// -------------------------------------------------------------- preferences

namespace {

const QString kSubPrefix = QStringLiteral("dc");
const QString kMajor = QStringLiteral("majortype");
const QString kSub = QStringLiteral("subtype");
const QString kFormat = QStringLiteral("formattype");
const QString kDecoder = QStringLiteral("decoderguid");
const QString kName = QStringLiteral("name");
const QString kPrivate = QStringLiteral("Private");

bool IsLinkSection(const QString& name)
{
    // Only "dc" (any case) followed by text that parses as an unsigned number qualifies: "dc3" and
    // "DC12" match, "dc" and "dcx" do not.
    if (!name.startsWith(kSubPrefix, Qt::CaseInsensitive) || name.size() == kSubPrefix.size())
        return false;
    bool ok = false;
    name.mid(kSubPrefix.size()).toUInt(&ok);
    return ok;
}

// Deletes every value of the sub-section `name` of the current section.
void EmptySection(TPreferencesMan& store, const QString& name)
{
    if (!store.OpenSection(name, false))
        return;
    QStringList values;
    store.ListValues(values);
    for (const QString& v : values)
        store.DeleteValue(v);
    store.CloseSection();
}

}  // namespace

void SaveDecoderLinks(const TDecoderLinks& links, TBorvelPreferences& prefs)
{
    TPreferencesMan* store = prefs.Store();
    // Nothing is saved without a store or when the preferences mode is spNone.
    if (!store || prefs.Mode() == spNone)
        return;
    QStringList written;
    const QList<TDecoderLink>& list = links.Links();
    for (int i = 0; i < int(list.size()); ++i) {
        const TDecoderLink& link = list[i];
        // Skipped links still advance i, so numbers can have gaps: with only links 0 and 2
        // savable, "dc0" and "dc2" are written.
        if (!link.Record || link.Record->Kind == fkInstance)
            continue;
        const QString section = kSubPrefix + QString::number(i);
        // A sub-section that cannot be opened is not added to written, so the cleanup below
        // empties it.
        if (!prefs.OpenSection(section))
            continue;
        written << section;
        prefs.WriteString(kMajor, GuidText(link.Key.MajorType));
        prefs.WriteString(kSub, GuidText(link.Key.SubType));
        prefs.WriteString(kFormat, GuidText(link.Key.FormatType));
        prefs.WriteString(kDecoder, link.Record->ClassId);
        prefs.WriteString(kName, link.Record->Name);
        // Only the private kind is stored; loading maps false to fkRegistered, so every other
        // saved kind comes back as registered.
        prefs.WriteBool(kPrivate, link.Record->Kind == fkPrivate);
        prefs.CloseSection();
    }
    // Entries of an earlier, longer list would come back at the next load.
    QStringList existing;
    // The comparison is case-insensitive like IsLinkSection, so a stored "DC1" counts as the
    // written "dc1".
    if (store->ListSections(existing))
        for (const QString& s : existing)
            if (IsLinkSection(s) && !written.contains(s, Qt::CaseInsensitive))
                EmptySection(*store, s);
}

void LoadDecoderLinks(TDecoderLinks& links, TBorvelPreferences& prefs)
{
    TPreferencesMan* store = prefs.Store();
    if (!store || prefs.Mode() == spNone)
        return;
    QStringList sections;
    if (!store->ListSections(sections))
        return;
    // Every sub-section is tried, not only "dc" ones; any missing one of the five strings makes it
    // unreadable.
    for (const QString& s : sections) {
        if (!store->OpenSection(s, false))
            continue;
        QString major, sub, format, classId, name;
        bool priv = false;
        const bool read = store->ReadString(kMajor, major) && store->ReadString(kSub, sub)
            && store->ReadString(kFormat, format) && store->ReadString(kDecoder, classId)
            && store->ReadString(kName, name);
        // A missing "Private" value counts as registered.
        if (read && !store->ReadBool(kPrivate, priv))
            priv = false;
        // Closed before parsing, so every path below leaves the store in the outer section.
        store->CloseSection();
        TMediaKey key;
        if (!read || !GuidFromText(major, key.MajorType) || !GuidFromText(sub, key.SubType)
            || !GuidFromText(format, key.FormatType))
            continue;
        // Because Set replaces matches, a key found in two sub-sections keeps the record of the
        // one listed later, and links already in the list are kept or overwritten rather than
        // cleared.
        links.Set(key, TFilterRec::Create(classId, name, priv ? fkPrivate : fkRegistered));
    }
}

// False only when the named section cannot be opened; the inner save or load reports nothing.
bool SaveDecoderLinks(const TDecoderLinks& links, TBorvelPreferences& prefs, const QString& section)
{
    if (!prefs.OpenSection(section))
        return false;
    SaveDecoderLinks(links, prefs);
    prefs.CloseSection();
    return true;
}

bool LoadDecoderLinks(TDecoderLinks& links, TBorvelPreferences& prefs, const QString& section)
{
    if (!prefs.OpenSection(section))
        return false;
    LoadDecoderLinks(links, prefs);
    prefs.CloseSection();
    return true;
}

// -------------------------------------------------------- process-wide set

namespace DecoderDefaults {

namespace {

struct TDefaults {
    TFilterRecPtr VideoNoDecoder = TFilterRec::Create(QString(), QStringLiteral("Aucun décodeur Video"), fkRegistered);
    TFilterRecPtr AudioNoDecoder = TFilterRec::Create(QString(), QStringLiteral("Aucun décodeur Audio"), fkRegistered);
    TFilterRecPtr SubtitleFilter = TFilterRec::Create(kSubtitleFilterId, QStringLiteral("VS Filter"), fkRegistered);
    TDecoderLinks RememberedVideo;
    TDecoderLinks RememberedAudio;
    TDecoderLinks ExcludedVideo;
    TDecoderLinks ExcludedAudio;

    TDefaults()
    {
        const TFilterRecPtr dtvVideo =
            TFilterRec::Create(kExcludedVideoDecoderId, QStringLiteral("Microsoft DTV-DVD Video Decoder"), fkRegistered);
        // Each subtype gets its own key with a null format type, which ScanExcluded treats as
        // matching every format.
        const TGuid subtypes[] = {
            MEDIASUBTYPE_H264,
            TGuid::FromFourCC(MakeFourCC('h', '2', '6', '4')),
            TGuid{0x8D2D71CB, 0x243F, 0x45E3, {0xB2, 0xD8, 0x5F, 0xD7, 0x96, 0x7E, 0xC0, 0x9B}},
            TGuid::FromFourCC(MakeFourCC('A', 'V', 'C', '1')),
            MEDIASUBTYPE_AVC1,
        };
        for (const TGuid& sub : subtypes)
            ExcludedVideo.Set({MEDIATYPE_Video, sub, TGuid{}}, dtvVideo);
        ExcludedAudio.Set({MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, TGuid{}},
                          TFilterRec::Create(kExcludedAudioDecoderId, QStringLiteral("Microsoft DTV-DVD Audio Decoder"),
                                             fkRegistered));
    }
};

TDefaults& Defaults()
{
    // Built on the first call, with thread-safe static initialisation, and never deleted, so the
    // references returned below stay valid until the process ends.
    static TDefaults* d = new TDefaults;  // lives until exit
    return *d;
}

}  // namespace

const TFilterRecPtr& VideoNoDecoder() { return Defaults().VideoNoDecoder; }
const TFilterRecPtr& AudioNoDecoder() { return Defaults().AudioNoDecoder; }
TDecoderLinks& RememberedVideo() { return Defaults().RememberedVideo; }
TDecoderLinks& RememberedAudio() { return Defaults().RememberedAudio; }
TDecoderLinks& ExcludedVideo() { return Defaults().ExcludedVideo; }
TDecoderLinks& ExcludedAudio() { return Defaults().ExcludedAudio; }
const TFilterRecPtr& SubtitleFilter() { return Defaults().SubtitleFilter; }

}  // namespace DecoderDefaults
