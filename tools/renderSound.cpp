// Renders one sound or music file of the game to a WAV file, to listen to and to measure.
//
//     renderSound IN.json OUT.wav [--stereo]
//
// Prints the length, the peak and the RMS level, and how close the mix came to clipping.

#include "platform/sound/soundFile.hpp"
#include "platform/sound/synth.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--stereo")) {
        std::fprintf(stderr, "usage: renderSound IN.json OUT.wav [--stereo]\n");
        return 2;
    }
    try {
        const vigil::Sound sound = vigil::loadSound(argv[1]);
        const vigil::Rendered r = vigil::renderSound(sound, argc == 4 ? 2 : 1);
        if (!vigil::writeWav(argv[2], r.samples, r.rate, r.channels)) {
            std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
            return 1;
        }
        const vigil::Levels l = vigil::measureLevels(r);
        std::printf("%s: %.3f s%s, peak %.2f dBFS, RMS %.2f dBFS, mix peak %.3f of full scale, %zu tones\n",
                    sound.name.c_str(), l.seconds, sound.loops ? " loop" : "", l.peakDb, l.rmsDb, r.peakBeforeLimiter,
                    sound.tones.size());
    } catch (const vigil::SoundError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
