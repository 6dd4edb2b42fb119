// The live preview's module: PreviewServer behind the PreviewService
// interface, for tarnwell-build to load when a preview is asked for.

#include <string>
#include <type_traits>
#include <utility>

#include "preview/preview_server.h"
#include "preview/preview_service.h"

namespace preview {
namespace {

// Passes each call on to the one PreviewServer it owns; outcomes go through that server's
// BuildEvents, which its open event streams wait on.
class ServerService : public PreviewService {
 public:
  explicit ServerService(const ServerOptions& options) : server_(options) {}

  void Start() override { server_.Start(); }
  void Stop() override { server_.Stop(); }
  std::string Url() const override { return server_.Url(); }
  void PublishCompleted() override { server_.events().PublishCompleted(); }
  void PublishStylesheets() override {
    server_.events().PublishStylesheets();
  }
  void PublishFailed(std::string message) override {
    server_.events().PublishFailed(std::move(message));
  }

 private:
  // Its destructor calls Stop, so destroying the service also joins the server's threads.
  PreviewServer server_;
};

}  // namespace
}  // namespace preview

// C linkage keeps the symbol's name unmangled, so it can be looked up by that name.
extern "C" __attribute__((visibility("default"))) preview::PreviewService*
tarnwell_new_preview_service(const preview::ServerOptions& options) {
  // An unmangled name carries no parameter types, so a signature that drifts from the interface
  // must fail here, at compile time.
  static_assert(std::is_same_v<decltype(tarnwell_new_preview_service),
                               preview::NewPreviewServiceFunction>);
  // Binds no port yet: that waits for Start, which can throw.
  return new preview::ServerService(options);
}
