#ifndef TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_
#define TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_

#include <string>

namespace preview {

// Sends `request` exactly as given to 127.0.0.1:`port` and returns all the
// server answers until it closes the connection (the request should say
// "Connection: close"). Throws std::runtime_error when it cannot connect.
std::string RawExchange(int port, const std::string& request);

// The status code of a raw response ("HTTP/1.1 404 Not Found" gives 404),
// -1 if there is none.
int StatusOf(const std::string& response);

// A GET for `target` with "Connection: close", byte for byte.
std::string RawGet(const std::string& target);

}  // namespace preview

#endif  // TARNWELL_TESTS_PREVIEW_RAW_HTTP_H_
