/* Reads what the X server really shows, for the window front end's tests under Xvfb:
     x11_probe geometry WINDOW-ID   prints "X Y WIDTH HEIGHT" of the window on the screen
     x11_probe pixel X Y            prints the screen's colour at (X, Y) as RRGGBB */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: x11_probe geometry WINDOW-ID | x11_probe pixel X Y\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x11_probe: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  int status = 0;
  if (strcmp(argv[1], "geometry") == 0 && argc == 3) {
    Window window = (Window)strtoul(argv[2], NULL, 0);
    XWindowAttributes attributes;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
      fprintf(stderr, "x11_probe: no such window\n");
      status = 1;
    } else {
      printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
    }
  } else if (strcmp(argv[1], "pixel") == 0 && argc == 4) {
    XImage* image = XGetImage(display, root, atoi(argv[2]), atoi(argv[3]), 1, 1, AllPlanes,
                              ZPixmap);
    if (!image) {
      fprintf(stderr, "x11_probe: the point is off the screen\n");
      status = 1;
    } else {
      printf("%06lx\n", XGetPixel(image, 0, 0) & 0xffffffUL);
      XDestroyImage(image);
    }
  } else {
    fprintf(stderr, "usage: x11_probe geometry WINDOW-ID | x11_probe pixel X Y\n");
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
