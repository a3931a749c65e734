#include "actions/BVSwitch.h"
#include "app/MainForm.h"
#include "platform/FilterGraph.h"
#include "platform/LibraryMessages.h"
#include "taps/ElementRegistry.h"

#include <QApplication>

// Sanitizer builds: GLib and GStreamer keep process-wide allocations (type
// system, plugin registry) until exit, which LeakSanitizer would report at
// every run. Their stacks are only recognised when unwound in full.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:gst_init_check\n"
           "leak:gst_init\n"
           "leak:gst_update_registry\n"
           "leak:gst_plugin_register_static\n"
           "leak:g_type_register_static\n"
           "leak:g_type_class_ref\n"
           "leak:g_quark_from_static_string\n";
}

int main(int argc, char** argv)
{
    // Library chatter once per cause (sanitizer reports are never held back).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::unique_ptr<TLibraryMessages> libraryMessages = TLibraryMessages::Capture("framelift");
#endif
    // Before QApplication, which removes the options it knows from argv.
    TBVSwitch::CaptureCommandLine(argc, argv);
    // The media framework leaves the command line alone: every argument is
    // the program's. Our own elements exist from the start, for every graph.
    InitMediaFramework();
    // The decoders' plugin loads while the window is built.
    const TDecoderPreload preload;
    RegisterFrameliftElements();
    QApplication app(argc, argv);
    TMainForm form;
    form.show();
    return app.exec();
}
