/*
 * Hands out one function-local static placeholder per source or device kind, each built on its
 * first call with its fixed name and returned by address, so every caller gets the same object.
 */
#include "media/NullChunk.h"

#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"

TVideoSource* NullChunks::Video()
{
    static TVideoSource chunk(kNoVideoName);
    return &chunk;
}

TAudioSource* NullChunks::Audio()
{
    static TAudioSource chunk(kNoAudioName);
    return &chunk;
}

TSubtitleSource* NullChunks::Subtitle()
{
    static TSubtitleSource chunk(kNoSubtitleName);
    return &chunk;
}

TDVDevice* NullChunks::DV()
{
    static TDVDevice chunk(kNoDVDeviceName);
    return &chunk;
}

TStreamDevice* NullChunks::Stream()
{
    static TStreamDevice chunk(kNoStreamDeviceName);
    return &chunk;
}

// Calling the five getters builds all placeholders now rather than at their first use.
void NullChunks::Create()
{
    Video();
    Audio();
    Subtitle();
    DV();
    Stream();
}
