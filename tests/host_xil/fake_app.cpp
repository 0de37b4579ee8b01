// A stand-in for the XIL application program, for the process tests: it reads the server info
// file from its command line like the real one and then behaves as its first argument says.
//   report-exit0       report port 4242, exit 0
//   exit3              exit 3 without reporting
//   silent             never report, wait forever
//   partial-line       write an unterminated port line, wait forever
//   report-hang        report, then wait forever (SIGTERM ends it)
//   report-ignore-term report, ignore SIGTERM, wait forever
//   count-fds          report, exit with the number of open descriptors above 2
//   ttou-ignored       report, exit 0 when SIGTTOU is ignored, else 1
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void reportPort(const char* file, bool terminated) {
    FILE* f = std::fopen(file, "a");
    if (!f) std::exit(99);
    std::fprintf(f, terminated ? "Server Port Number: %u\n" : "Server Port Number: %u", 4242u);
    std::fclose(f);
}

int openDescriptorsAbove2() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 100;
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own) ++count;
    }
    closedir(d);
    return count;
}

[[noreturn]] void waitForever() {
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    // Started as a bare-metal target's emulator (its board comes first, "-M <machine>"): a
    // stand-in that holds the serial link (descriptor 3) until the host closes its end.
    if (argc > 2 && std::strcmp(argv[1], "-M") == 0) {
        char byte;
        ssize_t n;
        while ((n = read(3, &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
        }
        return n == 0 ? 0 : 1;
    }
    const char* infoFile = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-server_info_file") == 0) infoFile = argv[i + 1];
    if (argc < 2 || infoFile == nullptr) return 98;
    const std::string mode = argv[1];
    if (mode == "report-exit0") {
        reportPort(infoFile, true);
        return 0;
    }
    if (mode == "exit3") return 3;
    if (mode == "silent") waitForever();
    if (mode == "partial-line") {
        reportPort(infoFile, false);
        waitForever();
    }
    if (mode == "report-hang") {
        reportPort(infoFile, true);
        waitForever();
    }
    if (mode == "report-ignore-term") {
        signal(SIGTERM, SIG_IGN);
        reportPort(infoFile, true);
        waitForever();
    }
    if (mode == "ttou-ignored") {
        struct sigaction current {};
        sigaction(SIGTTOU, nullptr, &current);
        reportPort(infoFile, true);
        return current.sa_handler == SIG_IGN ? 0 : 1;
    }
    if (mode == "count-fds") {
        const int n = openDescriptorsAbove2();
        reportPort(infoFile, true);
        return n;
    }
    return 97;
}
