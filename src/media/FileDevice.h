#pragma once
// The device of a file: a source filter (a file reader) and, when the
// candidate names one, a splitter behind it. Its Filter is the splitter, or
// the source when there is none.
#include "media/FilterRec.h"
#include "media/MediaDevice.h"

class TFileDevice final : public TMediaDevice {
public:
    // Stores the file name and the two records, then probes the file in a
    // throw-away graph manager made with `probeFactory` (default: the
    // program's GStreamer graph). Name is the file name without folder;
    // Number is 1. `splitterRec` may be null.
    TFileDevice(const QString& fileName, const TFilterRecPtr& sourceRec, const TFilterRecPtr& splitterRec,
                const TGraphFactory& probeFactory = {});
    ~TFileDevice() override;

    const QString FileName;
    const TFilterRecPtr SourceRec;
    const TFilterRecPtr SplitterRec;
    // The filters made by the last Connect (null while detached).
    TFilterPtr SourceFilter;
    TFilterPtr SplitterFilter;

    // Creates the source from SourceRec (fails without a record, with the
    // null identifier, or when it is no file reader or cannot load the
    // file) and adds it under the record's name (renamed "_1", "_2" ... while
    // the graph keeps that name); then, with a splitter record whose filter
    // can be made, adds the splitter likewise and connects the source's
    // first pin directly to the splitter's first pin. Without a splitter
    // filter the device works with the source alone.
    bool Connect() override;
    // Removes the splitter and the source and forgets both; the source
    // record's instance is released, the splitter record keeps its own.
    bool Disconnect() override;
};

// The file name without its folder ("/" or "\" separated).
QString FileNameWithoutFolder(const QString& path);

// The record's filter for `graph`: its instance (made first when missing);
// when that instance already sits in a graph (another device uses it), a
// new filter of the same class that the record does not keep. Null when
// nothing can be made.
TFilterPtr FilterFromRecord(const TFilterRecPtr& rec, IFilterGraph& graph);
