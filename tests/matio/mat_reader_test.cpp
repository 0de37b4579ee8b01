// MAT-files read into plain records: what the writer writes reads back with its class,
// dimensions and data; variables of other classes or with complex values are described
// without their data; a struct's fields are read one level deep.
#include <gtest/gtest.h>
#include <matio.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mat_reader.h"
#include "mat_writer.h"
#include "temp_folder.h"

namespace {

using qsim::matio::MatClass;
using qsim::matio::MatMatrix;
using qsim::matio::MatMatrixStruct;
using qsim::matio::MatVariable;
using qsim::matio::MatWriter;
using qsim::testing::TempFolder;

// An empty result means either that the file didn't open or that it lacks the variable. The first
// case also records a test failure here, with ADD_FAILURE because the ASSERT macros can't be used
// in a function that returns a value.
std::optional<MatVariable> readOne(const std::filesystem::path &path, const std::string &name) {
    const std::string names[] = {name};
    auto variables = qsim::matio::readMatVariables(path, names);
    if (!variables) {
        ADD_FAILURE() << path << " does not open";
        return std::nullopt;
    }
    return (*variables)[0];
}

TEST(MatReader, WhatTheWriterWroteReadsBackAsRecords) {
    TempFolder dir;
    const auto path = dir.path() / "state.mat";
    MatMatrixStruct matrices;
    matrices.fields = {"wide", "none"};
    // The values pair with the field names by position. The -0.0 checks that the sign of zero
    // survives, and the default matrix stands for an empty field.
    matrices.values = {MatMatrix{2, 3, {1, 2, 3, 4, 5, -0.0}}, MatMatrix{}};
    // Two of these words exceed the int32 range and would turn negative if they were read as
    // signed.
    const std::vector<std::uint32_t> words = {0x9e3779b9u, 0, 0xffffffffu, 7};
    {
        // The block ends the writer's life before the file is read. close() reports a failure
        // through its return value, so an empty optional means success.
        MatWriter mat(path, qsim::matio::Compression::None);
        ASSERT_TRUE(mat.write("s", matrices)) << mat.error();
        ASSERT_TRUE(mat.writeRow("words", words)) << mat.error();
        ASSERT_TRUE(mat.writeText("who", "Quillet_msf")) << mat.error();
        ASSERT_EQ(mat.close(), std::nullopt);
    }
    const std::string names[] = {"s", "words", "who", "absent"};
    auto variables = qsim::matio::readMatVariables(path, names);
    ASSERT_TRUE(variables);
    // Each requested name gets an entry in the order asked for, found or not. This stops the test
    // before the fixed indexes below could run past the end.
    ASSERT_EQ(variables->size(), 4u);
    const auto &s = (*variables)[0];
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, MatClass::Struct);
    EXPECT_EQ(s->dims, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(s->fieldNames, (std::vector<std::string>{"wide", "none"}));
    ASSERT_EQ(s->fields.size(), 2u);
    EXPECT_EQ(s->fields[0].type, MatClass::Double);
    EXPECT_EQ(s->fields[0].dims, (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(s->fields[0].hasData);
    // The flat values return in the order they were given, so nothing is transposed on the way.
    EXPECT_EQ(s->fields[0].doubles, matrices.values[0].values);
    // The vector comparison above treats -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(s->fields[0].doubles[5]));
    EXPECT_EQ(s->fields[1].type, MatClass::Double);
    // An empty matrix comes back as a double variable without elements, not as a missing field.
    EXPECT_EQ(s->fields[1].elements(), 0u);

    const auto &w = (*variables)[1];
    ASSERT_TRUE(w);
    EXPECT_EQ(w->type, MatClass::Uint32);
    EXPECT_EQ(w->dims, (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(w->words, words);

    const auto &who = (*variables)[2];
    ASSERT_TRUE(who);
    EXPECT_EQ(who->type, MatClass::Char);
    EXPECT_TRUE(who->hasData);
    EXPECT_EQ(who->text, "Quillet_msf");

    EXPECT_FALSE((*variables)[3]) << "a name the file does not have";
}

// The file is built through matio directly: an int32 column, a complex column and a nested struct.
TEST(MatReader, ForeignVariablesAreDescribedWithoutTheirData) {
    TempFolder dir;
    const auto path = dir.path() / "foreign.mat";
    {
        mat_t *mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
        ASSERT_NE(mat, nullptr);
        std::int32_t ints[3] = {1, 2, 3};
        std::size_t column[2] = {3, 1};
        // With the last argument 0, matio copies the data, so the variable owns its copy and
        // Mat_VarFree leaves the local array alone.
        matvar_t *v = Mat_VarCreate("ints", MAT_C_INT32, MAT_T_INT32, 2, column, ints, 0);
        Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
        double re[3] = {1, 2, 3}, im[3] = {0, 1, 0};
        // Complex data is passed as a pair of pointers to separate real and imaginary arrays, and
        // the MAT_F_COMPLEX flag below tells matio to read it that way.
        mat_complex_split_t split = {re, im};
        v = Mat_VarCreate("complex", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, column, &split, MAT_F_COMPLEX);
        Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
        // A struct inside a struct: the inner one is given by its class alone.
        std::size_t one[2] = {1, 1};
        const char *outerFields[] = {"inner"};
        const char *innerFields[] = {"x"};
        matvar_t *outer = Mat_VarCreateStruct("outer", 2, one, outerFields, 1);
        matvar_t *inner = Mat_VarCreateStruct(nullptr, 2, one, innerFields, 1);
        double x = 4;
        // The struct takes ownership of a field set on it. Freeing outer thus releases inner and x
        // too, and freeing either by itself would release it twice.
        Mat_VarSetStructFieldByName(
            inner, "x", 0, Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, &x, 0));
        Mat_VarSetStructFieldByName(outer, "inner", 0, inner);
        Mat_VarWrite(mat, outer, MAT_COMPRESSION_NONE);
        Mat_VarFree(outer);
        // The file has to be closed before the reader opens it, so that all of it is on disk.
        Mat_Close(mat);
    }
    const auto ints = readOne(path, "ints");
    ASSERT_TRUE(ints);
    EXPECT_EQ(ints->type, MatClass::Other);
    EXPECT_EQ(ints->dims, (std::vector<std::size_t>{3, 1}));
    EXPECT_FALSE(ints->hasData);

    const auto complex = readOne(path, "complex");
    ASSERT_TRUE(complex);
    EXPECT_EQ(complex->type, MatClass::Double);
    EXPECT_TRUE(complex->complex);
    // The real part isn't handed out alone: the class stays Double, the complex flag is set and
    // the values stay empty.
    EXPECT_FALSE(complex->hasData);
    EXPECT_TRUE(complex->doubles.empty());

    const auto outer = readOne(path, "outer");
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->fields.size(), 1u);
    EXPECT_EQ(outer->fields[0].type, MatClass::Struct);
    EXPECT_TRUE(outer->fields[0].fields.empty());
}

TEST(MatReader, AFileThatIsNoMatFileDoesNotOpen) {
    TempFolder dir;
    const auto path = dir.path() / "text.mat";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the reader looks at it.
    std::ofstream(path) << "t,u\n0,1\n";
    const std::string names[] = {"u"};
    EXPECT_FALSE(qsim::matio::readMatVariables(path, names));
    EXPECT_FALSE(qsim::matio::readMatVariables(dir.path() / "missing.mat", names));
}

TEST(MatWriter, AMatrixWhoseValuesDoNotFitItsSizeIsRefusedByName) {
    TempFolder dir;
    MatWriter mat(dir.path() / "bad.mat");
    MatMatrixStruct matrices;
    matrices.fields = {"localX"};
    // A 2x2 matrix needs four values and gets three. The write returns false and the message names
    // the field, the struct and both sizes.
    matrices.values = {MatMatrix{2, 2, {1, 2, 3}}};
    EXPECT_FALSE(mat.write("simState", matrices));
    EXPECT_NE(mat.error().find("field 'localX' of struct 'simState' has 3 values for 2x2"),
              std::string::npos)
        << mat.error();
}

}  // namespace
