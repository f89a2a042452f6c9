// Shared helpers of the runtime client tests: a fixture that resets the
// stand-in runtime and checks that no runtime object outlives a test, the
// fresh-process runner for scenarios that depend on empty entry caches, and
// the element values used by the typed tests.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>

#include "data/ArrayFactory.hpp"
#include "runtime/TestControls.h"

namespace vexlar::data::test {

inline void expectNoLiveObjects() {
    EXPECT_EQ(vxrt_live_arrays(), 0) << "runtime arrays alive";
    EXPECT_EQ(vxrt_live_iterators(), 0) << "runtime iterators alive";
    EXPECT_EQ(vxrt_live_references(), 0) << "runtime references alive";
    EXPECT_EQ(vxrt_live_factories(), 0) << "runtime factories alive";
    EXPECT_EQ(vxrt_live_blocks(), 0) << "element blocks alive";
    EXPECT_EQ(vxrt_live_storages(), 0) << "element storages alive";
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { vxrt_reset(); }
    void TearDown() override {
        expectNoLiveObjects();
        vxrt_reset();
    }
};

// Every operation of the client caches its entry points for the life of the
// process, so scenarios with missing entry points run in a new process of
// their own (the "threadsafe" death-test style re-executes the binary). The
// child checks that no runtime object is left and exits 0 when nothing failed.
// The child of a death test keeps its failures to itself: they are collected
// here and written on stderr, which the parent shows.
[[noreturn]] inline void runScenarioAndExit(const std::function<void()>& scenario) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter collect(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        vxrt_reset();
        scenario();
        expectNoLiveObjects();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (r.failed()) {
            ++failures;
            std::fprintf(stderr, "%s:%d: %s\n", r.file_name() != nullptr ? r.file_name() : "?", r.line_number(),
                         r.message());
        }
    }
    std::exit(failures == 0 ? 0 : 1);
}

inline void runInFreshProcess(const std::function<void()>& scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runScenarioAndExit(scenario), ::testing::ExitedWithCode(0), "");
}

#define VEXLAR_IN_FRESH_PROCESS(...) ::vexlar::data::test::runInFreshProcess([&] __VA_ARGS__)

// The i-th test value of an element type: distinct for i in 0..15 (bool
// alternates), nonzero imaginary parts for complex types.
template <typename T>
T sampleValue(int i) {
    if constexpr (std::is_same_v<T, bool>) {
        return i % 2 == 1;
    } else if constexpr (isComplex<T>) {
        using P = ComponentType<T>;
        return T(static_cast<P>(i + 1), static_cast<P>(2 * i + 3));
    } else {
        return static_cast<T>(i + 1);
    }
}

// A typed array of `count` sample values, made through the factory.
template <typename T>
TypedArray<T> makeSampleArray(const ArrayFactory& factory, std::vector<std::size_t> dims) {
    std::size_t count = 1;
    for (std::size_t d : dims) {
        count *= d;
    }
    ElementBuffer<T> buffer = factory.makeBuffer<T>(count);
    for (std::size_t i = 0; i < count; ++i) {
        buffer.data()[i] = sampleValue<T>(static_cast<int>(i));
    }
    return factory.makeArrayFromBuffer<T>(std::move(dims), std::move(buffer));
}

// Catches what `action` throws as an ArrayException and reports the code of
// its class and its what(); code -1 when nothing or something else leaves.
struct Caught {
    int code = -1;
    std::string what;
    int classesMatching = 0;  // ArrayException classes the object converts to
};

template <typename F>
Caught catchArrayException(F&& action) {
    Caught caught;
    try {
        action();
    } catch (const vexlar::Exception& e) {
        caught.what = e.what();
#define VEXLAR_TEST_MATCH_CODE(N)                                        \
    if (dynamic_cast<const ArrayExceptionOf<N>*>(&e) != nullptr) {       \
        caught.code = N;                                                 \
        ++caught.classesMatching;                                        \
    }
        VEXLAR_FOR_EACH_ARRAY_EXCEPTION_CODE(VEXLAR_TEST_MATCH_CODE)
#undef VEXLAR_TEST_MATCH_CODE
    }
    return caught;
}

#define EXPECT_ARRAY_EXCEPTION(action, expectedCode, expectedWhat)                         \
    do {                                                                                    \
        const ::vexlar::data::test::Caught caught_ =                                        \
            ::vexlar::data::test::catchArrayException([&] { action; });                     \
        EXPECT_EQ(caught_.code, (expectedCode));                                            \
        EXPECT_EQ(caught_.what, std::string(expectedWhat));                                 \
    } while (0)

}  // namespace vexlar::data::test
