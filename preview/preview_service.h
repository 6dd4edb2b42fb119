#ifndef TARNWELL_PREVIEW_PREVIEW_SERVICE_H_
#define TARNWELL_PREVIEW_PREVIEW_SERVICE_H_

#include <string>

#include "preview/server_options.h"

namespace preview {

// The live preview as tarnwell-build drives it. The server and its HTTP
// library live in a module of their own, loaded only for a preview: the
// library brings TLS and compression libraries whose loading would slow the
// start of every other run.
class PreviewService {
 public:
  virtual ~PreviewService() = default;

  // As PreviewServer's: binds and serves; throws std::runtime_error when no
  // port is free.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual std::string Url() const = 0;
  // Tells the pages how a build ended (see BuildEvents).
  virtual void PublishCompleted() = 0;
  // A build completed that changed only stylesheets.
  virtual void PublishStylesheets() = 0;
  virtual void PublishFailed(std::string message) = 0;
};

// The module's one entry point, exported under kNewPreviewServiceSymbol
// with C linkage: a new service, not yet started.
using NewPreviewServiceFunction = PreviewService*(const ServerOptions& options);
inline constexpr char kNewPreviewServiceSymbol[] =
    "tarnwell_new_preview_service";

}  // namespace preview

#endif  // TARNWELL_PREVIEW_PREVIEW_SERVICE_H_
