#pragma once
// Subtitle files read once into their cues, and a source of our own that
// hands the cues to a subtitle renderer on the picture's time line.
//
// The file is parsed ahead (the subtitle parser, run in a private pipeline)
// because the parser reading a file while the graph seeks applies each seek
// after reading on: cues of the previous position then reach the renderer
// with the new pictures. The source answers a seek by starting again from
// the first cue not ended at the new position.
#include "platform/PipelineCaps.h"

#include <QByteArray>
#include <QString>

#include <gst/gst.h>

#include <memory>
#include <vector>

struct TSubtitleCue {
    GstClockTime Start = 0;
    GstClockTime Duration = 0;
    QByteArray Text;  // in the format of the parser's output
};

struct TSubtitleCues {
    TCapsRef Caps;  // text/x-raw with its format (pango-markup, utf8)
    std::vector<TSubtitleCue> Cues;
};

// Reads the cues of `fileName` (SubRip and the other formats of the
// subtitle parser; text that is not UTF-8 is taken for Windows' Western
// encoding). False, with the reason in `why`, when the file cannot be read,
// is no subtitle file or holds no cue. The reading is bounded in time.
bool ReadSubtitleCues(const QString& fileName, TSubtitleCues& out, QString* why = nullptr);

// A seekable source element (floating reference) whose "src" pad gives
// `cues`; null when it cannot be made.
GstElement* MakeCueSource(std::shared_ptr<const TSubtitleCues> cues, const char* name);
