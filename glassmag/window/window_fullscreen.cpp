// Full screen: the desktop's own where a window manager looks after the
// window, else the window made to cover the screen by ourselves.
#include <SDL.h>
#include <SDL_syswm.h>
#if GLASSMAG_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>

#include "glassmag/window/window.h"

namespace glassmag::program {

// Whether a window manager looks after our window. Without one (a bare X
// server, a kiosk) SDL's desktop full screen asks nobody and only changes
// SDL's idea of the window's size, so we make the window cover the screen
// ourselves.
bool WindowHost::WindowManagerRuns() {
#if GLASSMAG_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &after, &data);
  const bool runs = status == Success && type == XA_WINDOW && items == 1;
  if (data != nullptr) XFree(data);
  return runs;
#else
  return true;
#endif
}

void WindowHost::ToggleFullscreen() {
  const bool sdl_full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (sdl_full) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  if (own_fullscreen_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
    own_fullscreen_ = false;
    return;
  }
  if (WindowManagerRuns()) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
  SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
  SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_RaiseWindow(window_);
  own_fullscreen_ = true;
}

}  // namespace glassmag::program
