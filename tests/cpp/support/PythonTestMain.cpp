// The main of the test binaries that embed the interpreter.
#include <Python.h>
#include <gtest/gtest.h>

namespace {

struct Interpreter : ::testing::Environment {
    void SetUp() override { Py_InitializeEx(0); }
    void TearDown() override { Py_FinalizeEx(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Interpreter);
    return RUN_ALL_TESTS();
}
