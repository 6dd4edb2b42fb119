#ifndef TARNWELL_CHECK_NAMES_H_
#define TARNWELL_CHECK_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace check {

// What goes wrong with a page's file name in the register and on the index
// page, which links to it as it stands: one message per problem, none for
// a sound name. The register splits its lines at the first "=" and at line
// breaks; an index link breaks at a name that needs URL escaping.
std::vector<std::string> PageNameProblems(std::string_view name);

// The same for a category's folder name, which the register stores before
// the first "#" of an entry's value and the index shows as a heading.
std::vector<std::string> CategoryNameProblems(std::string_view name);

}  // namespace check

#endif  // TARNWELL_CHECK_NAMES_H_
