// Test entry point: a QApplication on the offscreen platform, GStreamer
// initialised, and a private configuration folder so no test touches the
// user's own preferences.
#include <QApplication>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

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
