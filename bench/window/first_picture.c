/* Starts a program and watches a black X screen (Xvfb -br) until its first window is mapped and
 * until the first non-black pixel shows anywhere on the screen. Prints
 * "pid PID window_ms MS picture_ms MS" and leaves the program running.
 * Usage: first_picture TIMEOUT_S PROGRAM [ARGS...] (DISPLAY from the environment; the
 * program's output goes to $FIRST_PICTURE_LOG or nowhere). */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int any_window_mapped(Display* d, Window root) {
  Window r, parent, *children = NULL;
  unsigned int n = 0;
  int mapped = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !mapped; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 32) {
      mapped = 1;
    }
  }
  if (children) XFree(children);
  return mapped;
}

static int any_pixel_lit(Display* d, Window root, int w, int h) {
  XImage* image = XGetImage(d, root, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (!image) return 0;
  int lit = 0;
  if (image->bits_per_pixel == 32) {
    for (int y = 0; y < h && !lit; ++y) {
      const unsigned int* row = (const unsigned int*)(image->data +
                                                      (size_t)y * image->bytes_per_line);
      for (int x = 0; x < w; ++x) {
        if (row[x] & 0xFFFFFFu) {
          lit = 1;
          break;
        }
      }
    }
  } else {
    for (int y = 0; y < h && !lit; y += 1) {
      for (int x = 0; x < w; ++x) {
        if (XGetPixel(image, x, y)) {
          lit = 1;
          break;
        }
      }
    }
  }
  XDestroyImage(image);
  return lit;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first_picture TIMEOUT_S PROGRAM [ARGS...]\n");
    return 2;
  }
  const double timeout_ms = atof(argv[1]) * 1000.0;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "first_picture: cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes ra;
  XGetWindowAttributes(d, root, &ra);
  if (any_pixel_lit(d, root, ra.width, ra.height)) {
    fprintf(stderr, "first_picture: the screen is not black at the start (Xvfb -br?)\n");
    return 2;
  }
  const double start = now_ms();
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    /* The program's output goes to a file of its own, not to whoever reads this probe's. */
    int out = open(getenv("FIRST_PICTURE_LOG") ? getenv("FIRST_PICTURE_LOG") : "/dev/null",
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double window_ms = -1, picture_ms = -1;
  while (now_ms() - start < timeout_ms && picture_ms < 0) {
    if (window_ms < 0 && any_window_mapped(d, root)) window_ms = now_ms() - start;
    if (any_pixel_lit(d, root, ra.width, ra.height)) {
      picture_ms = now_ms() - start;
      if (window_ms < 0) window_ms = picture_ms;
    }
    const struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
  printf("pid %d window_ms %.0f picture_ms %.0f\n", (int)pid, window_ms, picture_ms);
  XCloseDisplay(d);
  return picture_ms < 0 ? 1 : 0;
}
