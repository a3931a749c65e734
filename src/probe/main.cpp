// framelift-probe: the streams, formats, DV recording dates and time codes
// of a media file, on the command line.
#include "probe/ProbeMain.h"

#include <QCoreApplication>
#include <QStringList>

#include <gst/gst.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return RunProbe(arguments, stdout, stderr);
}
