# What `cmake --install` puts under the prefix, in the GNU layout, and the Debian package
# and portable archive made from the same tree (cmake/packaging.cmake).
#
# Everything the product installs is declared here, in the `brummel` component. To add a
# file, add an install() below with COMPONENT brummel and its path to
# tests/package/installed-files.txt, which the tests check the staged install, the package
# and the archive against. The archive's install.sh puts share/vst3 into ~/.vst3 for a
# user, and any other share/ folder under ~/.local/share.

include(GNUInstallDirs)

# What the rules below take from the build, as one target: scripts/package.sh builds it
# and nothing else before cpack, so every rule that installs a target's output names
# that target here, and a package never looks for a file no build step wrote.
add_custom_target(brummel_install_inputs)

set(BRUMMEL_PACKAGE_NAME "the-brummel")
# The literal lib/, not a multiarch libdir: hosts scan /usr/lib/vst3, /usr/local/lib/vst3,
# /usr/lib/lv2 and /usr/local/lib/lv2.
set(BRUMMEL_VST3_DESTINATION "lib/vst3")
set(BRUMMEL_LV2_DESTINATION "lib/lv2")
set(BRUMMEL_DOC_DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${BRUMMEL_PACKAGE_NAME}")
set(BRUMMEL_MAN_DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The plug-in bundles exactly as the build makes them.
get_target_property(BRUMMEL_VST3_BUNDLE Brummel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(BRUMMEL_LV2_BUNDLE Brummel_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${BRUMMEL_VST3_BUNDLE}" DESTINATION "${BRUMMEL_VST3_DESTINATION}"
    USE_SOURCE_PERMISSIONS COMPONENT brummel)
install(DIRECTORY "${BRUMMEL_LV2_BUNDLE}" DESTINATION "${BRUMMEL_LV2_DESTINATION}"
    USE_SOURCE_PERMISSIONS COMPONENT brummel)
add_dependencies(brummel_install_inputs Brummel_VST3 Brummel_LV2)

# The Standalone under a command's name, with its desktop entry and icons.
install(PROGRAMS "$<TARGET_FILE:Brummel_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
    RENAME "${BRUMMEL_PACKAGE_NAME}" COMPONENT brummel)
add_dependencies(brummel_install_inputs Brummel_Standalone)
install(FILES packaging/the-brummel.desktop DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications"
    COMPONENT brummel)
install(DIRECTORY resources/icons/hicolor DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons"
    COMPONENT brummel)

# The factory presets where VST3 hosts look for everyone's (the archive's install.sh puts
# them under ~/.vst3/presets for one user).
install(FILES ${BRUMMEL_VST3_PRESET_FILES} DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/vst3/presets/Tessary/The Brummel"
    COMPONENT brummel)
add_dependencies(brummel_install_inputs brummel_vst3_presets)

install(TARGETS brummel-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT brummel)
add_dependencies(brummel_install_inputs brummel-render)

# Manual pages and the changelog carry the project's version and are installed
# compressed, as Debian's policy asks.
set(BRUMMEL_GENERATED_DOCS "${CMAKE_CURRENT_BINARY_DIR}/packaging")
function(brummel_gzip_configured template output)
    configure_file("${template}" "${BRUMMEL_GENERATED_DOCS}/${output}" @ONLY)
    # -n: no name or time stamp, so the same text gives the same bytes.
    execute_process(COMMAND gzip -9nf "${BRUMMEL_GENERATED_DOCS}/${output}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
brummel_gzip_configured(packaging/brummel-render.1.in brummel-render.1)
brummel_gzip_configured(packaging/the-brummel.1.in the-brummel.1)
brummel_gzip_configured(packaging/changelog.in changelog)
install(FILES "${BRUMMEL_GENERATED_DOCS}/brummel-render.1.gz" "${BRUMMEL_GENERATED_DOCS}/the-brummel.1.gz"
    DESTINATION "${BRUMMEL_MAN_DESTINATION}" COMPONENT brummel)

install(FILES README.md LICENSE packaging/copyright "${BRUMMEL_GENERATED_DOCS}/changelog.gz"
    DESTINATION "${BRUMMEL_DOC_DESTINATION}" COMPONENT brummel)

# Stripped only when asked (`cmake --install --strip`, and the packages): the bundles and
# the Standalone are installed as folders and files, which CMake does not strip itself,
# and CMake's own stripping leaves the compiler's notes in.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE brummel_binaries
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRUMMEL_VST3_DESTINATION}/The Brummel.vst3/*.so\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRUMMEL_LV2_DESTINATION}/The Brummel.lv2/*.so\")
        list(APPEND brummel_binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${BRUMMEL_PACKAGE_NAME}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brummel-render\")
        foreach(binary IN LISTS brummel_binaries)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${binary}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()" COMPONENT brummel)

# The portable archive's own scripts, at the top of its folder; not part of an install.
install(PROGRAMS packaging/install.sh packaging/uninstall.sh DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
