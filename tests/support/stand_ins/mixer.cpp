/*
 * Keeps a volume and a mute flag for each mixer index; setters refuse an index outside the count,
 * and getters answer -1 or false for it.
 */
#include "support/stand_ins/mixer.h"

#include <algorithm>

namespace plat::record {

bool FakeMixer::setMasterVolume(int mixer, int percent)
{
    if (mixer < 0 || mixer >= count())
        return false;
    // A percent out of range is clamped, not refused: 130 is stored as 100.
    volumes[size_t(mixer)] = std::clamp(percent, 0, 100);
    return true;
}

bool FakeMixer::setMasterMute(int mixer, bool muted)
{
    if (mixer < 0 || mixer >= count())
        return false;
    mutes[size_t(mixer)] = muted;
    return true;
}

int FakeMixer::masterVolume(int mixer) { return mixer >= 0 && mixer < count() ? volumes[size_t(mixer)] : -1; }
bool FakeMixer::masterMuted(int mixer) { return mixer >= 0 && mixer < count() && mixer < int(mutes.size()) && mutes[size_t(mixer)]; }

} // namespace plat::record
