#!/usr/bin/env python3
"""Reference vectors for the sine/cosine routines and the custom output function.

An independent implementation of the algorithms in Python (standard library
only): single-precision rounding through struct, Q31/Q15 arithmetic on Python
integers. Each row gives the routine, the input bits, the expected result bits
and the true value computed in double precision, with a comment.

    python3 sin_cos_reference.py > sin_cos_reference.txt
"""
import math
import random
import struct

# ---- single precision ------------------------------------------------------


def f32(x):
    """x rounded to the nearest binary32 (ties to even), as a Python float."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def fbits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def ffrom(bits):
    return struct.unpack('<f', struct.pack('<I', bits))[0]


def float_add(a, b): return f32(a + b)   # exact double sum of two floats
def float_sub(a, b): return f32(a - b)   # rounds once more: innocuous, 53 >= 2*24+2
def float_mul(a, b): return f32(a * b)   # the double product of two floats is exact
def float_mac(a, b, c): return f32(a + b * c)  # product exact, sum rounded to double, then to float
def float_neg(a): return -a
def float_abs(a): return -a if a < 0.0 else a


K_FLOAT = (ffrom(0xB941DCB9), ffrom(0x3C082EA2), ffrom(0xBE2AA7C0))
HALF_PI = ffrom(0x3FC90FDB)
PI = ffrom(0x40490FDB)
HALF_PI_EXCESS = ffrom(0x333BBBE1)
PI_EXCESS = ffrom(0x33BBBBE1)
SMALL = ffrom(0x39000000)


def poly(a, k=K_FLOAT):
    k0, k1, k2 = k
    z = float_mul(a, a)
    p = float_mac(k1, z, k0)
    p = float_mac(k2, p, z)
    p = float_mul(z, p)
    return float_mac(a, a, p)


def sin_float(x):
    a = float_abs(x)
    if a < SMALL:
        return x
    if a > HALF_PI:
        a = float_sub(float_sub(PI, a), PI_EXCESS)
    r = poly(a)
    if x < 0.0:
        r = float_neg(r)
    return r


def cos_float(x):
    if x < 0.0:
        a = float_sub(float_add(x, HALF_PI), HALF_PI_EXCESS)
    else:
        a = float_sub(float_sub(HALF_PI, x), HALF_PI_EXCESS)
    return poly(a)


def custom_output_fcn(u):
    s = sin_float(u)
    c = cos_float(u)
    return f32(f32(2.0 * s) + f32(2.0 * c))

# ---- Q31 / Q15 ---------------------------------------------------------------


def wrap(v, bits):
    m = 1 << bits
    return ((v + (m >> 1)) % m) - (m >> 1)


def q31_add(a, b): return wrap(a + b, 32)
def q31_neg(a): return wrap(-a, 32)
def q31_neg_sat(a): return 0x7FFFFFFF if a == -2**31 else q31_neg(a)
def q31_abs(a): return q31_neg(a) if a < 0 else a
def q31_shl(a, n): return wrap(a << n, 32)
def q31_shr(a, n): return a >> n  # Python >> floors, as an arithmetic shift does
def q31_mul(a, b): return wrap((a * b) >> 31, 32)


def q31_mul_sat(a, b):
    r = q31_mul(a, b)
    return 0x7FFFFFFF if r == -2**31 else r


def q31_shl_sat(a, n):
    c = q31_shl(a, n)
    if q31_shr(c, n) == a:
        return c
    return q31_shr(a, 31) ^ 0x7FFFFFFF


def q31_mac(a, b, c): return q31_add(a, q31_mul(b, c))


K_Q31 = (188656, -5026995, 85557806, -693608168, 1686634013)


def sin_q31(x, k=K_Q31):
    y = q31_shl(x, 1)
    b = q31_neg(q31_abs(y))
    z = q31_mul_sat(b, b)
    p = q31_mac(k[1], k[0], z)
    p = q31_mac(k[2], p, z)
    p = q31_mac(k[3], p, z)
    p = q31_mac(k[4], p, z)
    r = q31_shl_sat(q31_mul(p, b), 1)
    return q31_neg_sat(r) if x > 0 else r


def cos_q31(x): return sin_q31(q31_add(x, 0x40000000))


def q15_add(a, b): return wrap(a + b, 16)
def q15_add_sat(a, b): return max(-32768, min(32767, a + b))
def q15_neg(a): return wrap(-a, 16)
def q15_neg_sat(a): return 0x7FFF if a == -32768 else q15_neg(a)
def q15_abs(a): return q15_neg(a) if a < 0 else a
def q15_shl(a, n): return wrap(a << n, 16)
def q15_mul(a, b): return wrap((a * b) >> 15, 16)


def q15_mul_sat(a, b):
    r = q15_mul(a, b)
    return 0x7FFF if r == -32768 else r


def q15_mac(a, b, c): return wrap(((a << 16) + wrap(2 * b * c, 32)) >> 16, 16)


K_Q15 = (-142, 2604, -21165, 18704)


def sin_q15(x, k=K_Q15):
    y = q15_shl(x, 1)
    b = q15_neg(q15_abs(y))
    z = q15_mul_sat(b, b)
    p = q15_mac(k[1], k[0], z)
    p = q15_mac(k[2], p, z)
    p = q15_mac(k[3], p, z)
    r = q15_add_sat(q15_mul_sat(p, b), b)
    return q15_neg_sat(r) if x > 0 else r


def cos_q15(x): return sin_q15(q15_add(x, 0x4000))

# ---- vectors -----------------------------------------------------------------


def float_inputs(rng):
    xs = [0.0, -0.0, 1e-5, -1e-5, SMALL, -SMALL, ffrom(0x38FFFFFF), 1.0, -1.0, 0.5, -0.5,
          3.0, -3.0, HALF_PI, -HALF_PI, PI, -PI, ffrom(0x3FC90FDC), ffrom(0x3FC90FDA)]
    xs += [f32(i * math.pi / 16) for i in range(-16, 17)]
    xs += [f32(rng.uniform(-math.pi, math.pi)) for _ in range(400)]
    return xs


def q31_inputs(rng):
    xs = [0, -2**31, 2**31 - 1, 0x12345678, 0x20000000, 0x60000000, -0x20000000, -0x60000000]
    for e in range(31):
        for v in (2**e - 1, 2**e, 2**e + 1):
            xs += [v, -v]
    xs += [rng.randrange(-2**31, 2**31) for _ in range(400)]
    return sorted(set(wrap(v, 32) for v in xs))


def q15_inputs():
    xs = set(range(-32768, 32768, 61))
    for e in range(15):
        for v in (2**e - 1, 2**e, 2**e + 1):
            xs |= {wrap(v, 16), wrap(-v, 16)}
    xs |= {-32768, 32767, 0x1234, wrap(0xBEEF, 16), 0x2000, 0x6000}
    return sorted(xs)


def main():
    rng = random.Random(20240601)
    print('# Reference vectors: routine input expected true_value  # comment')
    print('# Generated by sin_cos_reference.py (independent Python implementation).')
    print('# Float rows: binary32 bits in hex. Q31/Q15 rows: two\'s-complement hex.')
    print('# true_value is the exact function in double precision (for the custom output')
    print('# function 2*sin(u) + 2*cos(u)); fixed-point values are fractions of one.')
    for x in float_inputs(rng):
        for name, fn, ref in (('sin_float', sin_float, math.sin), ('cos_float', cos_float, math.cos)):
            r = fn(x)
            print(f'{name} {fbits(x):08X} {fbits(r):08X} {ref(x):.17g}  # x = {x:.9g} rad')
    for u in float_inputs(random.Random(7)):
        r = custom_output_fcn(u)
        print(f'custom_output_fcn {fbits(u):08X} {fbits(r):08X} '
              f'{2 * math.sin(u) + 2 * math.cos(u):.17g}  # u = {u:.9g}')
    # Far outside the angle range, where 2*cos(u) alone overflows to infinity but
    # 2*sin(u) + 2*cos(u) formed exactly would not: rounding each product first
    # gives +inf; a fused multiply-add or 2*(s + c) would give a finite value.
    for bits in (0xC97142A5, 0xC97142B0, 0xC97142BD):
        u = ffrom(bits)
        r = custom_output_fcn(u)
        print(f'custom_output_fcn {bits:08X} {fbits(r):08X} inf  # u = {u:.9g}, '
              f'2s = {f32(2 * sin_float(u)):.9g}, 2c = {f32(2 * cos_float(u)):g}')
    for x in q31_inputs(rng):
        t = x / 2**31 * math.pi
        for name, fn, ref in (('sin_q31', sin_q31, math.sin), ('cos_q31', cos_q31, math.cos)):
            print(f'{name} {x & 0xFFFFFFFF:08X} {fn(x) & 0xFFFFFFFF:08X} {ref(t):.17g}'
                  f'  # x = {x / 2**31:.9f} pi')
    for x in q15_inputs():
        t = x / 2**15 * math.pi
        for name, fn, ref in (('sin_q15', sin_q15, math.sin), ('cos_q15', cos_q15, math.cos)):
            print(f'{name} {x & 0xFFFF:04X} {fn(x) & 0xFFFF:04X} {ref(t):.17g}'
                  f'  # x = {x / 2**15:.6f} pi')


if __name__ == '__main__':
    main()
