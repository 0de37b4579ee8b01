// The model as model/ builds it, for comparison with the target's own copy. Kept in its own
// translation unit: the target's headers map the same names to its link names.
#ifndef QUILLET_TESTS_SIM_TARGET_REFERENCE_MODEL_H
#define QUILLET_TESTS_SIM_TARGET_REFERENCE_MODEL_H

float referenceOutput(float u);       // model/'s custom_output_fcn
float referenceBlockOutput(float u);  // model/'s Quillet_output (through custom_block_outputs)

#endif  // QUILLET_TESTS_SIM_TARGET_REFERENCE_MODEL_H
