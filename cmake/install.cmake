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
    # loads, and the compiler's runtime they and the program need, go beside
    # it. A cross build has no windeployqt, so the list is written out here.
    set(qt_libraries Qt6::Core Qt6::Gui Qt6::Network Qt6::Widgets)
    set(qt_plugins
        platforms Qt6::QWindowsIntegrationPlugin
        styles Qt6::QWindowsVistaStylePlugin)
    set(TOVRANE_RUNTIME_LIBRARIES)
    foreach(library libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(
            COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "The compiler's ${library} was not found")
        endif()
        list(APPEND TOVRANE_RUNTIME_LIBRARIES "${found}")
    endforeach()

    function(tovrane_deploy_qt folder)
        foreach(library IN LISTS qt_libraries)
            install(FILES $<TARGET_FILE:${library}> DESTINATION ${folder} ${ARGN})
        endforeach()
        install(FILES ${TOVRANE_RUNTIME_LIBRARIES} DESTINATION ${folder} ${ARGN})
        set(plugins ${qt_plugins})
        while(plugins)
            list(POP_FRONT plugins kind plugin)
            install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${folder}/${kind} ${ARGN})
        endwhile()
        # install(FILES) leaves libraries as they are; --strip and cpack
        # strip only the program, so the libraries are stripped here.
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                file(GLOB_RECURSE libraries \"\${CMAKE_INSTALL_PREFIX}/${folder}/*.dll\")
                execute_process(COMMAND \"${CMAKE_STRIP}\" \${libraries}
                                COMMAND_ERROR_IS_FATAL ANY)
            endif()
            " ${ARGN})
    endfunction()
    tovrane_deploy_qt(${CMAKE_INSTALL_BINDIR} COMPONENT Desktop)
    tovrane_deploy_qt(. COMPONENT Portable EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME "Tovrane")
set(CPACK_PACKAGE_VENDOR "Orsovin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a list of web links and opens them in the browser")
if(WIN32)
    set(CPACK_PACKAGE_FILE_NAME "tovrane-windows-x64")
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_PACKAGE_FILE_NAME "tovrane-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Portable)
set(CPACK_ARCHIVE_PORTABLE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
include(CPack)
