# What `cmake --install` puts where: both programs, the desktop launcher and AppStream data,
# the icon at the icon theme's sizes, the man pages, the Greek word frequencies and the Debian
# copyright file. The Debian package (debian/, built by scripts/package.sh) carries exactly
# this tree. The packaged build (L2H_PACKAGED) keeps lng.dat in the user's configuration
# folder, since an installed program's own folder is not writable by its users.
include(GNUInstallDirs)

set(L2H_ICON_SIZES 16 24 32 48 64 128 256)
set(L2H_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(L2H_STAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
set(L2H_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/latin2hellas)

install(TARGETS l2h RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(L2H_BUILD_GUI)
    install(TARGETS latin2hellas RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${L2H_PACKAGING_DIR}/${L2H_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
    # The homepage, the developer and the screenshots' addresses are build settings.
    configure_file(${L2H_PACKAGING_DIR}/${L2H_APP_ID}.metainfo.xml.in
                   ${L2H_STAGING_DIR}/${L2H_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${L2H_STAGING_DIR}/${L2H_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

    # The icon theme wants PNGs for the fixed sizes beside the SVG; they are drawn from the
    # same SVG the window uses, at build time.
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/render_icon ${PROJECT_BINARY_DIR}/tools/render_icon)
    set(l2h_icon_svg ${PROJECT_SOURCE_DIR}/gui/resources/icons/latin2hellas.svg)
    set(l2h_icon_dir ${L2H_STAGING_DIR}/hicolor)
    set(l2h_icon_pngs)
    list(JOIN L2H_ICON_SIZES ", " l2h_icon_size_list)
    foreach(size ${L2H_ICON_SIZES})
        list(APPEND l2h_icon_pngs ${l2h_icon_dir}/${size}x${size}/apps/${L2H_APP_ID}.png)
    endforeach()
    add_custom_command(
        OUTPUT ${l2h_icon_pngs}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:l2h_render_icon> ${l2h_icon_svg} ${l2h_icon_dir} ${L2H_APP_ID}
                ${L2H_ICON_SIZES}
        DEPENDS l2h_render_icon ${l2h_icon_svg}
        COMMENT "Rendering the application icon at ${l2h_icon_size_list} pixels"
        VERBATIM)
    add_custom_target(l2h_icons ALL DEPENDS ${l2h_icon_pngs})
    foreach(size ${L2H_ICON_SIZES})
        install(FILES ${l2h_icon_dir}/${size}x${size}/apps/${L2H_APP_ID}.png
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${l2h_icon_svg}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
            RENAME ${L2H_APP_ID}.svg)
    set(l2h_man_pages l2h latin2hellas)
else()
    set(l2h_man_pages l2h)
endif()

# Man pages go in compressed, as Debian's policy asks; -n keeps the name and time out of the
# header so that two builds give the same bytes.
find_program(L2H_GZIP gzip)
set(l2h_man_files)
foreach(page ${l2h_man_pages})
    set(source ${L2H_PACKAGING_DIR}/${page}.1)
    if(L2H_GZIP)
        set(staged ${L2H_STAGING_DIR}/man/${page}.1)
        add_custom_command(
            OUTPUT ${staged}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staged}
            COMMAND ${L2H_GZIP} -9nf ${staged}
            DEPENDS ${source}
            COMMENT "Compressing the man page ${page}.1"
            VERBATIM)
        list(APPEND l2h_man_files ${staged}.gz)
    else()
        list(APPEND l2h_man_files ${source})
    endif()
endforeach()
add_custom_target(l2h_man_pages ALL DEPENDS ${l2h_man_files})
install(FILES ${l2h_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Greek word frequencies of the Greeklish word stage, counted at build time.
install(FILES ${L2H_GREEK_WORDS} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/latin2hellas)

# Debian's machine-readable copyright file, the package's own, for installs without dpkg
# too; the packaging test holds its licence text to LICENSE.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${L2H_DOC_DIR})
