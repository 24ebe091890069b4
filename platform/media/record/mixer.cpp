/*
 * Sets and reads the capture level and mute of sound cards through ALSA's simple mixer. A caller's
 * index is a place in the list of cards, which is taken afresh on each call. A volume or mute call
 * then opens that card's mixer, picks the line with recordingLineOf, acts on it and closes it
 * again, so no ALSA handle is kept between calls. systemMixer gives the ALSA mixer unless a
 * ScopedMixer has put another in its place through one shared atomic pointer.
 */
#include "platform/media/record/mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>

namespace plat::record {

namespace {

// Card numbers may have gaps: cards 0 and 2 give the list {0, 2}, so mixer index 1 is card 2.
std::vector<int> cards()
{
    std::vector<int> v;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        v.push_back(card);
    return v;
}

// Opens the simple mixer of a card and finds its recording line; closes it again on destruction.
// Only capture controls are ever touched: a card that only plays has no line here.
struct MasterLine {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* elem = nullptr;

    // A failure at any step leaves elem null, which is what callers test; a mixer already opened
    // is still closed by the destructor.
    explicit MasterLine(int index)
    {
        auto list = cards();
        if (index < 0 || index >= int(list.size()))
            return;
        std::string hw = "hw:" + std::to_string(list[size_t(index)]);
        if (snd_mixer_open(&mixer, 0) < 0)
            return;
        if (snd_mixer_attach(mixer, hw.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0
            || snd_mixer_load(mixer) < 0)
            return;
        std::vector<MixerLineInfo> lines;
        std::vector<snd_mixer_elem_t*> elems;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
            const char* n = snd_mixer_selem_get_name(e);
            lines.push_back({n ? n : "", snd_mixer_selem_has_capture_volume(e) != 0});
            // Grows in step with lines, so the index found in one fits the other.
            elems.push_back(e);
        }
        const int k = recordingLineOf(lines);
        if (k >= 0)
            elem = elems[size_t(k)];
    }
    ~MasterLine()
    {
        if (mixer)
            snd_mixer_close(mixer);
    }
};

class AlsaMixer : public Mixer {
public:
    int count() override { return int(cards().size()); }
    std::string name(int index) override
    {
        auto list = cards();
        if (index < 0 || index >= int(list.size()))
            return {};
        char* n = nullptr;
        std::string s;
        if (snd_card_get_name(list[size_t(index)], &n) == 0 && n) {
            s = n;
            // ALSA allocates the name and leaves it to the caller to free.
            free(n);
        }
        return s;
    }
    bool setMasterVolume(int index, int percent) override
    {
        MasterLine l(index);
        if (!l.elem)
            return false;
        percent = std::clamp(percent, 0, 100);
        long lo = 0, hi = 0;
        snd_mixer_selem_get_capture_volume_range(l.elem, &lo, &hi);
        // Maps percent onto the card's own range, rounding down: with 0 to 63, 50 percent sets 31,
        // which masterVolume reads back as 49.
        return snd_mixer_selem_set_capture_volume_all(l.elem, lo + (hi - lo) * percent / 100) == 0;
    }
    bool setMasterMute(int index, bool muted) override
    {
        MasterLine l(index);
        if (!l.elem)
            return false;
        // the switch is "on" when the line is live
        return snd_mixer_selem_has_capture_switch(l.elem) && snd_mixer_selem_set_capture_switch_all(l.elem, !muted) == 0;
    }
    int masterVolume(int index) override
    {
        MasterLine l(index);
        if (!l.elem)
            return -1;
        long lo = 0, hi = 0, v = 0;
        snd_mixer_selem_get_capture_volume_range(l.elem, &lo, &hi);
        snd_mixer_selem_get_capture_volume(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
        // A range without width would divide by zero, so it reads as 0.
        return hi > lo ? int((v - lo) * 100 / (hi - lo)) : 0;
    }
    bool masterMuted(int index) override
    {
        MasterLine l(index);
        if (!l.elem)
            return false;
        // Starts as on, so a line without a switch reads as not muted.
        int on = 1;
        if (snd_mixer_selem_has_capture_switch(l.elem))
            snd_mixer_selem_get_capture_switch(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        return on == 0;
    }
};

std::atomic<Mixer*>& current()
{
    static std::atomic<Mixer*> m{nullptr};
    return m;
}

} // namespace

int recordingLineOf(const std::vector<MixerLineInfo>& lines)
{
    int first = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].captureVolume)
            continue;
        // Wins wherever it stands: for "Mic" and then "Capture", both with a volume, the answer is
        // 1.
        if (lines[i].name == "Capture")
            return int(i);
        if (first < 0)
            first = int(i);
    }
    return first;
}

Mixer& systemMixer()
{
    if (Mixer* m = current().load())
        return *m;
    static AlsaMixer* alsa = new AlsaMixer;
    return *alsa;
}

// Scopes may nest if they end in reverse order, since each puts back the pointer it replaced.
ScopedMixer::ScopedMixer(Mixer& m) : previous(current().exchange(&m)) {}
ScopedMixer::~ScopedMixer() { current().store(previous); }

} // namespace plat::record
