// A stand-in for the XIL application program, for the process tests: it reads the server info
// file from its command line like the real one and then behaves as its first argument says.
//   report-exit0       report port 4242, exit 0
//   exit3              exit 3 without reporting
//   silent             never report, wait forever
//   partial-line       write an unterminated port line, wait forever
//   split-line         write the port line in two pieces, the second once the first has been
//                      read, then wait forever
//   noise-then-report  write lines that are no port report, then report, wait forever
//   report-twice       report, and once that has been read report again (as a UDP server that
//                      binds again does), exit 0
//   report-hang        report, then wait forever (SIGTERM ends it)
//   report-ignore-term report, ignore SIGTERM, wait forever
//   count-fds          report, exit with the number of open descriptors above 2 besides the
//                      server info file's
//   ttou-ignored       report, exit 0 when SIGTTOU is ignored, else 1
//   write-closed-pipe  report, write to a pipe whose reader has gone (keeping the SIGPIPE
//                      disposition it was started with), exit 0 when the write failed with EPIPE
//   env-check A,B X,Y  report, exit 0 when the variables A and B are set and X and Y are not;
//                      1 when one of the first is missing, 2 when one of the others is set
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void reportPort(const char *file, bool terminated) {
    FILE *f = std::fopen(file, "a");
    if (!f) std::exit(99);
    std::fprintf(f, terminated ? "Server Port Number: %u\n" : "Server Port Number: %u", 4242u);
    std::fclose(f);
}

// Appends text to the file with one write, then waits (bounded) until the reader has taken
// every byte of it: the next write is then seen apart from this one.
void writeAndWaitUntilRead(const char *file, const char *text) {
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) std::exit(99);
    const ssize_t size = static_cast<ssize_t>(std::strlen(text));
    if (write(fd, text, static_cast<size_t>(size)) != size) std::exit(99);
    int unread = 0;
    for (int i = 0; i < 5000 && ioctl(fd, FIONREAD, &unread) == 0 && unread > 0; ++i) usleep(1000);
    close(fd);
}

// The descriptor a "/proc/self/fd/N" server info file names, or -1.
int infoDescriptor(const char *file) {
    const char prefix[] = "/proc/self/fd/";
    return std::strncmp(file, prefix, sizeof prefix - 1) == 0 ? std::atoi(file + sizeof prefix - 1)
                                                              : -1;
}

int openDescriptorsAbove2(int besides) {
    int count = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return 100;
    const int own = dirfd(d);
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != own && fd != besides) ++count;
    }
    closedir(d);
    return count;
}

// Whether each name of the comma-separated list is set (wanted true) or unset (false).
bool allSet(const char *list, bool wanted) {
    std::string names(list);
    size_t start = 0;
    while (start <= names.size()) {
        const size_t comma = std::min(names.find(',', start), names.size());
        const std::string name = names.substr(start, comma - start);
        if (!name.empty() && (std::getenv(name.c_str()) != nullptr) != wanted) return false;
        start = comma + 1;
    }
    return true;
}

[[noreturn]] void waitForever() {
    for (;;) pause();
}

}  // namespace

int main(int argc, char **argv) {
    // Started as a bare-metal target's emulator (its board comes first, "-M <machine>"): a
    // stand-in that holds the serial link (its standard input) until the host closes its end.
    if (argc > 2 && std::strcmp(argv[1], "-M") == 0) {
        char byte;
        ssize_t n;
        while ((n = read(0, &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
        }
        return n == 0 ? 0 : 1;
    }
    const char *infoFile = nullptr;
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
    if (mode == "split-line") {
        writeAndWaitUntilRead(infoFile, "Server Port Nu");
        writeAndWaitUntilRead(infoFile, "mber: 4242\n");
        waitForever();
    }
    if (mode == "noise-then-report") {
        const std::string overlong(1000, 'x');
        const std::string noise = "Connection id 0, type: server\nServer Port Number: 0\n" +
                                  overlong + "Server Port Number: 1\nServer Port Number: 7x\n";
        writeAndWaitUntilRead(infoFile, noise.c_str());
        reportPort(infoFile, true);
        waitForever();
    }
    if (mode == "report-twice") {
        writeAndWaitUntilRead(infoFile, "Server Port Number: 4242\n");
        reportPort(infoFile, true);
        return 0;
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
    if (mode == "write-closed-pipe") {
        reportPort(infoFile, true);
        int ends[2];
        if (pipe(ends) != 0) return 96;
        close(ends[0]);
        const ssize_t n = write(ends[1], "x", 1);
        return n < 0 && errno == EPIPE ? 0 : 1;
    }
    if (mode == "env-check" && argc > 3) {
        reportPort(infoFile, true);
        if (!allSet(argv[2], true)) return 1;
        return allSet(argv[3], false) ? 0 : 2;
    }
    if (mode == "count-fds") {
        const int n = openDescriptorsAbove2(infoDescriptor(infoFile));
        reportPort(infoFile, true);
        return n;
    }
    return 97;
}
