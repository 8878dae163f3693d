#pragma once

/* The C interface of the conversion module (libvelmaro-convert.so), which the core loads at
 * run time from the program folder. A job is opened with its options, run once on any thread
 * (reporting progress and watching a cancel flag) and closed. The output is written to a
 * working file beside the target and renamed into place only when the whole conversion has
 * succeeded, so the target name never holds a half-written file. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VC_API_VERSION 2

/* What the conversion does about loudness. */
enum {
    VC_LOUDNESS_OFF = 0,        /* nothing measured, nothing changed */
    VC_LOUDNESS_TAG = 1,        /* measured on the encoded samples; an MP3 gets ReplayGain tags */
    VC_LOUDNESS_NORMALISE = 2   /* a first pass measures, the audio is encoded at -16 LUFS
                                   (true peak at most -1.5 dBTP), then tagged as above */
};

typedef struct VcOptions {
    int api_version;          /* VC_API_VERSION */
    const char *input;        /* fetched media file, UTF-8 path */
    const char *output;       /* final output file, UTF-8 path */
    const char *format;       /* output format name ("mp3", "adts"...) or NULL: by extension */
    const char *file_ext;     /* extension deciding the format when format is NULL, e.g. ".mp3";
                                 NULL, "" or ".": the output's name decides */
    const char *audio_codec;  /* encoder name ("libmp3lame", "aac") or NULL: format default */
    int audio_channels;       /* 2 */
    int audio_sample_rate;    /* 44100 */
    int64_t audio_bitrate;    /* bit/s */
    int64_t time_start_us;    /* start offset */
    int64_t time_length_us;   /* duration limit; 0 or less means the whole input */
    int loudness;             /* VC_LOUDNESS_* */
} VcOptions;

/* The loudness of a finished conversion. */
typedef struct VcLoudness {
    int measured;             /* 1 when the song had enough sound for a loudness (integrated_lufs,
                                 track_gain_db and the tags); 0 for silence or under 400 ms */
    double integrated_lufs;   /* of the encoded audio */
    double peak;              /* linear sample peak of the encoded audio, 1.0 = full scale */
    double track_gain_db;     /* ReplayGain 2.0 track gain: -18 LUFS minus integrated_lufs */
    double applied_gain_db;   /* gain put into the audio by normalising, 0 otherwise */
    int gain_limited;         /* 1 when the true-peak ceiling allowed less than the target */
    int tags_written;         /* 1 when the output holds the ReplayGain tags */
} VcLoudness;

typedef struct VcJob VcJob;

/* done_us: output written so far; total_us: expected output length, 0 when unknown. */
typedef void (*VcProgressFn)(void *user, int64_t done_us, int64_t total_us);

enum { VC_OK = 0, VC_CANCELLED = 1, VC_FAILED = -1 };

/* Returns VC_API_VERSION; the loader refuses a module of another version. */
typedef int (*VcApiVersionFn)(void);
/* Opens the input and prepares the output. Never NULL (except out of memory); on failure the
 * job carries the error text and vc_run returns VC_FAILED. */
typedef VcJob *(*VcOpenFn)(const VcOptions *options);
/* Converts. *cancel (read atomically, may be NULL) set to non-zero stops the job. */
typedef int (*VcRunFn)(VcJob *job, VcProgressFn progress, void *user, const int *cancel);
/* Error text of the last failure, "" when none; valid until vc_close. */
typedef const char *(*VcErrorFn)(const VcJob *job);
typedef void (*VcCloseFn)(VcJob *job);
/* The loudness after a successful vc_run; all zero before. */
typedef void (*VcLoudnessFn)(const VcJob *job, VcLoudness *out);

#ifdef __cplusplus
}
#endif
