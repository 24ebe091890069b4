#pragma once
// Audio input kinds of the encoder. An input kind ("wavecapture") is registered by name; an encoder
// task that opens an input with "-f <name>" creates one and reads its header at once, then reads
// its packets on the encoder's own thread. Result codes are those of the FFmpeg libraries.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat::record {

// Result codes (negative errors, as FFmpeg gives them).
extern const int kErrInvalid;   // invalid argument
extern const int kErrIo;        // input/output error
extern const int kErrNoMemory;
extern const int kErrAgain;     // try again
extern const int kErrEof;       // end of file
std::string errorText(int code);

// Log levels of FFmpeg's log.
enum LogLevel : int { kLogError = 16, kLogInfo = 32, kLogDebug = 48 };

enum class SampleFormat { None, U8, S16, Other };
// FFmpeg's sample-format names ("u8", "s16", "flt", ...).
SampleFormat sampleFormatByName(const std::string& name);

// The sound an input delivers: interleaved PCM, unsigned 8-bit or signed 16-bit little-endian.
struct AudioStreamInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 16;
};

// The context of one opened input: its name, its options (by option name) and its log.
class AudioInputContext {
public:
    explicit AudioInputContext(std::string className = "input");
    ~AudioInputContext();
    AudioInputContext(const AudioInputContext&) = delete;
    AudioInputContext& operator=(const AudioInputContext&) = delete;

    std::string inputName;
    std::map<std::string, std::string> options;
    bool nonBlocking = false;

    // To FFmpeg's log under the input's class name, and kept for lastErrorLine and tests.
    void log(int level, const std::string& text);
    std::vector<std::pair<int, std::string>> logLines() const;
    std::string lastErrorLine() const;   // without the line break
    const std::string& className() const { return cls; }

private:
    std::string cls;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An option of an input kind's option table.
struct InputOption {
    const char* name;
    const char* help;
    bool isString;
    int64_t defaultInt;
    const char* defaultString;
    int64_t min;
    int64_t max;
};
// Resolves the table against ctx.options: every value the table names, defaults for the missing
// ones. Refuses (false, message in error) an unknown option, a non-number or a value out of range.
bool resolveOptions(const std::vector<InputOption>& table, const AudioInputContext& ctx,
                    std::map<std::string, int64_t>& ints, std::map<std::string, std::string>& strings,
                    std::string& error);

class AudioInput {
public:
    virtual ~AudioInput() = default;
    virtual int readHeader(AudioInputContext& ctx) = 0;               // 0 or a negative error
    virtual int readPacket(std::vector<uint8_t>& packet) = 0;         // size, or a negative error
    virtual int readClose() = 0;
    virtual AudioStreamInfo streamInfo() const = 0;
    virtual std::string className() const = 0;                        // name of its option class
    // Any thread: a readPacket that waits returns soon (try again); the recording is ending.
    virtual void interrupt() {}
};

using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;
void registerAudioInputKind(const std::string& name, AudioInputFactory factory);
std::unique_ptr<AudioInput> createAudioInput(const std::string& name);   // nullptr when unknown

} // namespace plat::record
