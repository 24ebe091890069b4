#pragma once
/* The plain C interface of a filter module: a shared object in the program folder exporting
   lumi_filter_factory. The host asks it for the factory of a class identifier and wraps each
   instance as a transform filter of the capture graph. No C++ object crosses the boundary. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMI_FILTER_API_VERSION 4u

typedef struct LumiVideoFormat {
    uint32_t fourcc;      /* 'MJPG', 'YUY2', or 0 for packed BGR24 */
    int32_t width;
    int32_t height;       /* BGR24: positive = bottom-up rows */
    int32_t bitCount;
    uint32_t sizeImage;
    int64_t frameInterval; /* 100 ns */
} LumiVideoFormat;

/* Where a frame is shown: the whole frame at shown_width x shown_height pixels, of which only the
   part (left, top, width, height), in those pixels, can be seen. */
typedef struct LumiShownArea {
    int32_t shown_width, shown_height;
    int32_t left, top, width, height;
} LumiShownArea;

/* What a transformed frame holds: the part (left, top, width, height) of the frame transformed at
   scaled_width x scaled_height; its pixels are packed, width per row, height rows. */
typedef struct LumiFrameView {
    int32_t scaled_width, scaled_height;
    int32_t left, top, width, height;
} LumiFrameView;

typedef struct LumiFilterInstance LumiFilterInstance;

typedef struct LumiFilterFactory {
    uint32_t version;
    LumiFilterInstance* (*create)(void);
    void (*destroy)(LumiFilterInstance*);
    /* 0 when the input format is taken; fills the output format. */
    int (*accept_input)(LumiFilterInstance*, const LumiVideoFormat* in, LumiVideoFormat* out);
    /* Transforms one frame; 0 on success with *out_len bytes written. */
    int (*process)(LumiFilterInstance*, const uint8_t* in, size_t in_len, uint8_t* out,
                   size_t out_cap, size_t* out_len);
    /* The module's one control value (the rotation of the rotate filter); 0 on success,
       negative when the module has no control or refuses the value. */
    int (*set_control)(LumiFilterInstance*, uint32_t value);
    /* How many instances the host may run side by side on the frames of one stream (each frame on
       one instance, every instance given the same input format); 0 or 1: one instance, one frame
       at a time. Only for modules without a control value: each frame stands alone. */
    uint32_t parallel_instances;
    /* May be null: transforms one frame where it lies, when the output takes the
       input's place (the same size): 0 on success with *out_len bytes now in buf, 1 when the
       module needs process() for this frame, negative when the frame cannot be transformed. */
    int (*process_in_place)(LumiFilterInstance*, uint8_t* buf, size_t len, size_t* out_len);
    /* May be null: transforms one frame for where it is shown, only as much of it as can be seen
       there (at least the seen part, at least at the shown scale, never beyond the whole frame);
       0 on success with *out_len bytes written and *got telling what they hold, 1 when the whole
       frame serves as well (then process() is called), 2 when out_cap is below the *out_len bytes
       it needs (the host calls again with that room), negative when the frame cannot be
       transformed. */
    int (*process_view)(LumiFilterInstance*, const uint8_t* in, size_t in_len, const LumiShownArea* shown,
                        uint8_t* out, size_t out_cap, size_t* out_len, LumiFrameView* got);
} LumiFilterFactory;

/* Returns 0 and the factory of class_id, or a negative value for an unknown class. */
typedef int (*LumiFilterFactoryFn)(const char* class_id, const LumiFilterFactory** factory);
#define LUMI_FILTER_FACTORY_SYMBOL "lumi_filter_factory"

#ifdef __cplusplus
}
#endif
