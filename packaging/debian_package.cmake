# The Debian package, made by CPack: cmake --build build --target package
# writes tarnwell_<version>_<arch>.deb into the build folder. Included from
# the top-level CMakeLists.txt, after every install rule.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VENDOR "The Tarnwell developers")
set(CPACK_PACKAGE_CONTACT "Tarnwell maintainers <maintainers@users.noreply.c-seed-98287d84.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "static web site builder for hand-written HTML pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwell keeps a hand-written web site. It wraps each HTML page in the
site's templates, stamps it with its title, keywords, category and the date,
and writes an index page that lists every page under its category. Only new
or changed pages are built again.

The package holds the window, tarnwell, and the console front end,
tarnwell-build, which also starts new sites, rebuilds on every change, checks
a site for broken links and lost pages, and serves a live preview.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The window draws its icon through Qt's SVG image plugin, which no linked
# library pulls in; the live preview serves files by media-types' table.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, media-types")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, tidy, openssh-client")

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_notes.cmake)
include(CPack)
