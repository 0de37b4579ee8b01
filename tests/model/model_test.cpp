// The model's entries and its custom output function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../math/bits.h"
#include "Quillet.h"
#include "sin_cos.h"

namespace {

const float kSomeInputs[] = {0.0f, -0.0f, 1.0f, -0.5f, 3.0f, -3.1415927f, 1.5707964f, 1e-5f,
                             0.7853982f, -2.2f};

TEST(QuilletModel, InitializeClearsOutputWhateverTheInput)
{
    for (float in : {0.0f, 1.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        u = in;
        y = 123.0f;
        Quillet_initialize();
        EXPECT_EQ(hex32(bits_of(y)), hex32(0x00000000));
        EXPECT_EQ(hex32(bits_of(u)), hex32(bits_of(in))) << "initialize must not touch u";
    }
}

TEST(QuilletModel, OutputIsTwiceSinePlusCosine)
{
    for (float in : kSomeInputs) {
        float s = sin_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        float c = cos_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        volatile float sum = s + c;  // rounded once, then doubled exactly
        float expected = 2.0f * sum;
        SCOPED_TRACE("u = " + hex32(bits_of(in)));
        EXPECT_EQ(hex32(bits_of(custom_output_fcn(in))), hex32(bits_of(expected)));
        u = in;
        Quillet_output(&u, &y);
        EXPECT_EQ(hex32(bits_of(y)), hex32(bits_of(expected)));
        float again = 0.0f;
        Quillet_output(&u, &again);
        EXPECT_EQ(hex32(bits_of(again)), hex32(bits_of(y))) << "no hidden state";
    }
}

}  // namespace
