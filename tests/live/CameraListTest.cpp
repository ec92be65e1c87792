// `nox-live --camera list` names the machine's cameras (the V4L2 character devices
// video<N> with their drivers' names) in number order, or says there are none; it
// never takes "list" for a device to open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "CameraList.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

TEST(CameraList, TheCamerasAreTheVideoDevicesInNumberOrderWithTheirNames) {
  TempDir dev;
  for (const char* name : {"video0", "video10", "video2", "videoX"}) {
    if (::mknod((dev / name).c_str(), S_IFCHR | 0600, makedev(81, 0)) != 0) {
      GTEST_SKIP() << "cannot make device nodes here (needs root)";
    }
  }
  WriteFileBytes(dev / "video3", "a file, not a device");
  TempDir names;
  ASSERT_EQ(::mkdir((names / "video0").c_str(), 0777), 0);
  WriteFileBytes(names / "video0/name", "Integrated Camera\n");

  const std::vector<noxrender::Camera> cameras = noxrender::ListCameras(dev.path(), names.path());
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(noxrender::CameraListText(cameras), dev / "video0" + "  Integrated Camera\n" +
                                                    dev / "video2" + "\n" + dev / "video10" + "\n");
  TempDir none;
  EXPECT_EQ(noxrender::CameraListText(noxrender::ListCameras(none.path(), names.path())),
            "no cameras: this machine has no V4L2 capture device (/dev/video*)\n");
}

TEST(CameraList, NoxLiveListsThisMachinesCamerasWithoutOpeningAWindow) {
  TempDir dir;  // a file named "list" is no camera to open
  WriteFileBytes(dir / "list", "not a camera");
  const ToolResult r =
      RunProgram(NOX_LIVE_PATH, {"--camera", "list"}, "", dir.path(), {"DISPLAY=:nox-no-display"});
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, noxrender::CameraListText(noxrender::ListCameras()));
}

}  // namespace
}  // namespace noxtools
