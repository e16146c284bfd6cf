# The Debian package: CPack's DEB generator over the same install() rules that stage build/stage/,
# laid out under /usr. scripts/package runs it; the package's runtime dependencies come from
# dpkg-shlibdeps on the installed binaries, plus what Tidora loads or runs by name (below).

# The desktop entry and the AppStream metainfo software centres list it by; the shell installs the
# icon they name.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/io.tidora.desktop.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/io.tidora.desktop.metainfo.xml" DESTINATION share/metainfo)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tidora")
set(CPACK_PACKAGE_VENDOR "Tidora")
set(CPACK_PACKAGE_CONTACT "Tidora developers <tidora@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clean up your own Reddit history safely")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tidora loads your Reddit posts and comments, lets you choose what a cleanup concerns, previews it,\nthen saves local copies, replaces the text with a short removal note, deletes, or replaces and then\ndeletes, item by item. Runs can be paused and resumed; saved copies and job logs stay on your machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The staged build carries debug information; the package ships stripped binaries.
set(CPACK_STRIP_FILES ON)
# What dpkg-shlibdeps cannot see: the libraries the service loads on first use (libcurl.so.4,
# libsecret-1.so.0, so that it starts fast), the browser opener and the stale-listener clean-up.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libsecret-1-0, libminizip1, xdg-utils, lsof, procps")
# The refresh token goes to the Secret Service; without one Tidora keeps tokens in memory only.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
# Posts and comments come in every script; without a CJK font, Chinese, Japanese and Korean text
# shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# The test-only Reddit sandbox program stays out of the package (the service carries the sandbox
# in-process for the demo mode).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/packaging-prune.cmake")
include(CPack)
