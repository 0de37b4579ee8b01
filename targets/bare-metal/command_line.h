/* A command line split into words, on the board (no C library allocation) and in the host's
 * unit tests. */
#ifndef QUILLET_TARGETS_BARE_METAL_COMMAND_LINE_H
#define QUILLET_TARGETS_BARE_METAL_COMMAND_LINE_H

/* Splits line in place at blanks (spaces, tabs) into at most max - 1 words, followed by a NULL
 * in words; answers the count, or -1 when there are more words than fit (max >= 1). */
int splitCommandLine(char *line, char **words, int max);

#endif /* QUILLET_TARGETS_BARE_METAL_COMMAND_LINE_H */
