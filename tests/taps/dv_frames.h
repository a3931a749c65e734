#pragma once
// DV frames for the tests: real frames written by ffmpeg once per test run,
// and small writers that edit the packs of a frame byte by byte.
#include "taps/DVCodes.h"

#include <cstdint>
#include <vector>

namespace dvtest {

enum class RealDV { Pal43, Ntsc43, Pal169, Ntsc169 };

// What ffmpeg is given for every real frame.
inline constexpr int kRealHours = 1, kRealMinutes = 2, kRealSeconds = 3, kRealFrames = 4;
inline constexpr int kRealYear = 2021, kRealMonth = 4, kRealDay = 5;
inline constexpr int kRealHour = 10, kRealMinute = 20, kRealSecond = 30;

// The first frame of a DV stream muxed by ffmpeg (`-target pal-dv` or
// `ntsc-dv`, 48 kHz audio, time code 01:02:03:04, recording date
// 2021-04-05 10:20:30). Made once, then copied. Empty when ffmpeg failed.
std::vector<std::uint8_t> RealFrame(RealDV which);

// Two-digit BCD byte.
std::uint8_t Bcd(int value);

std::uint8_t* Seq(std::vector<std::uint8_t>& frame, int k);

void SetDSF(std::vector<std::uint8_t>& frame, int k, std::uint8_t dsf);

// Subcode pack 3 of SC0 (offset 110) and of SC1 (offset 190): headers and
// the four data bytes frames, seconds, minutes, hours, written raw.
void WriteTimeCodeBytes(std::vector<std::uint8_t>& frame, int k, std::uint8_t sc0Header, std::uint8_t sc1Header,
                        std::uint8_t frames, std::uint8_t seconds, std::uint8_t minutes, std::uint8_t hours);
// A valid time code pack pair (headers 0x13, BCD data).
void WriteTimeCode(std::vector<std::uint8_t>& frame, int k, int hours, int minutes, int seconds, int frames);
// Time code pack headers of every sequence set to 0xFF (no time code).
void RemoveTimeCodes(std::vector<std::uint8_t>& frame);

// Recording date pack (offset 458) and time pack (offset 463), written raw.
void WriteRecDateBytes(std::vector<std::uint8_t>& frame, int k, std::uint8_t dateHeader, std::uint8_t timeHeader,
                       std::uint8_t day, std::uint8_t month, std::uint8_t year, std::uint8_t second,
                       std::uint8_t minute, std::uint8_t hour);
// Valid packs (headers 0x62 and 0x63, BCD data, the two-digit year).
void WriteRecDate(std::vector<std::uint8_t>& frame, int k, int year, int month, int day, int hour, int minute,
                  int second);
// Date and time pack headers of every sequence set to 0xFF (no date).
void RemoveRecDates(std::vector<std::uint8_t>& frame);

// Audio source pack at offset 4323: header and the fourth data byte (4327).
void WriteAudioSource(std::vector<std::uint8_t>& frame, int k, std::uint8_t header, std::uint8_t byte4);
void RemoveAudioSources(std::vector<std::uint8_t>& frame);

// Video source control pack at offset 453 and its display byte (455).
void WriteVideoControl(std::vector<std::uint8_t>& frame, int k, std::uint8_t header, std::uint8_t display);

} // namespace dvtest
