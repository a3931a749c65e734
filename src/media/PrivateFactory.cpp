/*
 * Loads plugin files into the process through the graph platform and keeps one factory per class
 * identifier and file; a factory whose load or lookup failed keeps the reason and yields no
 * filter. The registry holds the factories under a mutex and searches newest first, so a later
 * registration of the same identifier hides the older ones.
 */
#include "media/PrivateFactory.h"

#include "platform/FilterGraph.h"

TPrivateFactory::TPrivateFactory(const QString& classId, const QString& path, IGraphPlatform& platform)
    : ClassId(classId), Path(path), platform_(&platform)
{
    if (classId.isEmpty() || path.isEmpty()) {
        error_ = QStringLiteral("no class identifier or no file");
        return;
    }
    // The platform may fill error_ itself; the generic text is set only when it left error_ empty.
    if (!platform.LoadPluginFile(path, &error_)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("cannot load %1").arg(path);
        return;
    }
    // Cleared after a successful load so that text left by loading is not shown as the reason; if
    // the lookup then fails without setting text, Error stays empty.
    error_.clear();
    if (!platform.FactoryFromFile(classId, path, &error_))
        return;
    loaded_ = true;
}

TFilterPtr TPrivateFactory::CreateInstance()
{
    if (!loaded_)
        return {};
    return platform_->CreateFilter(ClassId);
}

// ------------------------------------------------------ TPrivateFactories

TPrivateFactories& TPrivateFactories::Instance()
{
    static TPrivateFactories* list = new TPrivateFactories;  // lives until exit
    return *list;
}

TPrivateFactory* TPrivateFactories::Register(const QString& classId, const QString& path, IGraphPlatform& platform)
{
    // Built before taking the lock, since construction loads the file and the lock would otherwise
    // be held during loading.
    auto factory = std::make_unique<TPrivateFactory>(classId, path, platform);
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(factory));
    return list_.back().get();
}

TPrivateFactory* TPrivateFactories::Find(const QString& classId) const
{
    std::lock_guard lock(mutex_);
    for (auto it = list_.rbegin(); it != list_.rend(); ++it)
        if ((*it)->ClassId == classId)
            return it->get();
    return nullptr;
}

int TPrivateFactories::Count() const
{
    std::lock_guard lock(mutex_);
    return int(list_.size());
}

void TPrivateFactories::Clear()
{
    std::lock_guard lock(mutex_);
    list_.clear();
}
