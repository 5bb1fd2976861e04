/* Every function of <zrv/zrv_c.h>, against the installed library: what each gives for a real
   module and what each refuses.
     every_call MODULE.mod */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zrv/zrv_c.h>

/* Failed checks over the whole run. CHECK adds to it and main turns any count above zero into exit
   status 1, so one run can report several failures. */
static int failures = 0;

/* Evaluates the condition once and carries on after a failure, so code that needs a pointer must
   still test it, as main does for p and f. Unlike assert it is not removed by NDEBUG, so the calls
   inside the conditions always run. The do-while makes it one statement, also after an if without
   braces. */
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "every_call:%d: %s\n", __LINE__, #condition);   \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

static void check_refusals(const char* module) {
  const char junk[] = "no module at all, only some words";
  int error = 0;
  CHECK(zrv_open_memory(junk, sizeof junk, NULL, &error) == NULL);
  /* strstr returns the start of the match, so equality with the text itself means that the text
     begins with "Error ". */
  CHECK(error > 0 && strstr(zrv_error_text(error), "Error ") == zrv_error_text(error));
  CHECK(zrv_open_file("/nonexistent/song.xm", NULL, &error) == NULL && error > 0);
  CHECK(zrv_open_file(NULL, NULL, &error) == NULL && error == ZRV_ERROR_INVALID_ARGUMENT);

  /* Settings out of range, and settings zrv_settings_init never saw. */
  zrv_settings s;
  /* The settings are initialised again before each new field is spoiled, so a refusal can only
     come from that one field. */
  zrv_settings_init(&s);
  s.mode = 4;
  CHECK(zrv_open_file(module, &s, &error) == NULL && error == ZRV_ERROR_INVALID_ARGUMENT);
  zrv_settings_init(&s);
  s.rules = 7;
  CHECK(zrv_open_file(module, &s, &error) == NULL && error == ZRV_ERROR_INVALID_ARGUMENT);
  zrv_settings_init(&s);
  /* The size field must match the structure: both 0 and 8 bytes too many are refused. The second
     case needs no new init, since size is the only field changed. */
  s.size = 0;
  CHECK(zrv_open_file(module, &s, &error) == NULL && error == ZRV_ERROR_INVALID_ARGUMENT);
  s.size = sizeof s + 8;
  CHECK(zrv_open_file(module, &s, &error) == NULL && error == ZRV_ERROR_INVALID_ARGUMENT);
  CHECK(strcmp(zrv_error_text(ZRV_ERROR_INVALID_ARGUMENT), "Invalid argument") == 0);
  CHECK(strcmp(zrv_error_text(-99), "Unknown error") == 0);

  /* Unrecognised data gives an empty string and not NULL, so callers may compare the result
     directly. */
  CHECK(strcmp(zrv_probe(junk, sizeof junk), "") == 0);
  /* There is no result to check here; the call only has to return. */
  zrv_close(NULL);
}

/* The expectations fix what MODULE must be: a four-channel MOD with more than one order, at least
   one sample, and no damage or truncation. */
static void check_facts(zrv_player* p) {
  zrv_info info;
  CHECK(zrv_get_info(p, &info) == 0);
  CHECK(info.channels == 4 && info.orders > 1 && info.samples > 0 && info.instruments == info.samples);
  CHECK(strstr(info.format, "MOD") != NULL && strcmp(info.rules, "faithful") == 0);
  CHECK(info.title && info.tracker && info.message && info.sample_store);
  CHECK(!info.file_truncated && !info.samples_truncated && !info.patterns_damaged);
  /* Indexes start at 0, so the count itself is the first index refused, here and for the samples
     below. */
  CHECK(zrv_instrument_name(p, 0) != NULL && zrv_instrument_name(p, info.instruments) == NULL);
  zrv_sample sample;
  CHECK(zrv_get_sample(p, 0, &sample) == 0 && sample.name && sample.bits == 8 && sample.volume <= 64);
  CHECK(zrv_get_sample(p, info.samples, &sample) == ZRV_ERROR_INVALID_ARGUMENT);
  CHECK(zrv_get_sample(p, -1, &sample) == ZRV_ERROR_INVALID_ARGUMENT);
  CHECK(zrv_duration(p) > 1.0);
  CHECK(zrv_rate(p) == 44100 && zrv_channels(p) == 2 && zrv_bits(p) == 16);
}

/* One second as int16 and again from the start as float: the same values over 32768. */
static void check_renders(zrv_player* p) {
  /* Stereo frames hold two interleaved values: 44100 frames make 88200 values. */
  const size_t frames = zrv_rate(p), values = frames * 2;
  int16_t* whole = malloc(values * sizeof *whole);
  float* floats = malloc(values * sizeof *floats);
  /* Starts at -1 so that a 0 afterwards shows the call wrote it. */
  int error = -1;
  CHECK(zrv_render(p, whole, frames, &error) == frames && error == 0);
  CHECK(!zrv_ended(p) && zrv_rows_played(p) > 0 && zrv_voices(p) > 0);
  /* -1 lies outside the valid range 0 to 1, so an entry the call leaves unwritten fails the loop
     below. */
  float levels[4] = {-1, -1, -1, -1};
  CHECK(zrv_channel_levels(p, levels, 4) == 4);
  int sounding = 0;
  for (int c = 0; c < 4; ++c) {
    CHECK(levels[c] >= 0 && levels[c] <= 1);
    sounding += levels[c] > 0;
  }
  CHECK(sounding > 0);
  /* Back to the start, so that the float render covers the same second as the int16 one. */
  CHECK(zrv_seek_seconds(p, 0) == 0);
  CHECK(zrv_render_float(p, floats, frames, &error) == frames && error == 0);
  size_t differing = 0, silent = 0;
  for (size_t i = 0; i < values; ++i) {
    /* A float of 0.5 scales to 16384. A difference of up to one int16 step is allowed for
       rounding. */
    differing += fabsf(floats[i] * 32768.0f - whole[i]) > 1.0f;
    silent += whole[i] == 0;
  }
  /* Two silent renders would agree as well, so at least one value must differ from zero. */
  CHECK(differing == 0 && silent < values);
  CHECK(zrv_render(p, NULL, 10, &error) == 0 && error == ZRV_ERROR_INVALID_ARGUMENT);
  free(whole);
  free(floats);
}

/* The order matters at the end: the last seek leaves the song ended, so checks that need a playing
   song belong before it. */
static void check_seeks_and_controls(zrv_player* p) {
  CHECK(zrv_seek_order(p, 1) == 0 && zrv_position(p).order == 1);
  CHECK(zrv_seek_order_row(p, 1, 8) == 0);
  const zrv_song_position at = zrv_position(p);
  CHECK(at.order == 1 && at.row == 8 && at.speed > 0 && at.tempo > 0 && at.seconds > 0);
  /* Rows run from 0 to 63, so 64 is the first one refused. */
  CHECK(zrv_seek_order_row(p, 1, 64) == ZRV_ERROR_INVALID_ARGUMENT);
  CHECK(zrv_seek_order_row(p, -1, 0) == ZRV_ERROR_INVALID_ARGUMENT);
  CHECK(zrv_set_master_volume(p, 65) == ZRV_ERROR_INVALID_ARGUMENT && zrv_set_master_volume(p, 32) == 0);
  /* Channel 4 is the first past the four channels. Channel 0 stays muted and the master volume
     stays at 32 for the rest of this player's life. */
  CHECK(zrv_set_channel_muted(p, 4, 1) == ZRV_ERROR_INVALID_ARGUMENT && zrv_set_channel_muted(p, 0, 1) == 0);
  CHECK(zrv_set_midi_input(p, 1) == 0 && zrv_set_midi_input(p, 0) == 0);
  /* A MIDI note-on for the first channel: note 60, velocity 100. The call gives no result to
     check. */
  const uint8_t note_on[] = {0x90, 60, 100};
  zrv_send_midi(p, note_on, sizeof note_on);
  /* A time past the end is accepted and leaves the player ended. */
  CHECK(zrv_seek_seconds(p, zrv_duration(p) + 10) == 0);
  int16_t after[2 * 16];
  int error = -1;
  /* Rendering after the end gives 0 frames with error 0, unlike the refused call in check_renders,
     which gives 0 frames and an error code. */
  CHECK(zrv_ended(p) && zrv_render(p, after, 16, &error) == 0 && error == 0);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: every_call MODULE.mod\n");
    return 2;
  }
  /* Version 1.2.3, for example, would be 10203. */
  CHECK(zrv_version() == ZRV_VERSION_MAJOR * 10000 + ZRV_VERSION_MINOR * 100 + ZRV_VERSION_PATCH);
  CHECK(zrv_extension_count() > 0 && zrv_extension(zrv_extension_count()) == NULL);
  int knows_mod = 0;
  for (size_t i = 0; i < zrv_extension_count(); ++i) knows_mod |= strcmp(zrv_extension(i), "mod") == 0;
  CHECK(knows_mod);
  check_refusals(argv[1]);

  zrv_settings settings;
  zrv_settings_init(&settings);
  CHECK(settings.size == sizeof settings && settings.rate == 44100 && settings.mode == ZRV_STEREO16);
  CHECK(settings.song_end == ZRV_END_AT_REPEAT && settings.rules == ZRV_RULES_FAITHFUL && !settings.machine);
  int error = -1;
  zrv_player* p = zrv_open_file(argv[1], &settings, &error);
  CHECK(p != NULL && error == 0);
  if (!p) return 1;
  check_facts(p);
  check_renders(p);
  check_seeks_and_controls(p);
  zrv_close(p);

  /* From memory, in mono: the bytes of the same file. */
  FILE* f = fopen(argv[1], "rb");
  CHECK(f != NULL);
  if (!f) return 1;
  /* Static, to keep 1 MiB off the stack. It also bounds the module's size, as fread stops when the
     array is full. */
  static unsigned char bytes[1 << 20];
  const size_t size = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  CHECK(strstr(zrv_probe(bytes, size), "MOD") != NULL);
  /* The other settings keep their values from the first player, so only the channel count should
     change. */
  settings.mode = ZRV_MONO16;
  p = zrv_open_memory(bytes, size, &settings, &error);
  CHECK(p != NULL && error == 0 && zrv_channels(p) == 1);
  zrv_close(p);

  if (failures) fprintf(stderr, "every_call: %d checks failed\n", failures);
  return failures ? 1 : 0;
}
