# Install rules and CPack: a .tar.gz and a .deb on Linux, a .zip for Windows.
#   cmake --install build/package --prefix /usr/local
#   (cd build/package && cpack -G DEB)
include(GNUInstallDirs)

set(VOXPAK_README ${PROJECT_SOURCE_DIR}/README.md)
# The documents that the README links, in doc/ beside it wherever it is installed.
file(GLOB VOXPAK_DOCUMENTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md)
list(APPEND VOXPAK_DOCUMENTS ${PROJECT_SOURCE_DIR}/doc/page.png)

if(WIN32)
    # Unpacked anywhere, voxpak.exe runs from where it lies.
    install(TARGETS voxpak RUNTIME DESTINATION .)
    install(FILES ${VOXPAK_README} DESTINATION .)
    install(FILES ${VOXPAK_DOCUMENTS} DESTINATION doc)
else()
    install(TARGETS voxpak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VOXPAK_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${VOXPAK_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

    # Debian installs manual pages and changelogs compressed; -n keeps the time stamp out, so
    # the same file gives the same bytes on every build. Without gzip they go in as they are.
    find_program(VOXPAK_GZIP gzip)
    function(voxpak_install_compressed source subdir destination)
        if(NOT VOXPAK_GZIP)
            install(FILES ${source} DESTINATION ${destination})
            return()
        endif()
        get_filename_component(name ${source} NAME)
        set(copy ${PROJECT_BINARY_DIR}/${subdir}/${name})
        add_custom_command(
            OUTPUT ${copy}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
            COMMAND ${VOXPAK_GZIP} -9nf ${copy}
            DEPENDS ${source}
            COMMENT "Compressing ${name}"
            VERBATIM)
        add_custom_target(voxpak_${subdir}_${name} ALL DEPENDS ${copy}.gz)
        install(FILES ${copy}.gz DESTINATION ${destination})
    endfunction()

    voxpak_install_compressed(${PROJECT_SOURCE_DIR}/doc/voxpak.1 man ${CMAKE_INSTALL_MANDIR}/man1)

    # What Debian wants beside every package's files: the copyright in its machine-readable
    # format, and the changelog. The project has no e-mail address; the changelog's format
    # needs one, and names one of the reserved domain .invalid, which says so.
    install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    voxpak_install_compressed(${PROJECT_SOURCE_DIR}/doc/changelog doc ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME voxpak)
set(CPACK_PACKAGE_VENDOR "voxpak developers")
set(CPACK_PACKAGE_CONTACT "voxpak developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts AGI game sounds into note streams for the Color Computer")
# Lines of at most 80 columns, as Debian's package description wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "voxpak converts the sound resources of games made for AGI, Sierra's"
    "Adventure Game Interpreter, into the one-voice note streams that the AGI"
    "interpreter for the Color Computer (Coco) plays: single files, whole"
    "directories, or every sound of a game.")
set(CPACK_RESOURCE_FILE_README ${VOXPAK_README})
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()

# The .deb: voxpak_1.1_amd64.deb, installed under /usr.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "voxpak developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(VOXPAK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VOXPAK_DPKG_SHLIBDEPS)
    # The libraries the binary links, with the versions its symbols need.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    # What a release build links: the C library (the C++ runtime is linked in).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

include(CPack)
