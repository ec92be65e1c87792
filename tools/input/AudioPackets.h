// Audio packets copied without decoding, measured and cut in seconds: what the
// carriers of a clip's sound into a render or a live take share.
#pragma once

struct AVPacket;
struct AVStream;

namespace noxrender {

// Where the packet begins, in seconds of its stream's time base.
double PacketStart(const AVPacket& packet, const AVStream& stream);
// How long it plays: PCM by its size (some containers leave the duration out).
double PacketLength(const AVPacket& packet, const AVStream& stream);

// True for an encoder's priming packet: one the decoder reads to start up but plays
// none of (it skips all its samples), as AAC files begin with.
bool IsPriming(const AVPacket& packet, const AVStream& stream);

// Makes the packet end by `end` seconds. PCM is cut by whole samples; a compressed
// packet is kept whole when most of it lies before `end`. False when nothing of the
// packet is to be kept.
bool EndPacketAt(AVPacket* packet, const AVStream& stream, double end);

}  // namespace noxrender
