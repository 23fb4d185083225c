/* The C interface of the stream compression library libmxecrypt7.so: it packs
 * a caller's stream into a one-entry zip archive in memory and unpacks such
 * archives again. The library reaches the caller's streams only through the
 * five operations of MxeStream and never keeps or frees them. */
#ifndef MXECRYPT7_H
#define MXECRYPT7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MxeStream {
  void*   self;
  int64_t (*read)(void* self, void* buf, int64_t count);        /* bytes read, -1 on error */
  int64_t (*write)(void* self, const void* buf, int64_t count); /* bytes written, -1 on error */
  int64_t (*seek)(void* self, int64_t offset, int origin);      /* origin 0 begin, 1 current, 2 end; new position */
  int64_t (*size)(void* self);
  int     (*set_size)(void* self, int64_t size);                /* 0 on success */
} MxeStream;

typedef struct MxeError {
  char kind[64];     /* the exception class, e.g. "EBadZipFile" */
  char message[512]; /* its message, cut to fit, zero-terminated */
} MxeError;

/* Every function returns 0 on success and 1 on failure; on failure it fills
 * *error (which may be null) with the exception class and its message. */

/* Clears dest and writes into it an archive holding all bytes of source under
 * the current entry name, compressed at the current level. */
int32_t CompressStream(MxeStream* source, MxeStream* dest, MxeError* error);

/* Clears dest and appends to it the bytes of every entry of the archive in
 * source whose name matches the current entry name (a wildcard pattern). */
int32_t UnCompressStream(MxeStream* source, MxeStream* dest, MxeError* error);

/* Sets the level of later CompressStream calls: 0 stores, 1 to 9 deflate.
 * Refuses other values and keeps the level it had. */
int32_t SetCompressionLevel(int32_t level, MxeError* error);

/* Sets the entry name used by both stream functions (copied; null clears it). */
int32_t SetCompressionPassword(const char* value, MxeError* error);

#ifdef __cplusplus
}
#endif

#endif
