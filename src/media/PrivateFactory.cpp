#include "media/PrivateFactory.h"

#include "platform/GstFilterGraph.h"

#include <QFile>
#include <QFileInfo>

#include <gst/gst.h>

namespace {

// On the GStreamer platform: the factory `classId` must come from the plugin
// file `path` (a factory of the same name installed system-wide does not
// count).
bool OfferedByFile(const QString& classId, const QString& path, QString& error)
{
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), classId.toUtf8().constData());
    if (!feature || !GST_IS_ELEMENT_FACTORY(feature)) {
        if (feature)
            gst_object_unref(feature);
        error = QStringLiteral("%1 offers no element %2").arg(path, classId);
        return false;
    }
    bool same = false;
    if (GstPlugin* plugin = gst_plugin_feature_get_plugin(feature)) {
        if (const gchar* file = gst_plugin_get_filename(plugin))
            same = QFileInfo(QFile::decodeName(file)).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
        gst_object_unref(plugin);
    }
    gst_object_unref(feature);
    if (!same)
        error = QStringLiteral("the element %1 does not come from %2").arg(classId, path);
    return same;
}

}  // namespace

TPrivateFactory::TPrivateFactory(const QString& classId, const QString& path, IGraphPlatform& platform)
    : ClassId(classId), Path(path), platform_(&platform)
{
    if (classId.isEmpty() || path.isEmpty()) {
        error_ = QStringLiteral("no class identifier or no file");
        return;
    }
    if (!platform.LoadPluginFile(path, &error_)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("cannot load %1").arg(path);
        return;
    }
    error_.clear();
    if (dynamic_cast<GstGraphPlatform*>(&platform) && !OfferedByFile(classId, path, error_))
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
    auto factory = std::make_unique<TPrivateFactory>(classId, path, platform);
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(factory));
    return list_.back().get();
}

TPrivateFactory* TPrivateFactories::Register(const QString& classId, const QString& path)
{
    return Register(classId, path, GstGraphPlatform::Instance());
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
