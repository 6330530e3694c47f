#include "platform/wayland/pipewire/pipewire_params.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>

#include <errno.h>

const struct spa_pod* kestrum_pw_video_formats(struct spa_pod_builder* builder, uint32_t width, uint32_t height)
{
    struct spa_pod_frame frame;
    spa_pod_builder_push_object(builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                        0);
    if (width > 0 && height > 0) {
        spa_pod_builder_add(builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&SPA_RECTANGLE(width, height)), 0);
    } else {
        spa_pod_builder_add(builder, SPA_FORMAT_VIDEO_size,
                            SPA_POD_CHOICE_RANGE_Rectangle(&SPA_RECTANGLE(1920, 1080), &SPA_RECTANGLE(1, 1),
                                                           &SPA_RECTANGLE(16384, 16384)),
                            0);
    }
    spa_pod_builder_add(builder, SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&SPA_FRACTION(30, 1), &SPA_FRACTION(0, 1),
                                                      &SPA_FRACTION(1000, 1)),
                        0);
    return (const struct spa_pod*)spa_pod_builder_pop(builder, &frame);
}

const struct spa_pod* kestrum_pw_shm_buffers(struct spa_pod_builder* builder)
{
    return (const struct spa_pod*)spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)));
}

const struct spa_pod* kestrum_pw_header_meta(struct spa_pod_builder* builder)
{
    return (const struct spa_pod*)spa_pod_builder_add_object(builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                             SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                                             SPA_PARAM_META_size,
                                                             SPA_POD_Int(sizeof(struct spa_meta_header)));
}

int kestrum_pw_parse_video_format(const struct spa_pod* param, uint32_t* format, uint32_t* width, uint32_t* height)
{
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0)
        return -EINVAL;
    if (mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return -ENOTSUP;
    struct spa_video_info_raw info;
    if (spa_format_video_raw_parse(param, &info) < 0)
        return -EINVAL;
    *format = info.format;
    *width = info.size.width;
    *height = info.size.height;
    return 0;
}
