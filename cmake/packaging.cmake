# Install rules and CPack: a .tar.gz and a .deb on Linux, a .zip for Windows.
#   cmake --install build/package --prefix /usr/local
#   (cd build/package && cpack -G DEB)
include(GNUInstallDirs)

set(VOXPAK_README ${PROJECT_SOURCE_DIR}/README.md)

if(WIN32)
    # Unpacked anywhere, voxpak.exe runs from where it lies.
    install(TARGETS voxpak RUNTIME DESTINATION .)
    install(FILES ${VOXPAK_README} DESTINATION .)
else()
    install(TARGETS voxpak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VOXPAK_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})

    # Debian installs manual pages compressed; -n keeps the time stamp out, so the same
    # page gives the same bytes on every build.
    set(VOXPAK_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/voxpak.1)
    find_program(VOXPAK_GZIP gzip)
    if(VOXPAK_GZIP)
        set(VOXPAK_MAN_COPY ${PROJECT_BINARY_DIR}/man/voxpak.1)
        set(VOXPAK_MAN_PAGE ${VOXPAK_MAN_COPY}.gz)
        add_custom_command(
            OUTPUT ${VOXPAK_MAN_PAGE}
            COMMAND ${CMAKE_COMMAND} -E copy ${VOXPAK_MAN_SOURCE} ${VOXPAK_MAN_COPY}
            COMMAND ${VOXPAK_GZIP} -9nf ${VOXPAK_MAN_COPY}
            DEPENDS ${VOXPAK_MAN_SOURCE}
            COMMENT "Compressing the manual page"
            VERBATIM)
        add_custom_target(voxpak_man ALL DEPENDS ${VOXPAK_MAN_PAGE})
    else()
        set(VOXPAK_MAN_PAGE ${VOXPAK_MAN_SOURCE})
    endif()
    install(FILES ${VOXPAK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # What Debian wants beside every package's files: the copyright in its machine-readable
    # format, and the changelog, compressed the same way as the manual page. The project has
    # no e-mail address; the changelog's format needs one, and names one of the reserved
    # domain .invalid, which says so.
    install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(VOXPAK_CHANGELOG_SOURCE ${PROJECT_SOURCE_DIR}/doc/changelog)
    if(VOXPAK_GZIP)
        set(VOXPAK_CHANGELOG_COPY ${PROJECT_BINARY_DIR}/doc/changelog)
        set(VOXPAK_CHANGELOG ${VOXPAK_CHANGELOG_COPY}.gz)
        add_custom_command(
            OUTPUT ${VOXPAK_CHANGELOG}
            COMMAND ${CMAKE_COMMAND} -E copy ${VOXPAK_CHANGELOG_SOURCE} ${VOXPAK_CHANGELOG_COPY}
            COMMAND ${VOXPAK_GZIP} -9nf ${VOXPAK_CHANGELOG_COPY}
            DEPENDS ${VOXPAK_CHANGELOG_SOURCE}
            COMMENT "Compressing the changelog"
            VERBATIM)
        add_custom_target(voxpak_changelog ALL DEPENDS ${VOXPAK_CHANGELOG})
        install(FILES ${VOXPAK_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    else()
        install(FILES ${VOXPAK_CHANGELOG_SOURCE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    endif()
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
