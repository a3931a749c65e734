#pragma once
// Private factories: element factories taken from plugin libraries of the
// private packs (a folder of the program's own), loaded into this process
// only and never installed system-wide.
//
// A TPrivateFactory stands for one class identifier (element factory name)
// of one plugin file. Loading the file makes the plugin's factories known to
// the process; the factory is usable when the file loaded and offers that
// identifier. Any failure leaves it empty: CreateInstance then gives null.
// Plugins stay loaded until exit (GStreamer cannot unload them).
//
// TPrivateFactories is the process-wide list: Register appends, Find looks
// from the most recently registered to the oldest.
#include "platform/FilterGraph.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class TPrivateFactory {
public:
    // Loads `path` with `platform` and checks that it offers `classId`.
    TPrivateFactory(const QString& classId, const QString& path, IGraphPlatform& platform);

    const QString ClassId;
    const QString Path;

    // The file loaded and offers ClassId.
    bool Loaded() const { return loaded_; }
    // Why the factory is empty ("" when loaded).
    QString Error() const { return error_; }
    // A new filter of ClassId; null when the factory is empty.
    TFilterPtr CreateInstance();

private:
    IGraphPlatform* platform_;
    bool loaded_ = false;
    QString error_;
};

class TPrivateFactories {
public:
    static TPrivateFactories& Instance();

    // Appends a factory for (`classId`, `path`) made with `platform`.
    TPrivateFactory* Register(const QString& classId, const QString& path, IGraphPlatform& platform);
    // The most recently registered factory of `classId`, or null.
    TPrivateFactory* Find(const QString& classId) const;
    int Count() const;
    // Forgets every factory (the plugins stay loaded).
    void Clear();

private:
    TPrivateFactories() = default;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TPrivateFactory>> list_;
};
