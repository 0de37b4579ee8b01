/* A program that takes its request on the command line: the emulator's semihosting arguments
 * (qemu's -semihosting-config arg=...), split at blanks. Without them, or when they do not fit,
 * main gets no arguments after its name and answers with its usage error. */
#include "board_arguments.h"
#include "command_line.h"
#include "semihosting.h"

#define LINE_SIZE 256
#define MAX_WORDS 16

int boardArguments(char ***argv) {
    static char line[LINE_SIZE];
    static char *words[MAX_WORDS];
    static char name[] = "program";
    int count = -1;
    if (semihostCommandLine(line, sizeof line) == 0)
        count = splitCommandLine(line, words, MAX_WORDS);
    if (count < 1) {
        words[0] = name;
        words[1] = 0;
        count = 1;
    }
    *argv = words;
    return count;
}
