#include "actions/BVSwitch.h"
#include "app/HelpHeadings.h"
#include "app/MainForm.h"
#include "platform/FilterGraph.h"
#include "platform/LibraryMessages.h"
#include "taps/ElementRegistry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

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

namespace {

bool HasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// "--help" prints the documentation of every action (Markdown with
// "--markdown") and ends: the window is built offscreen and never shown.
int PrintHelp(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitMediaFramework();
    RegisterFrameliftElements();
    QApplication app(argc, argv);
    const TMainForm form;
    const TDocFormat format = HasArgument(argc, argv, "--markdown") ? TDocFormat::Markdown : TDocFormat::PlainText;
    const QByteArray text = ActionsDocumentation(HelpHeadings(form), format).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (HasArgument(argc, argv, "--help"))
        return PrintHelp(argc, argv);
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
