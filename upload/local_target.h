#ifndef TARNWELL_UPLOAD_LOCAL_TARGET_H_
#define TARNWELL_UPLOAD_LOCAL_TARGET_H_

#include <memory>
#include <string>

#include "upload/target.h"

namespace upload {

// A folder of this machine (a file:/// target), perhaps one a network
// share is mounted on. `folder` ends in '/'.
std::unique_ptr<Target> OpenLocalTarget(const std::string& folder);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_LOCAL_TARGET_H_
