// A tour of the runtime client: arrays of several element types made through
// the factory, their dimensions, types and elements read back, and
// copy-on-write between two holders of one array.
#include <complex>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "data/ArrayFactory.hpp"

namespace {

using vexlar::data::Array;
using vexlar::data::ArrayFactory;
using vexlar::data::TypedArray;

void printDims(const Array& array) {
    const std::vector<std::size_t> dims = array.fetchDimensions();
    for (std::size_t i = 0; i < dims.size(); ++i) {
        std::printf("%s%zu", i == 0 ? "" : "x", dims[i]);
    }
}

void printElement(double v) { std::printf("%g", v); }
void printElement(int32_t v) { std::printf("%d", v); }
void printElement(bool v) { std::printf("%s", v ? "true" : "false"); }
void printElement(std::complex<float> v) { std::printf("(%g,%g)", v.real(), v.imag()); }

template <typename T>
void show(const char* name, const TypedArray<T>& array) {
    std::printf("%-16s type code %2d, %zu elements, dims ", name, array.fetchArrayType(),
                array.fetchElementCount());
    printDims(array);
    std::printf(":");
    for (auto it = array.begin(), end = array.end(); it != end; ++it) {
        std::printf(" ");
        printElement(*it);
    }
    std::printf("\n");
}

// Fills a new runtime block in column-major order and hands it to an array.
template <typename T>
TypedArray<T> makeArray(const ArrayFactory& factory, std::vector<std::size_t> dims, const std::vector<T>& values) {
    vexlar::data::ElementBuffer<T> buffer = factory.makeBuffer<T>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        buffer.data()[i] = values[i];
    }
    return factory.makeArrayFromBuffer<T>(std::move(dims), std::move(buffer));
}

void tour() {
    ArrayFactory factory;

    std::printf("-- arrays from buffers (column-major)\n");
    const TypedArray<double> matrix = makeArray<double>(factory, {2, 3}, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5});
    const TypedArray<int32_t> column = makeArray<int32_t>(factory, {3, 1}, {-7, 0, 42});
    const TypedArray<bool> flags = makeArray<bool>(factory, {1, 2}, {true, false});
    const TypedArray<std::complex<float>> waves =
        makeArray<std::complex<float>>(factory, {1, 2}, {{1, -1}, {0.5f, 2}});
    show("double 2x3", matrix);
    show("int32 3x1", column);
    show("logical 1x2", flags);
    show("complex single", waves);

    std::printf("-- scalars\n");
    show("double scalar", factory.makeScalar<double>(3.25));
    show("complex scalar", factory.makeScalar<std::complex<float>>({2, -3}));

    std::printf("-- copy-on-write\n");
    TypedArray<int32_t> writer = column;
    std::printf("two holders share one runtime array: %s (use count %ld)\n",
                writer.getImpl() == column.getImpl() ? "yes" : "no", column.useCount());
    *(writer.begin() + 2) = 99;
    std::printf("after writing through one of them: shared %s\n",
                writer.getImpl() == column.getImpl() ? "yes" : "no");
    show("the writer", writer);
    show("the other holder", column);

    std::printf("-- narrowing an untyped array\n");
    const Array untyped = matrix;
    try {
        TypedArray<int32_t> wrong(untyped);
    } catch (const vexlar::Exception& e) {
        std::printf("as int32: %s\n", e.what());
    }
    const TypedArray<double> right(untyped);
    show("as double", right);
}

}  // namespace

int main() {
    try {
        tour();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tour failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
