// Writes a plain film the way the films tool writes the game's: a few pictures of 80 x 60 at a
// rate, with sound or without, for the film tests to play in every way the game can.
//
//     film_samples OUT FPS PICTURES [--sound]

#include "films/filmWriter.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: film_samples OUT FPS PICTURES [--sound]\n");
        return 2;
    }
    const int fps = std::atoi(argv[2]), pictures = std::atoi(argv[3]);
    const bool sound = argc == 5 && std::string(argv[4]) == "--sound";
    av_log_set_level(AV_LOG_QUIET);
    try {
        vigil::films::FilmWriter film(argv[1], 40, 30, 2, fps);
        vigil::Frame frame;
        frame.width = 40;
        frame.height = 30;
        frame.pixels.assign(40 * 30, 0x336699ffu);
        if (sound) film.setSound(std::vector<std::int16_t>(static_cast<std::size_t>(44100) * 2 * pictures / fps, 100));
        for (int i = 0; i < pictures; ++i) {
            frame.pixels[static_cast<std::size_t>(i) % frame.pixels.size()] = 0xffffffffu;
            film.addPicture(frame);
        }
        film.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "film_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
