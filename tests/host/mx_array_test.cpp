/* The array API and the ownership of mx memory across MEX calls. */
#include <gtest/gtest.h>

#include <cstring>

#include "host/mx_memory.h"
#include "mex.h"

namespace qsim {
namespace {

// Covers each kind of array with its size queries, and the answers for null and empty arrays.
// ArrayPtr destroys its array at the end of the test.
TEST(MxArray, KindsAndQueries) {
    ArrayPtr d(mxCreateDoubleMatrix(2, 3));
    EXPECT_EQ(mxGetClassID(d.get()), mxDOUBLE_CLASS);
    EXPECT_EQ(mxGetM(d.get()), 2u);
    EXPECT_EQ(mxGetN(d.get()), 3u);
    EXPECT_EQ(mxGetNumberOfElements(d.get()), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(mxGetPr(d.get())[i], 0.0);

    ArrayPtr s(mxCreateDoubleScalar(-2.5));
    EXPECT_EQ(mxGetScalar(s.get()), -2.5);
    EXPECT_FALSE(mxIsEmpty(s.get()));

    ArrayPtr text(mxCreateString("6.11 (R2016b)_12"));
    EXPECT_TRUE(mxIsChar(text.get()));
    // The text is a single row, so N is its length: 16 characters, with no terminator counted.
    EXPECT_EQ(mxGetN(text.get()), 16u);
    // The text comes back in a new buffer that the caller must release with mxFree, apart from the
    // array itself.
    char *copy = mxArrayToString(text.get());
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy, "6.11 (R2016b)_12");
    mxFree(copy);
    EXPECT_EQ(mxArrayToString(s.get()), nullptr) << "not char";

    ArrayPtr empty(mxCreateDoubleMatrix(0, 0));
    EXPECT_TRUE(mxIsEmpty(empty.get()));
    // A 0-by-0 array has no data, so code that reads through mxGetPr must check for empty first.
    EXPECT_EQ(mxGetPr(empty.get()), nullptr);
    EXPECT_TRUE(mxIsEmpty(nullptr)) << "a null array counts as empty";
    EXPECT_EQ(mxGetClassID(nullptr), mxUNKNOWN_CLASS);
    EXPECT_EQ(mxGetScalar(nullptr), 0.0);
    ArrayPtr emptyText(mxCreateString(""));
    EXPECT_TRUE(mxIsEmpty(emptyText.get()));
}

// Field access takes the element index first and the field number second, both counted from 0.
// This struct has elements 0 and 1, so index 2 gives null, as does field name 2.
TEST(MxArray, StructFieldsByNumberOwnTheirValues) {
    const char *names[] = {"identifier", "message"};
    ArrayPtr st(mxCreateStructMatrix_700(1, 2, 2, names));
    EXPECT_TRUE(mxIsStruct(st.get()));
    EXPECT_EQ(mxGetNumberOfFields(st.get()), 2);
    EXPECT_STREQ(mxGetFieldNameByNumber(st.get(), 1), "message");
    EXPECT_EQ(mxGetFieldNameByNumber(st.get(), 2), nullptr);
    EXPECT_EQ(mxGetFieldByNumber_700(st.get(), 1, 0), nullptr) << "fields start empty";
    // The struct owns v once it is set, so the test neither wraps it in an ArrayPtr nor destroys
    // it.
    mxArray *v = mxCreateDoubleScalar(3.0);
    mxSetFieldByNumber_700(st.get(), 1, 0, v);
    EXPECT_EQ(mxGetFieldByNumber_700(st.get(), 1, 0), v);
    EXPECT_EQ(mxGetFieldByNumber_700(st.get(), 2, 0), nullptr) << "out of range element";
    // Replacing a field destroys the value it held.
    mxSetFieldByNumber_700(st.get(), 1, 0, mxCreateDoubleScalar(4.0));
    // v is stale by now: its address may be looked up but not read through.
    EXPECT_FALSE(isLiveMxArray(v));
    // A duplicate is deep.
    ArrayPtr dup(mxDuplicateArray(st.get()));
    mxArray *dupField = mxGetFieldByNumber_700(dup.get(), 1, 0);
    ASSERT_TRUE(dupField);
    // The copy has its own field array with an equal value, so st and dup can each be destroyed
    // without touching the other.
    EXPECT_NE(dupField, mxGetFieldByNumber_700(st.get(), 1, 0));
    EXPECT_EQ(mxGetScalar(dupField), 4.0);
}

TEST(MxArray, CellsOwnTheirValues) {
    ArrayPtr c(mxCreateCellMatrix(1, 3));
    EXPECT_TRUE(mxIsCell(c.get()));
    // The new string passes straight to the cell, which destroys it along with itself.
    mxSetCell(c.get(), 2, mxCreateString("-port"));
    char *t = mxArrayToString(mxGetCell(c.get(), 2));
    EXPECT_STREQ(t, "-port");
    mxFree(t);
    // One past the last index of a 1-by-3 cell gives null.
    EXPECT_EQ(mxGetCell(c.get(), 3), nullptr);
}

// Four wrong calls are each refused and add one report, in call order. The report list is shared
// by the tests, so it is cleared first to make the count of 4 hold, and again at the end.
TEST(MxArray, MisuseIsReportedNotFatal) {
    clearMxMisuseReports();
    const char *names[] = {"f"};
    ArrayPtr st(mxCreateStructMatrix_700(1, 1, 1, names));
    mxArray *field = mxCreateDoubleScalar(1.0);
    mxSetFieldByNumber_700(st.get(), 0, 0, field);
    mxDestroyArray(field);  // held by the struct: refused
    EXPECT_TRUE(isLiveMxArray(field));
    int local = 0;
    mxFree(&local);                                    // not mx memory: refused
    // A struct that held itself would own itself, and destroying it would never reach an end.
    mxSetFieldByNumber_700(st.get(), 0, 0, st.get());  // itself: refused
    mxArray *gone = mxCreateDoubleScalar(2.0);
    mxDestroyArray(gone);
    mxDestroyArray(gone);  // twice: the second is refused
    std::vector<std::string> reports = mxMisuseReports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[0].find("held by a struct"), std::string::npos);
    EXPECT_NE(reports[1].find("mxFree"), std::string::npos);
    EXPECT_NE(reports[2].find("cannot hold itself"), std::string::npos);
    EXPECT_NE(reports[3].find("not a live array"), std::string::npos);
    // The refused calls left the struct as it was: it still holds field and frees it when st goes.
    EXPECT_EQ(mxGetFieldByNumber_700(st.get(), 0, 0), field);
    clearMxMisuseReports();
}

// Memory made during a call is freed when its scope ends, unless it was made persistent or
// adopted. The test makes a plain and a persistent case of both blocks and arrays, and checks them
// after the scope has closed.
TEST(MxMemory, CallScopeFreesWhatWasNotMadePersistent) {
    void *temp = nullptr, *kept = nullptr;
    mxArray *tempArray = nullptr, *keptArray = nullptr, *adopted = nullptr;
    {
        MexCallScope scope;
        temp = mxCalloc(10, 8);
        kept = mxMalloc(16);
        mexMakeMemoryPersistent(kept);
        tempArray = mxCreateDoubleScalar(1.0);
        keptArray = mxCreateString("x");
        mexMakeArrayPersistent(keptArray);
        adopted = mxCreateDoubleScalar(2.0);
        scope.adopt(adopted);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(static_cast<double *>(temp)[i], 0.0) << "mxCalloc zero-fills";
        EXPECT_TRUE(isLiveMxMemory(temp));
    }
    // These lookups take only the address, so they may be asked about memory that is already
    // freed.
    EXPECT_FALSE(isLiveMxMemory(temp));
    EXPECT_FALSE(isLiveMxArray(tempArray));
    EXPECT_TRUE(isLiveMxMemory(kept));
    EXPECT_TRUE(isLiveMxArray(keptArray));
    EXPECT_TRUE(isLiveMxArray(adopted));
    // Persistence survives mxRealloc.
    kept = mxRealloc(kept, 4096);
    { MexCallScope scope; }
    // The reallocated block may have moved, hence the assignment to kept; it has now also outlived
    // a second scope.
    EXPECT_TRUE(isLiveMxMemory(kept));
    // No scope will free what was made persistent or adopted, so the test does it by hand.
    mxFree(kept);
    mxDestroyArray(keptArray);
    mxDestroyArray(adopted);
}

TEST(MxMemory, HostOwnedAllocationsInsideACallSurviveIt) {
    mxArray *hostArray = nullptr;
    {
        MexCallScope scope;
        // Arrays made while this object lives are left out of the enclosing scope. It is declared
        // after scope and so ends before it.
        HostOwnedAllocations host;
        hostArray = mxCreateDoubleScalar(5.0);
    }
    EXPECT_TRUE(isLiveMxArray(hostArray));
    mxDestroyArray(hostArray);
}

// Both arrays were made in the scope, but the cell owns the inner one. The scope must therefore
// free the inner array through the cell and not a second time by itself.
TEST(MxMemory, ArraysInsideAContainerGoWithIt) {
    mxArray *cell = nullptr, *inside = nullptr;
    {
        MexCallScope scope;
        cell = mxCreateCellMatrix(1, 1);
        inside = mxCreateDoubleScalar(1.0);
        mxSetCell(cell, 0, inside);
    }
    EXPECT_FALSE(isLiveMxArray(cell));
    EXPECT_FALSE(isLiveMxArray(inside));
}

}  // namespace
}  // namespace qsim
