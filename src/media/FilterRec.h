#pragma once
// Filter records: a filter to create (class identifier, name, kind) and its
// cached instance.
//
// The class identifier of a filter is the GStreamer element factory name
// ("avdec_h264", "dvdec", "subtitleoverlay" ...); an empty identifier is the
// null identifier (no filter). Kinds:
//   0  a registered factory, created by the graph platform;
//   1  a private factory, created through the private factory registered for
//      the identifier (a plugin library of a private pack, PrivateFactory.h);
//   2  a given element instance of ours (a tap), never created.
// The record's name is also the filter's name in a graph.
//
// Records are shared (TFilterRecPtr); every record made through Create()
// is listed, while it lives, in the process-wide TFilterRecs.
#include "platform/FilterGraph.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class TGrapheMan;
class TFilterRec;
using TFilterRecPtr = std::shared_ptr<TFilterRec>;

enum TFilterKind : int {
    fkRegistered = 0,
    fkPrivate = 1,
    fkInstance = 2,
};

class TFilterRec {
public:
    // A new record, listed in TFilterRecs.
    static TFilterRecPtr Create(const QString& classId, const QString& name, int kind);
    // A kind-2 record holding `instance`.
    static TFilterRecPtr ForInstance(const QString& classId, const QString& name, const TFilterPtr& instance);

    ~TFilterRec();
    TFilterRec(const TFilterRec&) = delete;
    TFilterRec& operator=(const TFilterRec&) = delete;

    const QString ClassId;
    const QString Name;
    const int Kind;
    // The created filter, kept until Release().
    TFilterPtr Instance;
    // The graph manager the filter was last added to.
    QPointer<TGrapheMan> Graph;

    bool IsNull() const { return ClassId.isEmpty(); }

    // Instance, created first when missing: kind 0 by `platform`, kind 1 by
    // the private factory registered for ClassId (none, or a failing
    // creation, gives null), kind 2 never.
    TFilterPtr CreateFilter(IGraphPlatform& platform);
    // Kinds 0 and 1 forget Instance; kind 2 keeps it.
    void Release();
    // Kind 2 only: Instance := filter. False for the other kinds.
    bool SetInstance(const TFilterPtr& filter);

    // Same identifier and same name.
    bool SameAs(const TFilterRec& other) const { return ClassId == other.ClassId && Name == other.Name; }

private:
    TFilterRec(const QString& classId, const QString& name, int kind);
};

// The process-wide list of the records alive.
class TFilterRecs {
public:
    // Live records, oldest first.
    static std::vector<TFilterRecPtr> All();
    // The most recent live record named `name` (case-sensitive), or null.
    static TFilterRecPtr Find(const QString& name);
    static int Count();

private:
    friend class TFilterRec;
    static void Add(const TFilterRecPtr& rec);
    static void Remove(const TFilterRec* rec);
};
