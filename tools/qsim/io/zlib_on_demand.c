/* zlib, loaded when it is first used (on_demand.h): only the check of a MAT-file's compressed
 * elements inflates, so a run that reads no MAT-file never loads it. A zlib function that qsim
 * starts to use needs its forwarder here (the link fails without one); each answers
 * Z_STREAM_ERROR when the library cannot be loaded. */
#include <zlib.h>

#include "on_demand.h"

ON_DEMAND_LIBRARY(zlib, QUILLET_ZLIB_SONAME, "the compression library");

/* inflateInit() is a macro that calls inflateInit_ with the header's version and stream size. */
ON_DEMAND_FORWARD(zlib, int, inflateInit_, (z_streamp strm, const char *version, int stream_size),
                  (strm, version, stream_size), Z_STREAM_ERROR)
ON_DEMAND_FORWARD(zlib, int, inflate, (z_streamp strm, int flush), (strm, flush), Z_STREAM_ERROR)
ON_DEMAND_FORWARD(zlib, int, inflateEnd, (z_streamp strm), (strm), Z_STREAM_ERROR)
