#pragma once
// The program framelift-probe: parses its arguments, lists the streams of the
// file, reads its frames when asked, prints the report and writes the
// subtitle file. GStreamer must be initialised.
#include <QStringList>

#include <cstdio>

// `arguments` without the program name. Returns the exit code (TProbeExitCode).
int RunProbe(const QStringList& arguments, std::FILE* out, std::FILE* err);
