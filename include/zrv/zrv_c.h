/* zrv for C (C99) and every language that calls C: the player of <zrv/zrv.h> behind an opaque
   handle. No function throws; failures are return values. Link with pkg-config's zrv.

   Threads: different players may be used from different threads at the same time; one player is
   used by one thread at a time. The functions that take no player may be called from any thread.
   Strings: UTF-8, NUL-terminated. Those a player returns are owned by it and stay valid until
   zrv_close; zrv_error_text's are static. */
#ifndef ZRV_ZRV_C_H
#define ZRV_ZRV_C_H

#include <stddef.h>
#include <stdint.h>

#define ZRV_VERSION_MAJOR 0
#define ZRV_VERSION_MINOR 2
#define ZRV_VERSION_PATCH 0

#define ZRV_C_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zrv_player zrv_player;

/* The version of the library linked: major * 10000 + minor * 100 + patch. */
ZRV_C_API int zrv_version(void);

/* Error numbers: the player's own (as zrv::Error::Code gives them), and these of the interface. */
#define ZRV_ERROR_INVALID_ARGUMENT -1 /* a setting or an argument out of its range */
#define ZRV_ERROR_OUT_OF_MEMORY -2
#define ZRV_ERROR_INTERNAL -3 /* an unexpected failure inside the library */

/* The text of an error number: "Error 24 : Unknown file type"; never NULL, and valid for the
   life of the program. */
ZRV_C_API const char* zrv_error_text(int error);

/* The card's output, as zrv::OutputMode. */
enum { ZRV_STEREO8 = 0, ZRV_STEREO16 = 1, ZRV_MONO8 = 2, ZRV_MONO16 = 3 };
/* Where the song ends, as zrv::SongEnd. */
enum { ZRV_END_AT_REPEAT = 0, ZRV_END_AT_LAST_ROW = 1, ZRV_END_NEVER = 2 };
/* How the song is played, as zrv::Rules. */
enum { ZRV_RULES_FAITHFUL = 0, ZRV_RULES_TRACKER = 1 };

/* zrv::Settings field by field; the units and ranges are those of <zrv/zrv.h>. size is set by
   zrv_settings_init and tells the library which fields the caller knows: always call it first,
   then change what you need. A size the library does not know is refused. */
typedef struct zrv_settings {
  size_t size;
  uint32_t rate;              /* Hz asked for; zrv_rate is what the card plays */
  int mode;                   /* ZRV_STEREO8 .. ZRV_MONO16 */
  int interpolate;            /* 0 or 1 */
  int filter_passes;          /* 0..255 */
  int amplification;          /* 0..65535; -1: from the channel count */
  int panning;                /* -64..64; -1: the file's pans */
  int master_volume;          /* 0..64 */
  int song_end;               /* ZRV_END_AT_REPEAT .. ZRV_END_NEVER */
  int repeat;                 /* plays of the detected loop after the first; -1 for ever */
  double longest_song_seconds;/* how far the song's end or an order is looked for, seconds */
  uint32_t buffer_bytes;      /* the card's DMA buffer, 128..65535 bytes */
  const char* machine;        /* the virtual PC's profile; NULL or "" is the default machine */
  int rules;                  /* ZRV_RULES_FAITHFUL or ZRV_RULES_TRACKER */
} zrv_settings;

/* Fills settings with the defaults and sets its size. */
ZRV_C_API void zrv_settings_init(zrv_settings* settings);

/* A player of the module in the file, or of the size bytes at data (copied while it loads: the
   buffer may go when the call returns). settings may be NULL for the defaults. On failure: NULL,
   and the error number in *error when error is not NULL (0 there on success). */
ZRV_C_API zrv_player* zrv_open_file(const char* path, const zrv_settings* settings, int* error);
ZRV_C_API zrv_player* zrv_open_memory(const void* data, size_t size, const zrv_settings* settings, int* error);
/* Frees the player and every string it returned; NULL is ignored. */
ZRV_C_API void zrv_close(zrv_player* player);

/* The format's readable name that the bytes say, or "" (a static string); never NULL. */
ZRV_C_API const char* zrv_probe(const void* data, size_t size);
/* The file name extensions the player loads ("xm", ...): count of them, and the i-th (static). */
ZRV_C_API size_t zrv_extension_count(void);
ZRV_C_API const char* zrv_extension(size_t i); /* NULL past the last */

/* Frames per second of the output, its channels (1 or 2), the card's bits (8 or 16). */
ZRV_C_API uint32_t zrv_rate(const zrv_player* player);
ZRV_C_API int zrv_channels(const zrv_player* player);
ZRV_C_API int zrv_bits(const zrv_player* player);

/* Renders up to frames interleaved frames into out (frames x zrv_channels values); returns the
   frames written, fewer only at the song's end, and 0 on a failure, whose number *error then
   holds (error may be NULL). The float form gives the int16 values divided by 32768. */
ZRV_C_API size_t zrv_render(zrv_player* player, int16_t* out, size_t frames, int* error);
ZRV_C_API size_t zrv_render_float(zrv_player* player, float* out, size_t frames, int* error);
ZRV_C_API int zrv_ended(const zrv_player* player); /* 1 when the song has played to its end */

/* The song's duration as a render from the start plays it, in seconds; infinity when it never
   ends. The first call runs the song through on its own, which takes a while. */
ZRV_C_API double zrv_duration(zrv_player* player);

/* Seeks; they return 0, or an error number (an order or row out of range, a failure). */
ZRV_C_API int zrv_seek_seconds(zrv_player* player, double seconds);
ZRV_C_API int zrv_seek_order(zrv_player* player, int order);
ZRV_C_API int zrv_seek_order_row(zrv_player* player, int order, int row);

/* Where the render is: order, pattern, row, speed (ticks a row), tempo (BPM), seconds of song. */
typedef struct zrv_song_position {
  int order, pattern, row, speed, tempo;
  double seconds;
} zrv_song_position;
ZRV_C_API zrv_song_position zrv_position(const zrv_player* player);
/* Rows begun by the last frame rendered; voices sounding in what was mixed last. */
ZRV_C_API uint64_t zrv_rows_played(const zrv_player* player);
ZRV_C_API int zrv_voices(const zrv_player* player);

/* The song's facts. The strings are "" where the file has none. */
typedef struct zrv_info {
  const char* format;     /* the format's readable name */
  const char* title;
  const char* rules;      /* "faithful", or the tracker whose rules it plays by */
  const char* tracker;    /* the program the file names as its maker */
  const char* message;    /* lines each ended by '\n' (IT) */
  const char* sample_store; /* "XMS", "EMS" or "conventional memory" */
  int channels, orders, patterns, instruments, samples;
  int file_truncated, samples_truncated, patterns_damaged; /* 0 or 1 */
} zrv_info;
/* Fills *info, its strings owned by the player; 0, or an error number. Like zrv_duration, the
   first call runs the song through. */
ZRV_C_API int zrv_get_info(const zrv_player* player, zrv_info* info);
/* The i-th instrument's name (0 .. instruments - 1), NULL out of range. */
ZRV_C_API const char* zrv_instrument_name(const zrv_player* player, int i);

/* A sample's facts: lengths and loop points in frames (a 16-bit frame is two bytes). */
typedef struct zrv_sample {
  const char* name;
  uint32_t length, loop_start, loop_length; /* loop_length 0: no loop */
  int bits;                                 /* 8 or 16 */
  uint32_t c4_speed;                        /* Hz of the middle note */
  int volume;                               /* 0..64 */
  const char* file_name;                    /* "" where the format keeps none (all but IT) */
} zrv_sample;
/* Fills *sample with the i-th (0 .. samples - 1); 0, or ZRV_ERROR_INVALID_ARGUMENT. */
ZRV_C_API int zrv_get_sample(const zrv_player* player, int i, zrv_sample* sample);

/* Per channel, 0..1: the loudest volume its voice was set to in the last render call. Writes up
   to count floats; returns the song's channels. */
ZRV_C_API int zrv_channel_levels(const zrv_player* player, float* levels, int count);

/* Live control; 0, or ZRV_ERROR_INVALID_ARGUMENT (volume 0..64, channels 0 .. channels - 1). */
ZRV_C_API int zrv_set_master_volume(zrv_player* player, int volume);
ZRV_C_API int zrv_set_channel_muted(zrv_player* player, int channel, int muted);
/* Live MIDI input on a Sound Blaster 16 machine: the instruments played from the bytes sent. */
ZRV_C_API int zrv_set_midi_input(zrv_player* player, int on);
ZRV_C_API void zrv_send_midi(zrv_player* player, const uint8_t* bytes, size_t count);

#ifdef __cplusplus
}
#endif

#endif
