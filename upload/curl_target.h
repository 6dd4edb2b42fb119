#ifndef TARNWELL_UPLOAD_CURL_TARGET_H_
#define TARNWELL_UPLOAD_CURL_TARGET_H_

#include <atomic>
#include <memory>
#include <string>

#include "publish/site_settings.h"
#include "upload/target.h"

namespace upload {

// A server reached over SFTP (sftp://), or FTP (ftp://, and ftps://, which
// asks for TLS on the FTP port before logging in), on one connection kept
// for the whole publish. Credentials come from the user's own files below
// `home`: SFTP logs in with the SSH agent or ~/.ssh/id_*, and takes only a
// host whose key ~/.ssh/known_hosts holds; FTP takes ~/.netrc, refused
// when others can read it. A server silent for the target's timeout fails
// the step; `interrupted` set stops the step under way.
std::unique_ptr<Target> OpenCurlTarget(
    const publish::SiteSettings::PublishTarget& target, const std::string& home,
    const std::atomic<bool>& interrupted);

}  // namespace upload

#endif  // TARNWELL_UPLOAD_CURL_TARGET_H_
