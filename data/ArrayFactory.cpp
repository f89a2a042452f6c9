#include "data/ArrayFactory.hpp"

namespace vexlar::data {

ArrayFactory::ArrayFactory() {
    static const auto newFactory = resolve_entry_point<NewFactoryFn>(RuntimeEntry::NewFactory);
    impl::ArrayFactoryImpl* factory = nullptr;
    throw_for_status(newFactory(&factory));
    // On allocation failure the shared pointer destroys the runtime factory.
    m_impl = std::shared_ptr<impl::ArrayFactoryImpl>(factory, deleteArrayFactoryImpl);
}

void ArrayFactory::throw_row_major_unsupported() {
    throw ArrayExceptionOf<22>(std::string("Row-major buffers require ") + "era3");
}

}  // namespace vexlar::data
