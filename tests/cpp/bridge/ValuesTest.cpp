// The value classes Array, TypedArray<T> and CharArray: shared ownership of
// one runtime array, the queries, and the narrowing check.
#include "tests/cpp/support/ClientTestSupport.hpp"

namespace vexlar::data::test {
namespace {

// Checks ownership and type rules of the value classes against a runtime that counts its calls and
// can be told to fail. makeRaw gets a bare runtime array, a value adopts that pointer, and the
// tests compare holder counts, live arrays and calls per numbered entry. Entry 50 is the one whose
// count rises when the last holder of an array lets go. Narrowing is run from a table of source
// codes and target types, then again with injected failures, and the source is inspected
// afterwards each time.
impl::ArrayImpl* makeRaw(int code, std::vector<std::size_t> dims) {
    return static_cast<impl::ArrayImpl*>(vxrt_make_array(code, dims.data(), dims.size()));
}

class ArrayValues : public RuntimeTest {};

TEST_F(ArrayValues, RuntimeArrayIsDestroyedOnceWithItsLastHolder) {
    auto* raw = makeRaw(3, {2, 2});
    auto second = std::make_unique<Array>();
    EXPECT_EQ(vxrt_call_count(50), 0u);
    {
        Array first(raw);
        *second = first;  // releases the placeholder of Array()
        // The one release is the placeholder that second held since its construction. The array
        // behind raw now has two holders, first and second.
        EXPECT_EQ(vxrt_call_count(50), 1u);
        EXPECT_EQ(first.useCount(), 2);
    }
    EXPECT_EQ(second->getImpl(), raw);
    // Leaving the scope ended first, yet second still holds raw, so nothing more is released.
    EXPECT_EQ(vxrt_live_arrays(), 1);
    // Moving hands the hold over instead of adding one: second drops to 0 and third stands at 1.
    Array third(std::move(*second));
    EXPECT_EQ(second->useCount(), 0);
    second.reset();  // a moved-from value releases nothing
    EXPECT_EQ(vxrt_call_count(50), 1u);
    EXPECT_EQ(third.useCount(), 1);
    third = Array(makeRaw(9, {1, 1}));
    // third was the last holder of raw, so overwriting it makes the second release. The live count
    // stays 1 because the new array takes the old one's place.
    EXPECT_EQ(vxrt_call_count(50), 2u);
    EXPECT_EQ(vxrt_live_arrays(), 1);
}

TEST_F(ArrayValues, SelfAssignmentAndAssignmentBetweenSharersKeepEverything) {
    auto* raw = makeRaw(3, {2, 2});
    Array a(raw);
    Array b(a);
    Array& alias = a;
    a = alias;
    EXPECT_EQ(a.getImpl(), raw);
    EXPECT_EQ(a.useCount(), 2);
    // An ordinary move leaves its source at 0 holders, so a self-move has to be recognised or it
    // would drop the hold it is meant to keep.
    a = std::move(alias);
    EXPECT_EQ(a.getImpl(), raw);
    EXPECT_EQ(a.useCount(), 2);
    b = a;
    EXPECT_EQ(b.useCount(), 2);
    TypedArray<double> typed(a);
    TypedArray<double>& typedAlias = typed;
    typed = typedAlias;
    typed = std::move(typedAlias);
    EXPECT_EQ(typed.getImpl(), raw);
    // The three holders are a, b and typed; the self-assignments of typed neither add nor lose
    // one.
    EXPECT_EQ(a.useCount(), 3);
    EXPECT_EQ(vxrt_call_count(50), 0u);
}

TEST_F(ArrayValues, TheExposureMarkBelongsToTheRuntimeArray) {
    Array a(makeRaw(3, {2, 2}));
    Array copy(a);
    TypedArray<double> typed(a);
    Array other(makeRaw(3, {2, 2}));
    EXPECT_FALSE(a.isExposed());
    typed.markExposed();
    // Every holder of that runtime array sees it; another array does not.
    EXPECT_TRUE(a.isExposed());
    EXPECT_TRUE(copy.isExposed());
    // other has the same type code and dimensions as a, so the mark follows the identity of the
    // runtime array and not its contents.
    EXPECT_FALSE(other.isExposed());
    Array moved(std::move(copy));
    EXPECT_TRUE(moved.isExposed());
    EXPECT_FALSE(copy.isExposed());  // a moved-from value holds nothing
    copy.markExposed();              // and marking it does nothing
    // A write through a shared value takes a new runtime array of its own,
    // which nobody outside has seen.
    *typed.begin() = 1.0;
    EXPECT_NE(typed.getImpl(), a.getImpl());
    EXPECT_FALSE(typed.isExposed());
    EXPECT_TRUE(a.isExposed());
}

TEST_F(ArrayValues, DefaultValueHoldsAnEmptyRuntimeArrayReplacedByAssignment) {
    Array placeholder;
    // A default value is backed by a real array of 0 elements, made by one call of entry 49, which
    // is why it counts as a holder.
    EXPECT_EQ(vxrt_call_count(49), 1u);
    EXPECT_EQ(placeholder.useCount(), 1);
    EXPECT_EQ(placeholder.fetchElementCount(), 0u);
    placeholder = Array(makeRaw(4, {3, 1}));
    EXPECT_EQ(vxrt_call_count(50), 1u);
    EXPECT_EQ(placeholder.fetchArrayType(), 4);
}

TEST_F(ArrayValues, QueriesReportTheRuntimesAnswers) {
    Array cube(makeRaw(7, {2, 3, 4}));
    EXPECT_EQ(cube.fetchDimensions(), (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(cube.fetchElementCount(), 24u);
    EXPECT_EQ(cube.fetchArrayType(), 7);
    Array noDims(makeRaw(3, {}));
    // Zero dimensions is a valid answer and comes back as an empty vector.
    EXPECT_TRUE(noDims.fetchDimensions().empty());
    Array invalidCode(makeRaw(2, {1, 1}));
    EXPECT_EQ(invalidCode.fetchArrayType(), 2);  // no range test here
}

TEST_F(ArrayValues, FailingTypeQueryThrowsTheStatusNotTheNarrowingMessage) {
    Array a(makeRaw(3, {1, 1}));
    // Status 9 is also what a refused narrowing carries, so only the message tells the two apart.
    // The failure is used up by one call, and the next query answers 3.
    vxrt_fail_next(53, 9);
    EXPECT_ARRAY_EXCEPTION(a.fetchArrayType(), 9, "Array type mismatch.");
    EXPECT_EQ(a.fetchArrayType(), 3);
}

// Wraps the two constructions in plain functions so that a table can hold pointers to them for
// different targets. The narrowed value dies at the end of each function, so its hold is gone
// before the caller counts holders.
template <typename Target>
struct Narrow {
    static void byMove(Array&& a) { Target narrowed(std::move(a)); }
    static void byCopy(const Array& a) { Target narrowed(a); }
};

struct NarrowCase {
    const char* name;
    int sourceCode;
    void (*byMove)(Array&&);
    void (*byCopy)(const Array&);
    bool accepted;
};

template <typename Target>
NarrowCase narrowCase(const char* name, int sourceCode, bool accepted) {
    return {name, sourceCode, &Narrow<Target>::byMove, &Narrow<Target>::byCopy, accepted};
}

TEST_F(ArrayValues, NarrowingChecksTheTargetCodeAndARefusalLeavesTheSourceAsItWas) {
    const NarrowCase cases[] = {
        narrowCase<TypedArray<double>>("double from double", 3, true),
        narrowCase<TypedArray<double>>("double from int32", 9, false),
        narrowCase<CharArray>("CharArray from char16", 1, true),
        narrowCase<CharArray>("CharArray from double", 3, false),
        narrowCase<TypedArray<char16_t>>("char16 from char16", 1, true),
        narrowCase<TypedArray<bool>>("logical from logical", 0, true),
        narrowCase<TypedArray<bool>>("logical from uint8", 6, false),
        narrowCase<TypedArray<std::complex<double>>>("complex double from complex double", 13, true),
        narrowCase<TypedArray<std::complex<double>>>("complex double from double", 3, false),
        narrowCase<TypedArray<std::complex<float>>>("complex single from single", 4, false),
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* raw = makeRaw(c.sourceCode, {2, 2});
        Array source(raw);
        // The second holder keeps the array alive after an accepted move has used up source, so
        // one live array is expected in both branches.
        Array other(source);
        if (c.accepted) {
            EXPECT_NO_THROW(c.byCopy(source));
            EXPECT_EQ(source.useCount(), 2);
            EXPECT_NO_THROW(c.byMove(std::move(source)));
            EXPECT_EQ(source.useCount(), 0);  // the narrowed value took it and is gone
            EXPECT_EQ(other.useCount(), 1);
        } else {
            EXPECT_ARRAY_EXCEPTION(c.byCopy(source), 9, "Can't convert the Array to this TypedArray");
            EXPECT_EQ(source.getImpl(), raw);
            EXPECT_EQ(source.useCount(), 2);
            EXPECT_ARRAY_EXCEPTION(c.byMove(std::move(source)), 9, "Can't convert the Array to this TypedArray");
            EXPECT_EQ(source.getImpl(), raw);
            EXPECT_EQ(source.useCount(), 2);
        }
        EXPECT_EQ(vxrt_live_arrays(), 1);
    }
}

TEST_F(ArrayValues, NarrowingByMoveGivesTheArrayBackWhenTheCheckFails) {
    // A failing status of the type query or of the check leaves the caller
    // holding its array, so it can still be used (or reported) afterwards.
    for (const int entry : {53, 59}) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        auto* raw = makeRaw(3, {2, 2});
        Array source(raw);
        vxrt_fail_next(entry, 19);
        EXPECT_ARRAY_EXCEPTION(TypedArray<double>(std::move(source)), 19,
                               "Not enough memory available to support the request.");
        EXPECT_EQ(source.getImpl(), raw);
        // source is the only holder here, so a hold lost in the failed conversion would destroy
        // the array.
        EXPECT_EQ(source.useCount(), 1);
        vxrt_fail_next(entry, 19);
        // A double array would be refused by CharArray with status 9 anyway; status 19 shows that
        // the runtime's failure is reported ahead of that verdict.
        EXPECT_ARRAY_EXCEPTION(CharArray(std::move(source)), 19,
                               "Not enough memory available to support the request.");
        EXPECT_EQ(source.getImpl(), raw);
        EXPECT_EQ(vxrt_live_arrays(), 1);
    }
}

}  // namespace
}  // namespace vexlar::data::test
