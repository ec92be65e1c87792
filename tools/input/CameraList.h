// The cameras a machine has, for `nox-live --camera list`: the V4L2 capture devices
// the kernel made (/dev/video0, /dev/video1 ...), each with the name the driver
// gives it.
#pragma once

#include <string>
#include <vector>

namespace noxrender {

struct Camera {
  std::string device;  // "/dev/video0"
  std::string name;    // "Integrated Camera"; empty when the driver gives none
};

// The character devices video<N> in `devices`, in number order; names from
// `names`/video<N>/name (the kernel's class folder).
std::vector<Camera> ListCameras(const std::string& devices = "/dev",
                                const std::string& names = "/sys/class/video4linux");

// One line a camera ("/dev/video0  Integrated Camera"), or one line saying there is
// none.
std::string CameraListText(const std::vector<Camera>& cameras);

}  // namespace noxrender
