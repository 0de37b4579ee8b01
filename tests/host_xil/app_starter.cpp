// A parent for the fake application: starts it with ApplicationProcess::start in a fresh,
// single-threaded process (a forked copy of a test that already runs the launcher's thread
// cannot start another), prints the application's pid and private folder as two lines on
// standard output and waits until it is killed.
//
// Usage: xil_app_starter FAKE_APP MODE. Exit status 2 when the application did not start.
#include <unistd.h>

#include <cstdio>

#include "host/xil/app_process.h"
#include "host/xil/message_catalog.h"

int main(int argc, char *argv[]) {
    using namespace std::chrono_literals;
    if (argc != 3) {
        std::fprintf(stderr, "usage: xil_app_starter FAKE_APP MODE\n");
        return 2;
    }
    auto started = qsim::xil::ApplicationProcess::start(argv[1], {argv[2]}, 5000ms);
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", qsim::xil::renderMessage(started.error()).c_str());
        return 2;
    }
    std::printf("%d\n%s\n", int(started.value()->pid()), started.value()->folder().c_str());
    std::fflush(stdout);
    for (;;) pause();
}
