// A binary that carries its own copy of the model code (as the deliverables
// do) computes the same as the model library.
#include <gtest/gtest.h>

#include "../math/bits.h"
#include "Quillet.h"

namespace {

TEST(QuilletModelCodeCopy, EntriesWorkInTheConsumer) {
    u = 1.0f;
    y = 5.0f;
    Quillet_initialize();
    EXPECT_EQ(hex32(bitsOf(y)), hex32(0));
    Quillet_output(&u, &y);
    // 2*0x3F576AAD + 2*0x3F0A5151 rounded: the model's value at u = 1.
    volatile float s = singleOf(0x3F576AAD), c = singleOf(0x3F0A5151);
    volatile float two_s = 2.0f * s, two_c = 2.0f * c;
    EXPECT_EQ(hex32(bitsOf(y)), hex32(bitsOf(two_s + two_c)));
}

}  // namespace
