#ifndef TARNWELL_PREVIEW_CONTENT_TYPE_H_
#define TARNWELL_PREVIEW_CONTENT_TYPE_H_

#include <string>
#include <string_view>
#include <unordered_map>

namespace preview {

// The media types files are served as: the system's table of extensions
// (/etc/mime.types, from Debian's media-types), with the few types the
// preview must send its own way on top.
class MediaTypes {
 public:
  // Reads a table in the mime.types form: a type, then its extensions,
  // separated by blanks, one type a line; "#" starts a comment.
  explicit MediaTypes(std::string_view table);

  // The table of the system, read once; only the preview's own types when
  // it cannot be read.
  static const MediaTypes& System();

  // The type of a file by its name (a path below output/ or a bare name):
  // by its last extension in any letter case; "application/octet-stream"
  // for a name the table does not know.
  std::string_view For(std::string_view file_name) const;

 private:
  std::unordered_map<std::string, std::string> by_extension_;
};

// MediaTypes::System().For(file_name).
std::string_view ContentTypeFor(std::string_view file_name);

// True for the types whose responses carry the live-reload script.
bool IsHtml(std::string_view content_type);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_CONTENT_TYPE_H_
