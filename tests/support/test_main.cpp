// Test entry point: a QApplication on the offscreen platform, GStreamer
// initialised, and a private configuration folder so no test touches the
// user's own preferences.
#include <QApplication>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

// GLib, GStreamer and Qt keep process-wide allocations (type system,
// registry, plugin caches) until exit; LeakSanitizer would report them as
// leaks in every sanitizer build.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dl_init\n"
           "leak:gst_init_check\n"
           "leak:gst_update_registry\n"
           "leak:gst_plugin_load_file\n"
           "leak:gst_plugin_load_by_name\n"
           "leak:g_type_register_static\n"
           "leak:g_type_register_dynamic\n"
           "leak:g_type_class_ref\n"
           "leak:g_type_add_interface_static\n"
           "leak:g_quark_from_static_string\n"
           "leak:libfontconfig.so\n";
}

// Plugins built without frame pointers (libav among them) make the fast
// unwinder crash while it records an allocation's stack.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("FRAMELIFT_AUDIO_SINK"))
        qputenv("FRAMELIFT_AUDIO_SINK", "fakesink");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    ::testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
