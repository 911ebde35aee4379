// Placeholder bodies until dataset management is built.
#include "dataset_store.h"

#include <stdexcept>

namespace datasets {
int64_t createDataset(const NewDatasetInput&, const QDateTime&) { throw std::runtime_error("not built yet"); }
void connectGameDatabase(int64_t) { throw std::runtime_error("not built yet"); }
editContainer* openEditor() { throw std::runtime_error("not built yet"); }
void deleteDataset(int64_t) { throw std::runtime_error("not built yet"); }
} // namespace datasets
