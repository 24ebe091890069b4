/*
 * Puts FFmpeg's error codes, sample formats and logging behind plain types, checks input options
 * and keeps a registry of input kinds. A kind is registered with a factory; createAudioInput later
 * builds an input from it, and an AudioInputContext carries that input's options and log lines.
 * resolveOptions merges those options with the defaults in the kind's table. The kept log lines
 * and the registry are each guarded by a mutex.
 */
#include "platform/media/record/audio_input.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <charconv>
#include <mutex>

namespace plat::record {

const int kErrInvalid = AVERROR(EINVAL);
const int kErrIo = AVERROR(EIO);
const int kErrNoMemory = AVERROR(ENOMEM);
const int kErrAgain = AVERROR(EAGAIN);
const int kErrEof = AVERROR_EOF;

std::string errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

SampleFormat sampleFormatByName(const std::string& name)
{
    switch (av_get_sample_fmt(name.c_str())) {
    case AV_SAMPLE_FMT_NONE: return SampleFormat::None;
    case AV_SAMPLE_FMT_U8: return SampleFormat::U8;
    case AV_SAMPLE_FMT_S16: return SampleFormat::S16;
    default: return SampleFormat::Other;
    }
}

struct AudioInputContext::Impl {
    AVClass avclass{};
    const AVClass* self = &avclass;   // what av_log sees as the logging object
    mutable std::mutex m;
    std::vector<std::pair<int, std::string>> lines;
};

AudioInputContext::AudioInputContext(std::string className) : cls(std::move(className)), d(std::make_unique<Impl>())
{
    // The class keeps a bare pointer into cls; it stays valid because the context cannot be copied
    // and cls does not change after construction.
    d->avclass.class_name = cls.c_str();
    d->avclass.item_name = av_default_item_name;
    d->avclass.version = LIBAVUTIL_VERSION_INT;
}

AudioInputContext::~AudioInputContext() = default;

void AudioInputContext::log(int level, const std::string& text)
{
    // av_log expects the address of a struct whose first member is an AVClass pointer, hence
    // &d->self. The "%s" keeps percent signs in text from being read as format directives.
    av_log(&d->self, level, "%s", text.c_str());
    std::lock_guard lk(d->m);
    d->lines.emplace_back(level, text);
}

std::vector<std::pair<int, std::string>> AudioInputContext::logLines() const
{
    std::lock_guard lk(d->m);
    return d->lines;
}

std::string AudioInputContext::lastErrorLine() const
{
    std::lock_guard lk(d->m);
    for (auto it = d->lines.rbegin(); it != d->lines.rend(); ++it) {
        // FFmpeg's levels fall as severity rises, so this accepts errors (16) and graver lines and
        // skips info (32).
        if (it->first <= kLogError) {
            std::string s = it->second;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            return s;
        }
    }
    return {};
}

bool resolveOptions(const std::vector<InputOption>& table, const AudioInputContext& ctx,
                    std::map<std::string, int64_t>& ints, std::map<std::string, std::string>& strings,
                    std::string& error)
{
    // Defaults go in first and the given options overwrite them, so a refusal leaves both maps
    // partly filled.
    for (const InputOption& o : table) {
        if (o.isString)
            strings[o.name] = o.defaultString ? o.defaultString : "";
        else
            ints[o.name] = o.defaultInt;
    }
    for (const auto& [name, value] : ctx.options) {
        const InputOption* opt = nullptr;
        for (const InputOption& o : table)
            if (name == o.name)
                opt = &o;
        if (!opt) {
            error = "Option '" + name + "' not found";
            return false;
        }
        if (opt->isString) {
            strings[name] = value;
            continue;
        }
        int64_t v = 0;
        // from_chars stops at the first non-digit, so the end pointer must be compared too: "12x"
        // reads 12, stops before x and is refused.
        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
            error = "Unable to parse option value \"" + value + "\" for " + name;
            return false;
        }
        if (v < opt->min || v > opt->max) {
            error = "Value " + value + " for parameter '" + name + "' out of range";
            return false;
        }
        ints[name] = v;
    }
    return true;
}

namespace {
struct Kinds {
    std::mutex m;
    std::map<std::string, AudioInputFactory> factories;
};
Kinds& kinds()
{
    static auto* k = new Kinds;
    return *k;
}
} // namespace

void registerAudioInputKind(const std::string& name, AudioInputFactory factory)
{
    std::lock_guard lk(kinds().m);
    kinds().factories[name] = std::move(factory);
}

std::unique_ptr<AudioInput> createAudioInput(const std::string& name)
{
    AudioInputFactory f;
    {
        std::lock_guard lk(kinds().m);
        auto it = kinds().factories.find(name);
        if (it == kinds().factories.end())
            return nullptr;
        // The factory is copied so that it runs without the lock and may itself register or create
        // kinds.
        f = it->second;
    }
    return f();
}

} // namespace plat::record
