// Renders the first second of a module to a 16-bit WAV file, with zrv and libsndfile:
//   g++ -std=c++20 render.cpp $(pkg-config --cflags --libs zrv sndfile) -o render
//   ./render song.xm song.wav
#include <sndfile.h>
#include <zrv/zrv.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: render MODULE OUT.wav\n");
    return 2;
  }
  try {
    zrv::Player player = zrv::Player::FromFile(argv[1]);
    std::vector<int16_t> sound(size_t(player.Rate()) * player.Channels());
    const size_t frames = player.Render(sound.data(), player.Rate());  // fewer if the song ends sooner

    SF_INFO format{};
    format.samplerate = int(player.Rate());
    format.channels = player.Channels();
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[2], SFM_WRITE, &format);
    if (!file) {
      std::fprintf(stderr, "render: %s: %s\n", argv[2], sf_strerror(nullptr));
      return 1;
    }
    const bool written = sf_writef_short(file, sound.data(), sf_count_t(frames)) == sf_count_t(frames);
    sf_close(file);
    return written ? 0 : 1;
  } catch (const zrv::Error& error) {
    std::fprintf(stderr, "render: %s: %s\n", argv[1], error.what());
    return 1;
  }
}
