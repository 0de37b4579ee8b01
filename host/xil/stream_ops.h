// The four operations of an rtiostream transport, as the communication service calls them, and
// the layout in which rtIOStreamLoadLib stores them in the first 40 bytes of RtIOStreamInfo.
#ifndef QUILLET_HOST_XIL_STREAM_OPS_H
#define QUILLET_HOST_XIL_STREAM_OPS_H

#include <cstddef>

namespace qsim::xil {

struct StreamOps {
    int (*open)(int argc, void *argv[]);
    int (*send)(int id, const void *src, std::size_t size, std::size_t *sizeSent);
    int (*recv)(int id, void *dst, std::size_t size, std::size_t *sizeRecvd);
    int (*close)(int id);
};

// What rtIOStreamLoadLib writes into RtIOStreamInfo::loaderArea.
struct LoaderArea {
    void *libraryHandle;  // from dlopen; null while nothing is loaded
    StreamOps ops;
};
static_assert(sizeof(LoaderArea) == 40, "the loader area of RtIOStreamInfo is 40 bytes");

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_STREAM_OPS_H
