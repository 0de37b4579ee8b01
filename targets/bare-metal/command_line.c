/*
 * Turns blanks into NULs, so words point into the caller's line.
 */
#include "command_line.h"

int splitCommandLine(char *line, char **words, int max) {
    int count = 0;
    for (char *c = line; *c != '\0';) {
        while (*c == ' ' || *c == '\t') *c++ = '\0';
        if (*c == '\0') break;
        /* Keeps the terminator's slot free: max 16 takes 15 words. */
        if (count >= max - 1) return -1;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t') ++c;
    }
    words[count] = 0;
    return count;
}
