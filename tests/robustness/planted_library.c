/* What another local user might leave in a folder the victim works in, under the name of a
 * library qsim loads: loaded by anyone, it leaves the file "planted_library_ran" in that
 * process's working folder. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void planted_library_ran(void) {
    int fd = open("planted_library_ran", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}
