/* Renders the first second of a module to a 16-bit WAV file with zrv's C interface, and prints
   the song's facts:
     cc -std=c99 render.c $(pkg-config --cflags --libs zrv) -o render
     ./render song.xm song.wav */
#include <stdio.h>
#include <stdlib.h>
#include <zrv/zrv_c.h>

/* A WAV header's little-endian fields. */
static void put(FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) fputc((int)(value >> (8 * i) & 0xFF), f);
}

static int write_wav(const char* path, const int16_t* frames, size_t count, uint32_t rate, int channels) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  const uint32_t data_bytes = (uint32_t)(count * (size_t)channels * 2);
  fputs("RIFF", f);
  put(f, 36 + data_bytes, 4);
  fputs("WAVEfmt ", f);
  put(f, 16, 4);
  put(f, 1, 2); /* PCM */
  put(f, (uint32_t)channels, 2);
  put(f, rate, 4);
  put(f, rate * (uint32_t)channels * 2, 4);
  put(f, (uint32_t)channels * 2, 2);
  put(f, 16, 2);
  fputs("data", f);
  put(f, data_bytes, 4);
  for (size_t i = 0; i < count * (size_t)channels; ++i) put(f, (uint16_t)frames[i], 2);
  return fclose(f) == 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: render MODULE OUT.wav\n");
    return 2;
  }
  int error = 0;
  zrv_player* player = zrv_open_file(argv[1], NULL, &error);
  if (!player) {
    fprintf(stderr, "render: %s: %s\n", argv[1], zrv_error_text(error));
    return 1;
  }
  zrv_info info;
  if (zrv_get_info(player, &info) == 0) {
    printf("%s: %s \"%s\", %d channels, %.3f s\n", argv[1], info.format, info.title, info.channels,
           zrv_duration(player));
  }
  const uint32_t rate = zrv_rate(player);
  const int channels = zrv_channels(player);
  int16_t* sound = malloc(sizeof *sound * rate * (size_t)channels);
  if (!sound) {
    zrv_close(player);
    return 1;
  }
  const size_t frames = zrv_render(player, sound, rate, &error); /* fewer if the song ends sooner */
  const int written = error == 0 && write_wav(argv[2], sound, frames, rate, channels);
  if (error) fprintf(stderr, "render: %s: %s\n", argv[1], zrv_error_text(error));
  free(sound);
  zrv_close(player);
  return written ? 0 : 1;
}
