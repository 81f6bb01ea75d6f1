// Presenting a frame: only what changed since the frame on screen, through
// SDL's renderer or, where OpenGL is drawn by the processor, scaled here
// into the window's own surface.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "glassmag/window/window.h"

namespace glassmag::program {
namespace {

// Whether the surface holds pixels as our frames do, 0xRRGGBB in 32 bits.
bool FrameFormat(const SDL_Surface& surface) {
  const SDL_PixelFormat& f = *surface.format;
  return f.BytesPerPixel == 4 && f.Rmask == 0xFF0000 && f.Gmask == 0x00FF00 && f.Bmask == 0x0000FF;
}

}  // namespace

void WindowHost::Present(platform::Pc& pc) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  if (size.width <= 0 || size.height <= 0) return;
  const bool new_size = size.width != picture_.Width() || size.height != picture_.Height();
  std::uint32_t* next = picture_.Next(size.width, size.height);
  const bool whole = redraw_ || new_size;
  if (whole) picture_.Invalidate();
  // As the page does: only what a write may have changed is drawn and compared.
  pc.vga().RenderChanged(next, picture_.Whole(), drawn_);
  const std::vector<host::Block> changed = picture_.Take(kMaxChangedBlocks, drawn_.data());
  if (changed.empty()) return;  // the picture on screen is this frame already
  redraw_ = false;
  if (renderer_ != nullptr) {
    PresentRenderer(size, changed);
  } else {
    PresentSurface(size, changed, whole);
  }
}

void WindowHost::PresentRenderer(platform::Vga::FrameSize size, const std::vector<host::Block>& changed) {
  if (texture_ == nullptr || size.width != texture_width_ || size.height != texture_height_) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
    texture_width_ = size.width;
    texture_height_ = size.height;
    if (texture_ == nullptr) return;
    SDL_UpdateTexture(texture_, nullptr, picture_.Shown(), size.width * 4);
  } else {
    // Only what changed goes to the texture.
    const host::Block all = host::Around(changed);
    const SDL_Rect rect{all.left, all.top, all.right - all.left, all.bottom - all.top};
    SDL_UpdateTexture(texture_, &rect, picture_.Shown() + static_cast<std::size_t>(all.top) * size.width + all.left,
                      size.width * 4);
  }
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PixelRect picture = PictureRect(size.width, out_w, out_h, options_.integer_scale);
  const SDL_Rect dest{picture.x, picture.y, picture.w, picture.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void WindowHost::PresentSurface(platform::Vga::FrameSize size, const std::vector<host::Block>& changed, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    redraw_ = true;
    return;
  }
  std::vector<host::Block> blocks = changed;
  const PixelRect picture = PictureRect(size.width, surface->w, surface->h, options_.integer_scale);
  whole = whole || surface != surface_ || surface->w != surface_width_ || surface->h != surface_height_;
  if (whole) {
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    scaler_.Resize(size.width, size.height, picture.w, picture.h);
    blocks = {{0, 0, size.width, size.height}};
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    redraw_ = true;
    return;
  }
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  std::vector<SDL_Rect> rects;
  for (const host::Block& block : blocks) {
    const host::Block dest = scaler_.DestBlock(block);
    if (dest.Empty()) continue;
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    auto* out = static_cast<std::uint8_t*>(surface->pixels) +
                static_cast<std::ptrdiff_t>(picture.y + dest.top) * surface->pitch +
                (picture.x + dest.left) * surface->format->BytesPerPixel;
    if (FrameFormat(*surface)) {
      scaler_.Scale(picture_.Shown(), dest, reinterpret_cast<std::uint32_t*>(out), surface->pitch / 4);
    } else {
      // Scaled here first, then converted to the display's format.
      staging_.resize(static_cast<std::size_t>(width) * height);
      scaler_.Scale(picture_.Shown(), dest, staging_.data(), width);
      SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, staging_.data(), width * 4, surface->format->format,
                        out, surface->pitch);
    }
    rects.push_back({picture.x + dest.left, picture.y + dest.top, width, height});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const int failed = whole ? SDL_UpdateWindowSurface(window_)
                           : SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  if (failed != 0) redraw_ = true;  // the surface went with a resize: draw it anew
}

}  // namespace glassmag::program
