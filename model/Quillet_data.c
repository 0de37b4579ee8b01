#include "Quillet.h"

/* Static storage, zero-initialised. */
float u;
float y;
