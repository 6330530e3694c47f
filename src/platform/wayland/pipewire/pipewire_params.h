#pragma once

// The SPA pods of the video stream. The SPA builders are C macros built on
// compound literals, which C++ does not have: they live in a C file.

#include <spa/pod/builder.h>
#include <spa/pod/pod.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// EnumFormat: raw video in the four 32-bit formats Kestrum reads (BGRx,
// BGRA, RGBx, RGBA), at width x height when both are above 0, else at any
// size. Shared memory only: no DMA-BUF modifiers are offered.
const struct spa_pod* kestrum_pw_video_formats(struct spa_pod_builder* builder, uint32_t width, uint32_t height);

// Buffers: memory the process can map (memfd or plain pointers), never
// DMA-BUF.
const struct spa_pod* kestrum_pw_shm_buffers(struct spa_pod_builder* builder);

// Meta: a header on every buffer, which carries the frame's presentation time.
const struct spa_pod* kestrum_pw_header_meta(struct spa_pod_builder* builder);

// Reads a negotiated Format param: 0 and the SPA video format and size, or
// a negative errno when it is not raw video.
int kestrum_pw_parse_video_format(const struct spa_pod* param, uint32_t* format, uint32_t* width, uint32_t* height);

#ifdef __cplusplus
}
#endif
