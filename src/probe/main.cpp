// framelift-probe: the streams, formats, DV recording dates and time codes
// of a media file, on the command line.
#include "platform/FilterGraph.h"
#include "platform/LibraryMessages.h"
#include "probe/ProbeMain.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

// Sanitizer builds: GLib, GStreamer and Qt keep process-wide allocations
// (library constructors, type system, plugin registry) until exit, which
// LeakSanitizer would report at every run. Their stacks are only recognised
// when unwound in full.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dl_init\n"
           "leak:gst_init_check\n"
           "leak:gst_init\n"
           "leak:gst_update_registry\n"
           "leak:gst_plugin_load_file\n"
           "leak:gst_plugin_load_by_name\n"
           "leak:g_type_register_static\n"
           "leak:g_type_register_dynamic\n"
           "leak:g_type_class_ref\n"
           "leak:g_type_add_interface_static\n"
           "leak:g_quark_from_static_string\n";
}

namespace {

std::FILE* gErrors = stderr;

// The probe writes its own messages; the toolkit's diagnostics (a missing
// runtime folder of the windowless platform ...) would only clutter them.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(gErrors, "framelift-probe: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    // Library chatter once per cause. Sanitizer builds leave the error
    // output alone: a report written just before the process dies must not
    // wait in a pipe.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    std::unique_ptr<TLibraryMessages> libraryMessages = TLibraryMessages::Capture("framelift-probe");
    if (libraryMessages)
        gErrors = libraryMessages->Errors();
#endif
    qInstallMessageHandler(QuietQtMessages);
    // The managers' actions need the GUI application; no window is shown,
    // so no display is needed either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitMediaFramework();
    // The decoders' plugin loads while the application starts and the file
    // is examined.
    const TDecoderPreload preload;
    QGuiApplication app(argc, argv);
    QStringList arguments = QGuiApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const int exitCode = RunProbe(arguments, stdout, gErrors);
    std::fflush(stdout);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    gErrors = stderr;
    libraryMessages.reset();
#endif
    return exitCode;
}
