# The .deb that CPack makes from the install rules (cmake/Install.cmake). Its library
# dependencies come from dpkg-shlibdeps; the dictionaries of the spell check and the faces
# the windows are laid out with are recommended, since the program runs without them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME latin2hellas)
set(CPACK_PACKAGE_VENDOR "Latin2Hellas developers")
set(CPACK_PACKAGE_CONTACT "Latin2Hellas developers <dev@latin2hellas.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPackDeb indents each line and turns an empty one into " ."; lines are kept short here
# since dpkg does not wrap them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Latin2Hellas renames the files of a folder by transliterating their names\n"
       "between Greek typed in Latin letters (kalimera) and Greek letters (ΚΑΛΙΜΕΡΑ),\n"
       "in either direction, with its built-in table or an alphabet of the user's own.\n"
       "\n"
       "The desktop program shows the old and the converted names side by side and\n"
       "renames every file keeping its folder and extension; a rename never replaces\n"
       "another file. The command l2h gives scripts the same conversions, listings and\n"
       "renames.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Latin2Hellas developers <dev@latin2hellas.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(L2H_BUILD_GUI)
    # The window's pictures are SVG, drawn by Qt's SVG plugins: no symbol of the library is
    # linked, so dpkg-shlibdeps cannot see the need.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4.0)")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "hunspell-el, hunspell-en-us, fonts-dejavu-core, fonts-dejavu-extra")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A source archive must never sweep up build trees or editor files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/" "\\\\.swp$")

include(CPack)
