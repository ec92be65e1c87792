/*
 * Gets a free UDP port from the kernel and watches for a program to bind it by polling Linux's
 * socket tables, which leaves the port itself untouched; also splits text into lines, which the
 * preset reader filters.
 */
#include "StageTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ToolRun.h"

namespace noxtools {

int FreeUdpPort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed port makes bind pick a free one, which getsockname then reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

bool UdpPortBound(int port) {
  char hex[8];
  // The tables print ports as four uppercase hex digits, so 9000 is sought as ":2328".
  std::snprintf(hex, sizeof hex, ":%04X", port);
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
      // "sl: local_address:port remote ...": the local port ends the second field.
      std::istringstream fields(line);
      std::string slot, local;
      fields >> slot >> local;
      // The length check keeps the subtraction from wrapping on short or missing fields.
      if (local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
    }
  }
  return false;
}

bool WaitUntilUdpPortBound(int port) {
  // 3000 tries 10 ms apart make the half minute.
  for (int i = 0; i < 3000; ++i) {
    if (UdpPortBound(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Inner blank lines are kept; a final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> PresetSettings(const std::string& path) {
  std::vector<std::string> settings;
  for (const std::string& line : Lines(ReadFileBytes(path))) {
    // Blank lines are dropped too; only a '#' in the first column marks a comment.
    if (!line.empty() && line[0] != '#') settings.push_back(line);
  }
  return settings;
}

}  // namespace noxtools
