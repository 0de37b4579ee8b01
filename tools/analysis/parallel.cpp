#include "parallel.h"

namespace quillet::analysis {

unsigned default_thread_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace quillet::analysis
