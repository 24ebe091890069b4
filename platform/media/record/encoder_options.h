#pragma once
// The option texts of encoder tasks, parsed. Only the options the recorders use are known; any
// other option, or a value these inputs and outputs cannot take, is refused with a message.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plat::record {

struct Rate {
    int num = 0;
    int den = 1;
};

struct InputOptions {
    std::string format;            // -f
    std::string inputType;         // -input_type: "bmp" (rows bottom-up) or "canvas" (top-down)
    std::string pixelFormat;       // -pix_fmt
    Rate rate;                     // -r
    int width = 0, height = 0;     // -s
    // audio input options by their option names: sample_rate (-ar), channels (-ac), sample_fmt,
    // bufsize, pause_pointer
    std::map<std::string, std::string> sourceOptions;
};

struct OutputOptions {
    std::string videoCodec;        // -c:v mpeg4
    int64_t videoBitRate = 0;      // -b:v
    std::string audioCodec;        // -c:a aac
    int64_t audioBitRate = 0;      // -b:a
    int sampleRate = 0;            // -ar (0: the input's rate)
    Rate rate;                     // -r
    int width = 0, height = 0;     // -s
    bool strictExperimental = false;
    bool vsyncAuto = false;        // -vsync -1
    std::vector<std::pair<int, int>> maps;   // -map input:stream
};

// videoKind: the name of the frame input kind ("frameinput"); other -f values are audio kinds.
bool parseInputOptions(const std::string& text, const std::string& videoKind, InputOptions& out, std::string& error);
bool parseOutputOptions(const std::string& text, OutputOptions& out, std::string& error);

} // namespace plat::record
