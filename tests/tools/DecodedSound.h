// The sound of a file as a player hears it: decoded by FFmpeg's own decoders, with the
// samples the container says to skip (an encoder's priming, an edit list) left out.
#pragma once

#include <string>
#include <vector>

namespace noxtools {

struct DecodedSound {
  int rate = 0;
  std::vector<float> samples;  // the first channel, -1 to 1
  // Where the first packet begins, in seconds from the start of the picture.
  double firstPacket = 0.0;
  double packetSeconds = 0.0;  // how long the first packet lasts
};

DecodedSound DecodeSound(const std::string& path);

}  // namespace noxtools
