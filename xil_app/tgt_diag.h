/* Diagnostics of the application on standard error. The host learns of
 * failures only through the protocol; these lines tell a person why the
 * program ended with exit status 1. */
#ifndef QUILLET_XIL_APP_TGT_DIAG_H
#define QUILLET_XIL_APP_TGT_DIAG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints "Quillet: <text>\n" on standard error; format as for printf. */
void tgtDiag(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_DIAG_H */
