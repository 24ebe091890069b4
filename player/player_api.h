#pragma once
// The plain C interface of the media player library, shared by the library and by the program
// that loads it: the file name, the export names and the function types of the exports.
//
// Windows are QWidget pointers of the loading process (the library lives in the same process and
// the same Qt, and needs the caller's application object). Text crosses as NUL-terminated UTF-16;
// the text getFilename hands out stays valid until the file name changes. setFilename only starts
// opening a file: the open-file event follows once it plays, the open-failed event when it cannot
// be played (the file before plays on in the meantime and then). A frame handed out by
// Capture is one block from malloc: the caller owns it and releases it with free(). The events
// run on the thread that called Create, from its Qt event loop.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef void* PlayerWindow;

struct PlayerRect {
    int32_t left, top, right, bottom;
};

// A copied video frame: width x height pixels of 0xAARRGGBB (B, G, R, A bytes), rows of stride
// bytes, top row first; the pixels follow the header in the same block.
struct PlayerBitmap {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t reserved;
};

// Events: the library calls the registered code with the registered data first.
typedef void (*PlayerStateEvent)(void* data, int32_t state);
typedef void (*PlayerPositionEvent)(void* data, int64_t positionUs, int64_t durationUs);
typedef void (*PlayerOpenFileEvent)(void* data, int64_t durationUs, int32_t frameWidth, int32_t frameHeight);
// A file given to setFilename that cannot be played; the name as it was given.
typedef void (*PlayerOpenFailedEvent)(void* data, const char16_t* fileName);

} // extern "C"

inline uint8_t* playerBitmapPixels(PlayerBitmap* b)
{
    return reinterpret_cast<uint8_t*>(b) + sizeof(PlayerBitmap);
}
inline const uint8_t* playerBitmapPixels(const PlayerBitmap* b)
{
    return reinterpret_cast<const uint8_t*>(b) + sizeof(PlayerBitmap);
}

namespace player_api {

// The library's file in the program folder.
inline constexpr const char* kLibraryFile = "libLumiPlayer.so";
// The version text that GetVersion hands out.
inline constexpr const char16_t* kVersion = u"v1.2";

// Play states (ordinals).
enum : int32_t { kPlay = 0, kPause = 1, kResume = 2, kStep = 3, kStop = 4, kEnd = 5 };

using CreateFn = PlayerWindow (*)(PlayerWindow parent, const char16_t* libPath);
using VoidFn = void (*)();
using SetTextFn = void (*)(const char16_t* text);
using GetTextFn = const char16_t* (*)();
using SetInt64Fn = void (*)(int64_t value);
using GetInt64Fn = int64_t (*)();
using SetIntFn = void (*)(int32_t value);
using GetIntFn = int32_t (*)();
using SetBoolFn = void (*)(bool value);
using GetBoolFn = bool (*)();
using SeekFn = void (*)(float value, float max);
using SetBoundsFn = void (*)(PlayerRect bounds);
using CaptureFn = PlayerBitmap* (*)();
using SetEventFn = void (*)(void* code, void* data);

} // namespace player_api
