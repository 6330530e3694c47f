// A window's stream for the rig's test ScreenCast backend
// (scripts/wayland/test_portal_backend.py): a PipeWire Video/Source node that
// shows the backend's colour blocks at the window's size, 30 frames a
// second, BGRx, each buffer stamped with its presentation time (monotonic
// clock). Unlike a gst-launch pipeline it changes size and stops sending as
// a window and a compositor do, steered by lines on stdin:
//   size W H     the window is now W x H pixels (the format is renegotiated)
//   pause        no frame until resume (a desktop that sends only on change)
//   resume
//   marker       every frame from the next one on is white
// Usage: test_cast_source NODE_NAME WIDTH HEIGHT [moving]. With "moving" the
// blocks slide 8 pixels to the right every frame (for benchmarks: content
// that changes everywhere). Ends at the end of stdin.

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { COLUMNS = 8, ROWS = 5, RATE = 30 };

// State shared by the callbacks of the stream, the timer, stdin and the signals. They all run on
// the one main loop, so no field needs a lock. It lives on main's stack and must outlast the loop,
// as each callback gets a pointer to it.
struct source {
    struct pw_main_loop* loop;
    struct pw_stream* stream;
    struct spa_hook listener;
    struct spa_source* timer;
    // Both stay 0 until on_param_changed has seen a format, and on_process sends nothing before
    // that.
    uint32_t width, height;  // negotiated
    bool paused;
    bool marker;
    bool moving;
    // Numbers the frames in their headers and also sets how far a moving picture has slid.
    uint64_t sequence;
    // Collects a command until its newline arrives, as one read may end in the middle of a line.
    char line[256];
    size_t filled;
};

// Offers exactly one format, with no ranges, so the other side can only take this size or fail to
// agree. The pod lies in the builder's storage, which must stay alive until the pod has been
// handed over.
static const struct spa_pod* format_param(struct spa_pod_builder* b, uint32_t width, uint32_t height)
{
    return spa_pod_builder_add_object(b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                                      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                                      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                                      SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
                                      SPA_POD_Rectangle(&SPA_RECTANGLE(width, height)), SPA_FORMAT_VIDEO_framerate,
                                      SPA_POD_Fraction(&SPA_FRACTION(RATE, 1)));
}

// Block (i, j) of 8 by 5: red 32i+16, green 48j+24, blue 20(i+j)+40.
static void fill(uint8_t* data, uint32_t width, uint32_t height, uint32_t stride, uint32_t shift)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t j = ROWS * y / height;
        uint8_t* row = data + (size_t)y * stride;
        for (uint32_t x = 0; x < width; ++x) {
            // Looks up the column that has slid to x. Adding the width first keeps the unsigned
            // subtraction from going below zero: with width 800 and shift 8, x = 0 reads position
            // 792, block 7, and x = 8 reads position 0, block 0.
            const uint32_t i = COLUMNS * ((x + width - shift % width) % width) / width;
            // BGRx puts blue first in memory. The cast wraps: block (7, 4) gets 260, stored as 4,
            // just as PortalBackendControl::streamPicture masks it.
            row[4 * x + 0] = (uint8_t)(20 * (i + j) + 40);
            row[4 * x + 1] = (uint8_t)(48 * j + 24);
            row[4 * x + 2] = (uint8_t)(32 * i + 16);
            row[4 * x + 3] = 255;
        }
    }
}

// Paints one frame into a free buffer and sends it. It runs when on_timer triggers the stream, and
// checks the pause again because a command may have come in between.
static void on_process(void* userdata)
{
    struct source* s = userdata;
    if (s->paused || s->width == 0)
        return;
    struct pw_buffer* b = pw_stream_dequeue_buffer(s->stream);
    if (!b)
        return;
    struct spa_buffer* buffer = b->buffer;
    struct spa_data* plane = &buffer->datas[0];
    const uint32_t stride = s->width * 4;
    // The data is null when the buffer is not mapped, and a buffer may be too small for the
    // current size; neither may be written to.
    if (plane->data && plane->maxsize >= stride * s->height) {
        if (s->marker)
            memset(plane->data, 255, (size_t)stride * s->height);
        else
            fill(plane->data, s->width, s->height, stride, s->moving ? (uint32_t)(s->sequence * 8) : 0);
        plane->chunk->offset = 0;
        plane->chunk->size = stride * s->height;
        plane->chunk->stride = (int32_t)stride;
        plane->chunk->flags = 0;
        // The header is there only if it was negotiated through the meta parameter that
        // on_param_changed announces.
        struct spa_meta_header* header = spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(*header));
        if (header) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            header->pts = SPA_TIMESPEC_TO_NSEC(&now);
            header->flags = 0;
            header->seq = s->sequence++;
            header->dts_offset = 0;
        }
    }
    // A dequeued buffer goes back whether it was painted or not; keeping it would drain the small
    // pool until dequeuing finds none.
    pw_stream_queue_buffer(s->stream, b);
}

// Takes over the agreed format, at the start and after each size change, and answers with the
// buffers that suit it. A null parameter means the format was cleared; the last size is then kept.
static void on_param_changed(void* userdata, uint32_t id, const struct spa_pod* param)
{
    struct source* s = userdata;
    if (id != SPA_PARAM_Format || !param)
        return;
    struct spa_video_info_raw info;
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    s->width = info.size.width;
    s->height = info.size.height;
    fprintf(stderr, "test_cast_source: format %ux%u\n", s->width, s->height);
    const uint32_t stride = s->width * 4;
    uint8_t storage[1024];
    struct spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const struct spa_pod* params[2];
    // Asks for 8 buffers, accepting 2 to 16, each with one block of tightly packed rows. For 800
    // by 450 the stride is 3200 bytes and the size 1440000. Both memory types can be mapped for
    // the processor to write to.
    params[0] = spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * s->height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
    params[1] = spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                           SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                                           SPA_POD_Int(sizeof(struct spa_meta_header)));
    pw_stream_update_params(s->stream, params, 2);
}

static void on_state_changed(void* userdata, enum pw_stream_state old, enum pw_stream_state state, const char* error)
{
    (void)userdata;
    (void)old;
    fprintf(stderr, "test_cast_source: %s%s%s\n", pw_stream_state_as_string(state), error ? ": " : "",
            error ? error : "");
}

static const struct pw_stream_events stream_events = {
    PW_VERSION_STREAM_EVENTS,
    .state_changed = on_state_changed,
    .param_changed = on_param_changed,
    .process = on_process,
};

// Sets the pace of the stream: as the driver, it produces a frame only when triggered here. While
// another node drives the graph, the timer does nothing.
static void on_timer(void* userdata, uint64_t expirations)
{
    struct source* s = userdata;
    (void)expirations;
    if (!s->paused && pw_stream_is_driving(s->stream))
        pw_stream_trigger_process(s->stream);
}

static void command(struct source* s, const char* line)
{
    unsigned width = 0, height = 0;
    // This only proposes the new size. The width and height in use change later, in
    // on_param_changed, so frames keep the old size until the format is agreed. A zero or missing
    // number falls through to the unknown command message.
    if (sscanf(line, "size %u %u", &width, &height) == 2 && width > 0 && height > 0) {
        uint8_t storage[512];
        struct spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const struct spa_pod* params[] = {format_param(&b, width, height)};
        pw_stream_update_params(s->stream, params, 1);
    } else if (strcmp(line, "pause") == 0) {
        s->paused = true;
    } else if (strcmp(line, "resume") == 0) {
        s->paused = false;
    } else if (strcmp(line, "marker") == 0) {
        // Nothing clears this again: the stream stays white until the program ends.
        s->marker = true;
    } else {
        fprintf(stderr, "test_cast_source: unknown command '%s'\n", line);
    }
}

// Cuts stdin into lines whatever way the bytes arrive: "pau" followed by "se\nresume\n" runs
// pause, then resume. An unfinished line waits in the state for the next read.
static void on_input(void* userdata, int fd, uint32_t mask)
{
    struct source* s = userdata;
    (void)mask;
    char chunk[128];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // End of input or a read error ends the program, so it does not outlive whoever holds the
    // other end of the pipe.
    if (n <= 0) {
        pw_main_loop_quit(s->loop);
        return;
    }
    for (ssize_t k = 0; k < n; ++k) {
        if (chunk[k] == '\n') {
            s->line[s->filled] = '\0';
            command(s, s->line);
            s->filled = 0;
        } else if (s->filled + 1 < sizeof s->line) {
            // One byte stays free for the terminator, so a line keeps its first 255 characters and
            // the rest is dropped up to the newline.
            s->line[s->filled++] = chunk[k];
        }
    }
}

static void on_quit(void* userdata, int signal)
{
    struct source* s = userdata;
    (void)signal;
    pw_main_loop_quit(s->loop);
}

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "moving") == 0)) {
        fprintf(stderr, "usage: test_cast_source NODE_NAME WIDTH HEIGHT [moving]\n");
        return 2;
    }
    const uint32_t width = (uint32_t)atoi(argv[2]), height = (uint32_t)atoi(argv[3]);
    pw_init(&argc, &argv);
    struct source s = {0};
    s.moving = argc == 5;
    s.loop = pw_main_loop_new(NULL);
    struct pw_loop* loop = pw_main_loop_get_loop(s.loop);
    // The loop delivers these signals as ordinary callbacks, so on_quit may call PipeWire, and
    // main still gets to its cleanup.
    pw_loop_add_signal(loop, SIGINT, on_quit, &s);
    pw_loop_add_signal(loop, SIGTERM, on_quit, &s);
    pw_loop_add_io(loop, STDIN_FILENO, SPA_IO_IN | SPA_IO_HUP, false, on_input, &s);
    s.stream = pw_stream_new_simple(loop, argv[1],
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, argv[1],
                                                      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
                                                      NULL),
                                    &stream_events, &s);
    uint8_t storage[512];
    struct spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const struct spa_pod* params[] = {format_param(&b, width, height)};
    // DRIVER lets on_timer set the pace, and MAP_BUFFERS fills in the data pointers that
    // on_process writes through. Without the RT_PROCESS flag, on_process runs on the main loop
    // rather than on a realtime thread.
    if (pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS, params, 1) < 0) {
        fprintf(stderr, "test_cast_source: cannot connect\n");
        return 1;
    }
    s.timer = pw_loop_add_timer(loop, on_timer, &s);
    // First expiry and interval are both 1000000000 / 30 = 33333333 nanoseconds, counted from now
    // because the last argument of the call is false.
    struct timespec period = {0, 1000000000L / RATE};
    pw_loop_update_timer(loop, s.timer, &period, &period, false);
    pw_main_loop_run(s.loop);
    // The stream uses the loop, so it has to go first, and the library is shut down last.
    pw_stream_destroy(s.stream);
    pw_main_loop_destroy(s.loop);
    pw_deinit();
    return 0;
}
