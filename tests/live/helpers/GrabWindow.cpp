// Writes what a window shows, as the X server holds it, to a file: the raw pixels of
// XGetImage (width, height and bytes per line first), so that two grabs compare
// byte for byte. Usage: nox_grab_window WINDOW_ID FILE (the id decimal, as xdotool
// prints it), on the display in DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nox_grab_window WINDOW_ID FILE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "nox_grab_window: no display\n");
    return 1;
  }
  const Window window = Window(std::strtoul(argv[1], nullptr, 10));
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "nox_grab_window: no window %s\n", argv[1]);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "nox_grab_window: cannot read window %s\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fprintf(out, "%d %d %d\n", image->width, image->height, image->bytes_per_line) > 0 &&
         std::fwrite(image->data, size_t(image->bytes_per_line), size_t(image->height), out) ==
             size_t(image->height);
    ok = std::fclose(out) == 0 && ok;
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!ok) std::fprintf(stderr, "nox_grab_window: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
