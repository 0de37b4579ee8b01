/*
 * Forwards to model/'s functions and returns the block entry's stored output by value.
 */
#include "reference_model.h"

#include "Quillet.h"

float referenceOutput(float u) { return custom_output_fcn(u); }

float referenceBlockOutput(float u) {
    float out = 0.0f;
    Quillet_output(&u, &out);
    return out;
}
