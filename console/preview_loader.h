#ifndef TARNWELL_CONSOLE_PREVIEW_LOADER_H_
#define TARNWELL_CONSOLE_PREVIEW_LOADER_H_

#include <memory>

#include "preview/preview_service.h"
#include "preview/server_options.h"

namespace console {

// Loads the live preview's module, which lies at a fixed place relative to
// this program (the same in the build tree and once installed), and makes
// a service with `options`. Throws std::runtime_error naming the module and
// the loader's reason when it cannot. The module stays loaded until the
// program ends.
std::unique_ptr<preview::PreviewService> LoadPreviewService(
    const preview::ServerOptions& options);

}  // namespace console

#endif  // TARNWELL_CONSOLE_PREVIEW_LOADER_H_
