/* Visibility of the host library's C++ API: the library is built with hidden visibility and
 * exports only what carries QSIM_API (plus the C functions of mex.h and slmr.h). */
#ifndef QUILLET_HOST_API_H
#define QUILLET_HOST_API_H

#define QSIM_API __attribute__((visibility("default")))

#endif
