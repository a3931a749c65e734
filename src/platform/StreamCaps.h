#pragma once
// Stream formats as the file states them.
//
// Some elements of a file's chain leave out part of what the file says about
// a stream, or change it:
// - the AVI splitter names the codec of a video stream but not the file's
//   own four-character code (XVID, FMP4 ... all become MPEG-4 video): the
//   code, read from the file's stream headers, is added to the format as a
//   "fourcc" field;
// - the MPEG program stream splitter gives DVD LPCM sound without its rate,
//   channels and sample size, which the header of each packet carries: the
//   format is sent again, complete, before the first packet;
// - a parser puts its output in the form it lists first (H.264 and H.265 byte
//   streams become length-prefixed) when downstream takes any form: it keeps
//   the form of its input ("stream-format") whenever downstream takes that.
#include <gst/gst.h>

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// The file `splitter` reads (for the four-character codes of its streams).
void SetSplitterFile(GstElement* splitter, const QString& fileName);
// Completes the format of `pad`, an output of `splitter` (called as the pad
// is added, on the streaming thread).
void CompleteSplitterPad(GstElement* splitter, GstPad* pad);
// Holds `parser`'s output to the form of its input; `inputForm` stands for
// the input's form while the input has no format of its own (a file's bytes).
void KeepStreamForm(GstElement* parser, const QString& inputForm = {});
// Gives `copy` (a private copy of `original`) the same file and form.
void CopyStreamFormats(GstElement* original, GstElement* copy);
// Does both for every element that automatic splitting places inside `bin`,
// which reads the file of `fileSource`'s "location".
void WatchStreamFormats(GstBin* bin, GstElement* fileSource);

// The format stated for the stream leaving `pad` (an output of an automatic
// splitting bin, or of an element) by the nearest element upstream that
// received one: for a stream whose parser gave no frame (the splitter sent
// its format and then no data), the splitter's. A new reference, or null.
GstCaps* StatedCaps(GstPad* pad);

// The four-character codes of the video streams of an AVI file, in stream
// order (the codec of the format header, else the stream header's handler);
// empty when the file is no AVI file or cannot be read.
QList<uint32_t> AviVideoCodes(const QString& fileName);
// `caps` (DVD LPCM) completed with the rate, channels and sample size the
// packet header at the start of `data` gives; null when `caps` is not DVD
// LPCM, is complete already, or the header cannot be read.
GstCaps* LpcmCapsFromPacket(const GstCaps* caps, const uint8_t* data, size_t size);
