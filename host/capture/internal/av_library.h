// FFmpeg's libraries for --video, opened the first time a video is written.
// Linked to the program they would be loaded at every start, with their more
// than a hundred dependencies: about 40 ms of the dynamic loader's time in
// every run, longer than a headless run of a minute of the magazine takes.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace glassmag::host {

// Every FFmpeg function the video writer calls, with its library.
// One function a line (the formatter would run them together).
// clang-format off
#define GLASSMAG_AV_FUNCTIONS(X) \
  X(avutil, av_strerror) \
  X(avutil, av_malloc) \
  X(avutil, av_free) \
  X(avutil, av_log_set_level) \
  X(avutil, av_dict_set) \
  X(avutil, av_dict_free) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) \
  X(avutil, av_frame_make_writable) \
  X(avutil, av_frame_unref) \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_find_encoder) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_send_frame) \
  X(avcodec, avcodec_receive_packet) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avformat, av_guess_format) \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_query_codec) \
  X(avformat, avformat_new_stream) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_context_free) \
  X(avformat, avformat_write_header) \
  X(avformat, av_interleaved_write_frame) \
  X(avformat, av_write_trailer) \
  X(avformat, avformat_free_context) \
  X(swscale, sws_getContext) \
  X(swscale, sws_freeContext) \
  X(swscale, sws_scale)
// clang-format on

struct AvLibrary {
#define GLASSMAG_AV_MEMBER(library, name) decltype(&::name) name = nullptr;
  GLASSMAG_AV_FUNCTIONS(GLASSMAG_AV_MEMBER)
#undef GLASSMAG_AV_MEMBER
};

// Opens the libraries of the FFmpeg version the program was built against,
// once; later calls give the same answer. Null when one cannot be opened or
// lacks a function, with `error` saying which.
const AvLibrary* LoadAvLibrary(std::string& error);

}  // namespace glassmag::host
