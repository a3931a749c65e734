#pragma once
// What a JPEG still says about itself: the recording date of a DV frame
// (EXIF DateTimeOriginal) and a comment naming the video, the position and
// the time code (EXIF UserComment), written as an APP1 segment with libexif.
#include "base/DateTimePattern.h"

#include <QByteArray>
#include <QString>

struct TStillMetadata {
    bool HasRecDate = false;
    TDateTime RecDate = 0;  // the recording date with the time offset added
    QString Comment;        // "clip.dv 0:00:01:12 (00:12:34:05)"

    bool IsEmpty() const { return !HasRecDate && Comment.isEmpty(); }
};

// The comment of a still: the video's file name, the position and, when
// there is one, the time code in parentheses.
QString StillComment(const QString& videoFileName, const QString& position, const QString& timeCode);

// The APP1 segment (marker, length, "Exif\0\0" and the TIFF structure) for
// `metadata`; empty when there is nothing to say or it does not fit.
QByteArray ExifSegment(const TStillMetadata& metadata);

// `jpeg` with the segment inserted right after its start-of-image marker;
// unchanged when the segment is empty or `jpeg` is not a JPEG stream.
QByteArray InsertExifSegment(const QByteArray& jpeg, const QByteArray& segment);
