#include "console/preview_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace console {
namespace {

// The module's path relative to the folder of this program, set by the
// build (for example "../lib/tarnwell/tarnwell-preview.so").
constexpr char kModuleFromProgram[] = TARNWELL_PREVIEW_MODULE;

std::filesystem::path ModulePath() {
  std::error_code error;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw std::runtime_error(
        "cannot load the live preview: cannot find this program: " +
        error.message());
  }
  return (program.parent_path() / kModuleFromProgram).lexically_normal();
}

}  // namespace

std::unique_ptr<preview::PreviewService> LoadPreviewService(
    const preview::ServerOptions& options) {
  const std::string path = ModulePath();
  // Never closed: the service's threads and code must outlive every use.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    throw std::runtime_error(std::string("cannot load the live preview: ") +
                             dlerror());
  }
  auto* make = reinterpret_cast<preview::NewPreviewServiceFunction*>(
      dlsym(module, preview::kNewPreviewServiceSymbol));
  if (make == nullptr) {
    throw std::runtime_error("cannot load the live preview: " + path +
                             " has no " + preview::kNewPreviewServiceSymbol);
  }
  return std::unique_ptr<preview::PreviewService>(make(options));
}

}  // namespace console
