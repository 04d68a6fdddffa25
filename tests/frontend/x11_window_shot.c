/* Waits until an X11 window shows a frame of the program as the user sees it, for the window tests
 * (scripts/test-windows):
 *   x11_window_shot WINDOW FRAME.png OUT.png SECONDS
 * FRAME.png is a frame as the headless runner writes it (the screen's own size). The window is
 * expected to show it scaled into the largest 4:3 rectangle of its area, centred, black around
 * it, each window pixel taking the frame pixel under its centre (nearest-neighbour scaling, no
 * smoothing). The window's picture is taken every 50 ms until it is exactly that or SECONDS have
 * passed; OUT.png is the last picture taken. Exit status 0 when it matched, 1 when it did not
 * (the count of differing pixels is printed), 2 on an error. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ignore_error(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

static int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

/* The window's picture as RGB bytes, or NULL while it cannot be read (not mapped yet). */
static unsigned char* take(Display* display, Window window, int* w, int* h) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return NULL;
  }
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                            (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (!image) return NULL;
  *w = attributes.width;
  *h = attributes.height;
  unsigned char* rgb = malloc((size_t)*w * *h * 3);
  const int rs = mask_shift(image->red_mask), gs = mask_shift(image->green_mask),
            bs = mask_shift(image->blue_mask);
  for (int y = 0; y < *h; ++y) {
    for (int x = 0; x < *w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* o = rgb + ((size_t)y * *w + x) * 3;
      o[0] = (unsigned char)((p & image->red_mask) >> rs);
      o[1] = (unsigned char)((p & image->green_mask) >> gs);
      o[2] = (unsigned char)((p & image->blue_mask) >> bs);
    }
  }
  XDestroyImage(image);
  return rgb;
}

/* The frame scaled into a window of w x h as described above. */
static unsigned char* expected(const unsigned char* frame, int fw, int fh, int w, int h) {
  int pw = w, ph = h;
  if ((int64_t)w * 3 > (int64_t)h * 4) {
    pw = (int)((int64_t)h * 4 / 3);
  } else {
    ph = (int)((int64_t)w * 3 / 4);
  }
  const int px = (w - pw) / 2, py = (h - ph) / 2;
  unsigned char* rgb = calloc((size_t)w * h, 3);
  for (int y = py; y < py + ph; ++y) {
    /* The source row under the centre of window row y: floor((y - py + 0.5) * fh / ph). */
    const int sy = (int)(((int64_t)(y - py) * 2 + 1) * fh / ((int64_t)ph * 2));
    for (int x = px; x < px + pw; ++x) {
      const int sx = (int)(((int64_t)(x - px) * 2 + 1) * fw / ((int64_t)pw * 2));
      memcpy(rgb + ((size_t)y * w + x) * 3, frame + ((size_t)sy * fw + sx) * 3, 3);
    }
  }
  return rgb;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: x11_window_shot WINDOW FRAME.png OUT.png SECONDS\n");
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const double limit = atof(argv[4]);
  png_image frame_image;
  memset(&frame_image, 0, sizeof frame_image);
  frame_image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&frame_image, argv[2])) {
    fprintf(stderr, "x11_window_shot: cannot read %s: %s\n", argv[2], frame_image.message);
    return 2;
  }
  frame_image.format = PNG_FORMAT_RGB;
  const int fw = (int)frame_image.width, fh = (int)frame_image.height;
  unsigned char* frame = malloc(PNG_IMAGE_SIZE(frame_image));
  if (!png_image_finish_read(&frame_image, NULL, frame, 0, NULL)) {
    fprintf(stderr, "x11_window_shot: cannot read %s: %s\n", argv[2], frame_image.message);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x11_window_shot: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_error);

  const double start = now();
  unsigned char* last = NULL;
  int w = 0, h = 0;
  long differing = -1;
  int box[4] = {0, 0, 0, 0}, first_x = 0, first_y = 0;
  unsigned char first_shot[3] = {0, 0, 0}, first_want[3] = {0, 0, 0};
  for (;;) {
    int tw = 0, th = 0;
    unsigned char* shot = take(display, window, &tw, &th);
    if (shot) {
      free(last);
      last = shot;
      w = tw;
      h = th;
      unsigned char* want = expected(frame, fw, fh, w, h);
      differing = 0;
      box[0] = w;
      box[1] = h;
      box[2] = box[3] = -1;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t i = (size_t)y * w + x;
          if (memcmp(shot + i * 3, want + i * 3, 3) == 0) continue;
          if (differing++ == 0) {
            memcpy(first_shot, shot + i * 3, 3);
            memcpy(first_want, want + i * 3, 3);
            first_x = x;
            first_y = y;
          }
          if (x < box[0]) box[0] = x;
          if (y < box[1]) box[1] = y;
          if (x > box[2]) box[2] = x;
          if (y > box[3]) box[3] = y;
        }
      }
      free(want);
      if (differing == 0) break;
    }
    if (now() - start > limit) break;
    const struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  XCloseDisplay(display);
  if (!last) {
    fprintf(stderr, "x11_window_shot: window 0x%lx could not be read\n", (unsigned long)window);
    return 2;
  }
  png_image out;
  memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = (png_uint_32)w;
  out.height = (png_uint_32)h;
  out.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&out, argv[3], 0, last, 0, NULL)) {
    fprintf(stderr, "x11_window_shot: cannot write %s: %s\n", argv[3], out.message);
    return 2;
  }
  if (differing != 0) {
    printf(
        "%ld of %d pixels differ from %s scaled to %dx%d, within (%d,%d)-(%d,%d); the first "
        "at (%d,%d) is #%02x%02x%02x, not #%02x%02x%02x\n",
        differing, w * h, argv[2], w, h, box[0], box[1], box[2], box[3], first_x, first_y,
        first_shot[0], first_shot[1], first_shot[2], first_want[0], first_want[1], first_want[2]);
    return 1;
  }
  return 0;
}
