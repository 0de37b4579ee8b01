// The model's custom output function as model/ builds it, for comparison with the target's own
// copy. Kept in its own translation unit: the target's headers map the same names to its link
// names.
#pragma once

float referenceOutput(float u);
