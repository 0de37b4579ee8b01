/* libzip, loaded when it is first used (on_demand.h): only qsim export-fmu and the FMU importer
 * open zip files, so every other command starts without it. A libzip function that qsim starts
 * to use needs its forwarder here; each answers the library's own failure value. */
#include <zip.h>

#include "on_demand.h"

/* Forwards the libzip functions listed here to the library declared under the tag libzip. An entry
   gives the return type, the function's name, its parameters, the same parameters as call
   arguments and, unless the function returns void, the value to answer on failure. Callers
   therefore write plain libzip calls and meet a missing library as an ordinary failed call: NULL
   for a handle, -1 for a count or status. The two functions that return error text answer a
   readable sentence instead, so a message can still be built. */
ON_DEMAND_LIBRARY(libzip, QUILLET_ZIP_SONAME, "the zip library");

/* The parameter list and the argument list must name the same things in the same order. The last
   value must be one that callers already take for failure: zip_get_num_entries answers -1 because
   0 would read as an empty archive, and zip_fread answers -1 because 0 means the end of the entry. */
ON_DEMAND_FORWARD(libzip, zip_t *, zip_open, (const char *path, int flags, int *errorp),
                  (path, flags, errorp), NULL)
ON_DEMAND_FORWARD(libzip, zip_int64_t, zip_get_num_entries, (zip_t * za, zip_flags_t flags),
                  (za, flags), -1)
ON_DEMAND_FORWARD(libzip, int, zip_stat_index,
                  (zip_t * za, zip_uint64_t index, zip_flags_t flags, zip_stat_t *st),
                  (za, index, flags, st), -1)
ON_DEMAND_FORWARD(libzip, int, zip_file_get_external_attributes,
                  (zip_t * za, zip_uint64_t idx, zip_flags_t flags, zip_uint8_t *opsys,
                   zip_uint32_t *attributes),
                  (za, idx, flags, opsys, attributes), -1)
ON_DEMAND_FORWARD(libzip, int, zip_file_set_external_attributes,
                  (zip_t * za, zip_uint64_t idx, zip_flags_t flags, zip_uint8_t opsys,
                   zip_uint32_t attributes),
                  (za, idx, flags, opsys, attributes), -1)
ON_DEMAND_FORWARD(libzip, int, zip_file_set_mtime,
                  (zip_t * za, zip_uint64_t idx, time_t mtime, zip_flags_t flags),
                  (za, idx, mtime, flags), -1)
ON_DEMAND_FORWARD(libzip, zip_file_t *, zip_fopen_index,
                  (zip_t * za, zip_uint64_t index, zip_flags_t flags), (za, index, flags), NULL)
ON_DEMAND_FORWARD(libzip, zip_int64_t, zip_fread, (zip_file_t * zf, void *buf, zip_uint64_t nbytes),
                  (zf, buf, nbytes), -1)
ON_DEMAND_FORWARD(libzip, int, zip_fclose, (zip_file_t * zf), (zf), -1)
ON_DEMAND_FORWARD(libzip, zip_source_t *, zip_source_buffer,
                  (zip_t * za, const void *data, zip_uint64_t len, int freep),
                  (za, data, len, freep), NULL)
ON_DEMAND_FORWARD_VOID(libzip, zip_source_free, (zip_source_t * source), (source))
ON_DEMAND_FORWARD(libzip, zip_int64_t, zip_file_add,
                  (zip_t * za, const char *name, zip_source_t *source, zip_flags_t flags),
                  (za, name, source, flags), -1)
ON_DEMAND_FORWARD(libzip, int, zip_close, (zip_t * za), (za), -1)
ON_DEMAND_FORWARD_VOID(libzip, zip_discard, (zip_t * za), (za))
ON_DEMAND_FORWARD(libzip, const char *, zip_strerror, (zip_t * za), (za),
                  "the zip library is missing")
ON_DEMAND_FORWARD_VOID(libzip, zip_error_init_with_code, (zip_error_t * error, int ze), (error, ze))
ON_DEMAND_FORWARD(libzip, const char *, zip_error_strerror, (zip_error_t * error), (error),
                  "the zip library is missing")
ON_DEMAND_FORWARD_VOID(libzip, zip_error_fini, (zip_error_t * error), (error))
