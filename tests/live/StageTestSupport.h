// What the tests of nox-live's stage control share: free UDP ports for OSC, the lines
// of a program's output, and the settings of a preset it saved.
#pragma once

#include <string>
#include <vector>

namespace noxtools {

// A UDP port nobody holds right now, from the system.
int FreeUdpPort();
// Whether a UDP socket (IPv4 or IPv6) is bound to `port`: then what is sent there
// waits for it.
bool UdpPortBound(int port);
// Waits until a UDP socket is bound to `port`, for at most half a minute (the limit
// only guards against a hang); whether one was.
bool WaitUntilUdpPortBound(int port);
std::vector<std::string> Lines(const std::string& text);
// The settings of a saved preset, comments left out.
std::vector<std::string> PresetSettings(const std::string& path);

}  // namespace noxtools
