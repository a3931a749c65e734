/*
 * Implements filter records and the process-wide list of live records. Create builds each record
 * through the private constructor and lists it under a mutex as a raw address paired with a weak
 * pointer. The destructor unlists it by that address, so All and Find hand out only records that
 * can still be locked. CreateFilter caches the filter it makes in Instance, and later calls return
 * that same filter until Release.
 */
#include "media/FilterRec.h"

#include "media/GrapheMan.h"
#include "media/PrivateFactory.h"
#include "platform/FilterGraph.h"

#include <algorithm>
#include <mutex>

namespace {

struct TRecList {
    std::mutex Mutex;
    // The raw address is kept beside the weak pointer because the weak pointer has already expired
    // when the destructor asks for removal, so only the address can still be matched.
    std::vector<std::pair<const TFilterRec*, std::weak_ptr<TFilterRec>>> Entries;
};

TRecList& Recs()
{
    static TRecList* list = new TRecList;  // outlives every static record
    return *list;
}

}  // namespace

TFilterRec::TFilterRec(const QString& classId, const QString& name, int kind)
    : ClassId(classId), Name(name), Kind(kind)
{
}

TFilterRec::~TFilterRec()
{
    // The record is found by address here because its weak pointer no longer locks.
    TFilterRecs::Remove(this);
}

TFilterRecPtr TFilterRec::Create(const QString& classId, const QString& name, int kind)
{
    TFilterRecPtr rec(new TFilterRec(classId, name, kind));
    TFilterRecs::Add(rec);
    return rec;
}

TFilterRecPtr TFilterRec::ForInstance(const QString& classId, const QString& name, const TFilterPtr& instance)
{
    TFilterRecPtr rec = Create(classId, name, fkInstance);
    rec->Instance = instance;
    return rec;
}

TFilterPtr TFilterRec::CreateFilter(IGraphPlatform& platform)
{
    // A cached filter, or a kind 2 record's given instance, is returned without making another.
    if (Instance)
        return Instance;
    switch (Kind) {
    case fkRegistered:
        // The null identifier makes nothing, so Instance stays null.
        if (!ClassId.isEmpty())
            Instance = platform.CreateFilter(ClassId);
        break;
    case fkPrivate:
        if (TPrivateFactory* factory = TPrivateFactories::Instance().Find(ClassId))
            Instance = factory->CreateInstance();
        break;
    default:
        break;
    }
    return Instance;
}

void TFilterRec::Release()
{
    if (Kind != fkInstance)
        Instance.reset();
}

bool TFilterRec::SetInstance(const TFilterPtr& filter)
{
    if (Kind != fkInstance)
        return false;
    Instance = filter;
    return true;
}

// ------------------------------------------------------------ TFilterRecs

void TFilterRecs::Add(const TFilterRecPtr& rec)
{
    TRecList& l = Recs();
    std::lock_guard lock(l.Mutex);
    l.Entries.emplace_back(rec.get(), rec);
}

void TFilterRecs::Remove(const TFilterRec* rec)
{
    TRecList& l = Recs();
    std::lock_guard lock(l.Mutex);
    l.Entries.erase(std::remove_if(l.Entries.begin(), l.Entries.end(), [rec](const auto& e) { return e.first == rec; }),
                    l.Entries.end());
}

std::vector<TFilterRecPtr> TFilterRecs::All()
{
    TRecList& l = Recs();
    std::lock_guard lock(l.Mutex);
    std::vector<TFilterRecPtr> all;
    for (const auto& e : l.Entries)
        if (TFilterRecPtr r = e.second.lock())
            all.push_back(r);
    return all;
}

TFilterRecPtr TFilterRecs::Find(const QString& name)
{
    TRecList& l = Recs();
    std::lock_guard lock(l.Mutex);
    // Walks newest first, so the most recently created of several same-named records wins.
    for (auto it = l.Entries.rbegin(); it != l.Entries.rend(); ++it)
        if (TFilterRecPtr r = it->second.lock(); r && r->Name == name)
            return r;
    return {};
}

int TFilterRecs::Count()
{
    // Counts only records that still lock, from a snapshot taken under the mutex.
    return int(All().size());
}
