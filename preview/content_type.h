#ifndef TARNWELL_PREVIEW_CONTENT_TYPE_H_
#define TARNWELL_PREVIEW_CONTENT_TYPE_H_

#include <string_view>

namespace preview {

// The media type to send a file as, by its name's extension in any letter
// case; "application/octet-stream" for an unknown one.
std::string_view ContentTypeFor(std::string_view file_name);

// True for the types whose responses carry the live-reload script.
bool IsHtml(std::string_view content_type);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_CONTENT_TYPE_H_
