// Sound input from ALSA capture cards. Device -1 is ALSA's "default" device, device N the N-th
// card with a capture device ("plughw:<card>", converted to the asked format by ALSA).
#include <alsa/asoundlib.h>

#include <cstring>
#include <vector>

#include "platform/media/record/driver_device.h"

namespace plat::record {

namespace {

struct Card {
    int number;
    std::string name;
};

// The list is built anew on each call, so an index into it holds only while the set of cards stays
// the same between two calls.
std::vector<Card> captureCards()
{
    std::vector<Card> cards;
    // Passing -1 asks snd_card_next for the first card; it sets card back to -1 after the last
    // one, which ends the loop.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        char hw[32];
        std::snprintf(hw, sizeof hw, "hw:%d", card);
        snd_ctl_t* ctl = nullptr;
        // A card whose control interface does not open is left out, and the cards after it move
        // down one index.
        if (snd_ctl_open(&ctl, hw, 0) < 0)
            continue;
        bool capture = false;
        int dev = -1;
        while (!capture && snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
            snd_pcm_info_t* info;
            snd_pcm_info_alloca(&info);
            snd_pcm_info_set_device(info, unsigned(dev));
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            capture = snd_ctl_pcm_info(ctl, info) == 0;
        }
        snd_ctl_card_info_t* ci;
        snd_ctl_card_info_alloca(&ci);
        std::string name = snd_ctl_card_info(ctl, ci) == 0 ? snd_ctl_card_info_get_name(ci) : hw;
        snd_ctl_close(ctl);
        if (capture)
            cards.push_back({card, name});
    }
    return cards;
}

// On success the caller owns pcm and must close it. On a format failure the handle is closed and
// set to null here, so queryFormat() does not close it a second time. A failure to open is
// reported as kWaveAllocated, whatever ALSA's own error was.
int openPcm(const std::string& pcmName, const WaveFormat& f, snd_pcm_t*& pcm)
{
    pcm = nullptr;
    if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return kWaveAllocated;
    // The 1 lets ALSA resample, and 500000 is the latency in microseconds: at 44100 Hz half a
    // second is 22050 frames.
    int err = snd_pcm_set_params(pcm, f.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                 SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.samplesPerSec, 1, 500000);
    if (err < 0) {
        snd_pcm_close(pcm);
        pcm = nullptr;
        return kWaveBadFormat;
    }
    return kWaveOk;
}

class AlsaDevice : public DriverDevice {
public:
    AlsaDevice(snd_pcm_t* pcm, const WaveFormat& f, WaveCallback cb) : DriverDevice(f, std::move(cb)), pcm(pcm) {}
    ~AlsaDevice() override
    {
        stopThread();   // the driver thread ends before the handle goes
        snd_pcm_close(pcm);
    }

protected:
    // Gives len once a whole buffer is there, 0 while frames are still missing and -1 when the
    // device is lost. Frames gather in pending across calls and dst stays untouched until the end.
    // With len 4096 and blockAlign 4, 1024 frames are wanted; if 600 arrive, have stays 600 and
    // the next call reads the other 424 at byte 2400.
    int capture(uint8_t* dst, uint32_t len, bool) override
    {
        uint32_t frames = len / format.blockAlign;
        // A buffer of another length starts afresh, and the frames gathered for the old length are
        // dropped.
        if (pending.size() != len)
            pending.assign(len, 0), have = 0;
        if (!running) {
            if (snd_pcm_prepare(pcm) < 0 || snd_pcm_start(pcm) < 0)
                return -1;
            running = true;
        }
        // Waits at most 50 ms; if nothing came by then, the read below yields -EAGAIN and the call
        // returns 0.
        int w = snd_pcm_wait(pcm, 50);
        if (w < 0 && snd_pcm_recover(pcm, w, 1) < 0)
            return -1;
        while (have < frames) {
            snd_pcm_sframes_t r = snd_pcm_readi(pcm, pending.data() + size_t(have) * format.blockAlign, frames - have);
            if (r == -EAGAIN)
                return 0;
            if (r < 0) {
                if (r == -ENODEV || snd_pcm_recover(pcm, int(r), 1) < 0)
                    return -1;   // unplugged
                continue;
            }
            have += uint32_t(r);
        }
        std::memcpy(dst, pending.data(), len);
        have = 0;
        return int(len);
    }
    // Discards what ALSA and pending still hold. Clearing running makes the next capture() prepare
    // and start the stream again, which ALSA needs after a drop.
    void onStop() override
    {
        if (pcm && running)
            snd_pcm_drop(pcm);
        running = false;
        have = 0;
    }

private:
    snd_pcm_t* pcm;
    std::vector<uint8_t> pending;
    uint32_t have = 0;
    bool running = false;
};

class AlsaBackend : public WaveInBackend {
public:
    int deviceCount() override { return int(captureCards().size()); }
    std::string deviceName(int index) override
    {
        auto cards = captureCards();
        return index >= 0 && index < int(cards.size()) ? cards[size_t(index)].name : std::string();
    }
    // The check really opens the device, so one that is in use answers kWaveAllocated and not a
    // verdict on the format.
    int queryFormat(int index, const WaveFormat& f) override
    {
        snd_pcm_t* pcm = nullptr;
        int r = openPcm(pcmName(index), f, pcm);
        if (pcm)
            snd_pcm_close(pcm);
        return r;
    }
    int open(int index, const WaveFormat& f, WaveCallback cb, std::unique_ptr<WaveInDevice>& out) override
    {
        snd_pcm_t* pcm = nullptr;
        int r = openPcm(pcmName(index), f, pcm);
        if (r != kWaveOk)
            return r;
        auto dev = std::make_unique<AlsaDevice>(pcm, f, std::move(cb));
        // Called on the finished object, so virtual calls reach the overrides of AlsaDevice.
        dev->launch();
        out = std::move(dev);
        return kWaveOk;
    }

private:
    // The index counts capture cards and is not ALSA's card number: if only cards 0 and 2 can
    // record, index 1 gives "plughw:2".
    static std::string pcmName(int index)
    {
        if (index < 0)
            return "default";
        auto cards = captureCards();
        if (index >= int(cards.size()))
            return "";
        return "plughw:" + std::to_string(cards[size_t(index)].number);
    }
};

} // namespace

WaveInBackend& alsaWaveInBackend()
{
    static AlsaBackend* b = new AlsaBackend;
    return *b;
}

} // namespace plat::record
