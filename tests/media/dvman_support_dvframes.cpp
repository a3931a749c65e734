// The stream-tap tests' DV frame writers (real frames made by ffmpeg, packs
// edited byte by byte), built into this test program as well.
#include "../taps/dv_frames.cpp"
