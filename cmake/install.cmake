# Two ways to install Tovrane.
#
# cmake --install: the program in bin/, its menu entry and its icon in the
# standard places under the prefix. The program keeps its link file in its
# own folder, so the prefix should be the user's own (--prefix ~/.local).
#
# cpack: a portable archive of the program and its README, to unpack and run
# in any folder the user can write to.
include(GNUInstallDirs)

install(TARGETS tovrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Desktop)

if(UNIX AND NOT APPLE)
    # The entry names the program by its full path under the prefix chosen
    # at install time, so that it starts whether or not bin/ is on PATH.
    set(desktop_entry_template "${PROJECT_SOURCE_DIR}/resources/tovrane.desktop.in")
    set(desktop_entry_staged "${PROJECT_BINARY_DIR}/install/tovrane.desktop")
    install(CODE "
        set(TOVRANE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tovrane\")
        configure_file(\"${desktop_entry_template}\" \"${desktop_entry_staged}\" @ONLY)
        file(INSTALL \"${desktop_entry_staged}\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        " COMPONENT Desktop)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/tovrane.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps COMPONENT Desktop)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/tovrane@2x.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME tovrane.png
            COMPONENT Desktop)
endif()

install(TARGETS tovrane RUNTIME DESTINATION . COMPONENT Portable EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION . COMPONENT Portable EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/docs/screenshot.png" DESTINATION docs
        COMPONENT Portable EXCLUDE_FROM_ALL)

if(WIN32)
    # Windows has no shared Qt: the Qt libraries and plugins the program
    # needs go beside it, in the installed folder and in the archive alike.
    get_target_property(qmake_location Qt6::qmake IMPORTED_LOCATION)
    get_filename_component(qt_bin_dir "${qmake_location}" DIRECTORY)
    find_program(TOVRANE_WINDEPLOYQT windeployqt HINTS "${qt_bin_dir}" REQUIRED)
    function(tovrane_deploy_qt folder)
        install(CODE "
            execute_process(
                COMMAND \"${TOVRANE_WINDEPLOYQT}\" --no-translations --compiler-runtime
                        \"\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:tovrane>\"
                COMMAND_ERROR_IS_FATAL ANY)
            " ${ARGN})
    endfunction()
    tovrane_deploy_qt(${CMAKE_INSTALL_BINDIR} COMPONENT Desktop)
    tovrane_deploy_qt(. COMPONENT Portable EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME "Tovrane")
set(CPACK_PACKAGE_VENDOR "Orsovin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a list of web links and opens them in the browser")
set(CPACK_PACKAGE_FILE_NAME "tovrane-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Portable)
set(CPACK_ARCHIVE_PORTABLE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
include(CPack)
