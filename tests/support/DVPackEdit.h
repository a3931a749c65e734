#pragma once
// Byte edits of raw DV frames: the time code and recording date packs of
// every DIF sequence, and a whole file rewritten frame by frame.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// Pack writers over one frame of `size` bytes, in every sequence.
void WriteTimeCode(std::uint8_t* frame, std::size_t size, int hours, int minutes, int seconds, int frames);
void RemoveTimeCodes(std::uint8_t* frame, std::size_t size);
void WriteRecDate(std::uint8_t* frame, std::size_t size, int year, int month, int day, int hour, int minute,
                  int second);
void RemoveRecDates(std::uint8_t* frame, std::size_t size);

// Copies the raw DV file `source` to `target` with `edit` applied to frame i
// of `frameSize` bytes (144000 for 625/50, 120000 for 525/60), for every i.
// False (with the reason in `error`) when the file cannot be read or written
// or is not a run of whole frames.
bool EditDVFile(const QString& source, const QString& target, std::size_t frameSize,
                const std::function<void(std::uint8_t* frame, std::size_t size, int i)>& edit,
                QString* error = nullptr);
