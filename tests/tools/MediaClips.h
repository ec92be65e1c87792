// Media files the tool tests make and read back without the tools themselves: a
// gradient picture, a WAV file of silence or a tone, a ProRes clip with that sound,
// and the sound of a clip as its packets hold it.
#pragma once

#include <cstdint>
#include <string>

#include "Image.h"

namespace noxtools {

// Colour ramps across and down, blue by `index`, the left quarter transparent.
noxrender::Image Gradient(uint32_t w, uint32_t h, int index);

// A real audio file with no picture in it: 16-bit mono at 8 kHz, silent unless
// `tone` is given.
std::string Wav(uint32_t samples = 4000, bool tone = false);
std::string SilentWav();

// A real AAC file (.m4a) of `seconds` of tone, 48 kHz mono, made by FFmpeg's own AAC
// encoder: compressed sound in packets of 1024 samples, with the encoder's priming.
void WriteAacTone(const std::string& path, double seconds);

// The sound of a clip: every audio packet's bytes, in order; `streams` counts the
// audio streams.
std::string AudioBytes(const std::string& path, int* streams);

// A ProRes clip of `frames` frames at 30 fps with the sound of `wavPath` (a WAV or
// any other file of sound alone) beside it, its packets copied as they are.
void WriteClipWithSound(const std::string& path, const std::string& wavPath, int frames);

// An MJPEG AVI as cameras and capture programs write one when frames come late: only
// `frames` pictures spread evenly over `chunks` ticks at `fps`, the ticks between
// left as the empty chunks AVI keeps its constant rate with, so the header counts
// `chunks` frames. Frame i is grey 20 + 2 * i.
void WriteSparseAvi(const std::string& path, int frames, int chunks, int fps);

// How long the sound of a clip lasts: the end of its last audio packet, in seconds
// from the start of its picture; -1 without sound.
double AudioSeconds(const std::string& path);

}  // namespace noxtools
