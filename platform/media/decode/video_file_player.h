#pragma once
// A small video file player: demuxes and decodes a local video file on a worker thread and hands
// every decoded frame (32-bit BGRA) and every state change to the main thread through the
// dispatcher. It shows nothing itself and plays no sound; the owner paints the frames.
//
// All public operations are called on the main thread; the sinks run there too. Destroying the
// player stops and joins its worker and drops every frame or state call still queued for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::media {

// One decoded picture: width x height pixels, 4 bytes each (B, G, R, A with A = 255), rows of
// width * 4 bytes, top row first.
struct DecodedFrame {
    int width = 0;
    int height = 0;
    int64_t number = 0;        // 1-based number of the frame in the file
    int64_t timeMs = 0;        // presentation time from the start of the file
    std::vector<uint8_t> pixels;
};

enum class PlayState { Closed, Stopped, Playing, Paused };

class VideoFilePlayer {
public:
    using FrameSink = std::function<void(const DecodedFrame&)>;
    using StateSink = std::function<void(PlayState oldState, PlayState newState)>;

    VideoFilePlayer();
    ~VideoFilePlayer();
    VideoFilePlayer(const VideoFilePlayer&) = delete;
    VideoFilePlayer& operator=(const VideoFilePlayer&) = delete;

    void setFrameSink(FrameSink sink);
    void setStateSink(StateSink sink);

    // Opens a local file (no other protocol) and decodes up to the frame numbered startFrame
    // (1 = the first), which is handed to the frame sink; the player is then paused there.
    // False (and Closed) when the file is missing, not local, or has no decodable video (pictures
    // beyond the media reader's limits are not decodable).
    bool open(const std::string& path, int64_t startFrame = 1);
    void close();

    bool isOpen() const;
    int videoWidth() const;
    int videoHeight() const;
    int64_t durationMs() const;     // 0 when unknown
    PlayState state() const;

    // Playback is paced by the file's time stamps against plat::core::clock(). At the end of the
    // file the state becomes Stopped and the last frame stays shown.
    void play();
    void pause();
    void stop();
    // Moves to the time position (milliseconds from the start) and hands that frame to the sink;
    // the state is kept (a playing player plays on from there).
    void setPositionMs(int64_t ms);

    // Main thread, for tests without an event loop: true once every command given so far has
    // been served by the worker and its frames and state calls are queued on the dispatcher.
    bool idle() const;

private:
    void setState(PlayState s);
    struct Impl;
    std::unique_ptr<Impl> d;
    PlayState st = PlayState::Closed;
    FrameSink frameSink;
    StateSink stateSink;
};

} // namespace plat::media
