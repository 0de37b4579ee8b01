/* The model Quillet: one single-precision input u, one output y, and a
 * custom output function y = 2*sin(u) + 2*cos(u) on the math library. */
#ifndef QUILLET_MODEL_QUILLET_H
#define QUILLET_MODEL_QUILLET_H

#ifdef __cplusplus
extern "C" {
#endif

/* Model data: zero-initialised scalars; the XIL application passes their
 * addresses to the entries below and moves their raw bytes. */
extern float u;
extern float y;

/* Initialize entry: sets y to 0.0f; u is left as it is. */
void Quillet_initialize(void);

/* Output entry of the model's one block: custom_block_outputs(in, out). */
void Quillet_output(const float *in, float *out);

/* Block output wrapper: *out = custom_output_fcn(*in). */
void custom_block_outputs(const float *in, float *out);

/* 2*sin_float(u) + 2*cos_float(u) with the default coefficients, in single
 * precision: sine first, each product rounded, then the sum; no fused
 * multiply-add. u is used as it comes (meant for [-pi, pi]). */
float custom_output_fcn(float u);

#ifdef __cplusplus
}
#endif

#endif
