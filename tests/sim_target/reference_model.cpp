#include "reference_model.h"

#include "Quillet.h"

float referenceOutput(float u) { return custom_output_fcn(u); }
